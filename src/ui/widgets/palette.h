// What the palettes (quick open, the global search, the Graph tab's history search) share:
// the frame around their list, the keys, the mouse, pasted text and the Space chord typed into
// an empty query. Each palette keeps its own state, action table and rows; this module only
// takes what is the same in all.
//
//   ┌ title ───────────────────────┐   centred on the screen
//   │ > query▏                     │   draw_query: prompt, query, the terminal cursor
//   │ ──────────────────────────── │   draw_rule
//   │  row 0   (click: pick 0)     │   rows register their click commands (a double click:
//   │  row 1   (double: accept 1)  │   accept); handle_mouse runs the one under a press
//   │                      1 / 214 │   draw_footer
//   └──────────────────────────────┘
//
// The keys, for any palette: the query line's editing keys first (an edit calls the palette's
// `edited`), then the palette's action table (Enter, Esc, ↑ / ↓, Ctrl+C, whose row sets the
// environment's `quit`). Pasted text goes into the query as if typed.
//
// The mouse, for any palette: the pointer's moves are remembered for hover, the wheel inside
// moves the selection by three rows, a left press outside closes, a left press on a row runs its
// click command (a row of the action table), and a second quick press on the same cell its
// double-click one.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/base/clock.h"
#include "app/base/hit_test.h"
#include "app/base/mouse.h"
#include "app/base/palette_view.h"
#include "core/value.h"
#include "term/event.h"
#include "tui/buffer.h"
#include "tui/rect.h"
#include "tui/style.h"
#include "tui/terminal.h"
#include "ui/base/actions.h"
#include "ui/base/line_input.h"
#include "ui/widgets/list_view.h"

namespace quor::ui::palette {

// What a palette did with a key: Quit when Ctrl+C closed it and the program is to end.
enum class KeyOutcome : std::uint8_t { Done, Quit };

// The argument a list row's click command carries, and the row read back from it.
Value row_arg(std::string_view key, std::size_t row);
std::optional<std::size_t> row_of(const Value& args, std::string_view key);

// The window of a palette's list of `rows` rows in `height` lines, the selection always in
// view; records the page height in the view.
list_view::Window place_list(PaletteView& view, std::size_t rows, std::uint16_t height, std::size_t selected);

// "> " and the query on the line `line`; with `cursor` (a byte offset), the terminal cursor
// where the next character goes, kept inside the line.
void draw_query(tui::Frame& frame, tui::Rect line, std::string_view query, std::optional<std::size_t> cursor,
                tui::Style prompt, tui::Style text);
// A horizontal rule across `width` columns.
void draw_rule(tui::Buffer& buf, std::uint16_t x, std::uint16_t y, std::uint16_t width, tui::Style style);
// `text` on the last line of `area`, against its right edge.
void draw_footer(tui::Buffer& buf, tui::Rect area, std::string_view text, tui::Style style);
// The note of an empty list (muted, italic) on the first line of `list`.
void draw_note(tui::Buffer& buf, tui::Rect list, std::string_view text, tui::Color muted);

// A palette's query and what follows an edit of it.
struct QueryLine {
  std::string& text;
  std::size_t& cursor;
  std::size_t max_bytes;
  std::function<void()> edited;
};

// A palette's key: the query line's, else the first row of `actions` it matches, run on `env`
// (Env has a `bool quit` that the palette's Ctrl+C row sets).
template <class Env>
KeyOutcome handle_key(const term::KeyEvent& key, const QueryLine& line, std::span<const Action<Env>> actions, Env env) {
  if (line_input::handle(line.text, line.cursor, key, {.edited = line.edited}, line.max_bytes)) {
    return KeyOutcome::Done;
  }
  (void)run_key<Env>(actions, env, key, Side::Sidebar, [](const i18n::Text&) {});
  return env.quit ? KeyOutcome::Quit : KeyOutcome::Done;
}

// Pasted text into the query at the cursor, as typing it would put it (control characters
// dropped, the query's size kept); `edited` when it changed.
void paste(const QueryLine& line, std::string_view text);

// A click command from the palette's own list, run as a row of `actions` on `env`.
template <class Env>
std::function<void(const Command&)> command_runner(std::span<const Action<Env>> actions, Env env) {
  return [actions, env](const Command& c) {
    Env e = env;
    (void)run_command<Env>(actions, e, c.id, c.args, Side::Sidebar, [](const i18n::Text&) {});
  };
}

// How one palette answers the mouse.
struct MouseTarget {
  std::optional<tui::Rect> rect;  // the palette as last drawn; none: not drawn yet
  std::function<void(std::ptrdiff_t rows)> move_selection;
  std::function<void()> close;
  // The click command of the row under a press (its double-click command when the press
  // completed a double click), from the palette's action table.
  std::function<void(const Command& command)> run;
};
// `mouse`: the pointer's memory (moves, double clicks); `hits`: the last frame's regions.
void handle_mouse(const term::MouseEvent& ev, const HitTestRegistry& hits, MouseMemory& mouse, Instant now,
                  const MouseTarget& target);

// A Space typed into an empty query may start the leader chord (Space, then f or p within
// `timeout`, the session's leader delay); `space_at` is the palette's memory of it.
enum class Chord : std::uint8_t {
  None,       // not part of a chord: the palette handles the key
  Started,    // the Space was taken: it is remembered, not typed
  Completed,  // `key` is the chord's letter: the palette answers it (the key is taken)
};
Chord space_chord(const term::KeyEvent& key, std::optional<Instant>& space_at, bool query_empty, Instant now,
                  std::chrono::milliseconds timeout);

}  // namespace quor::ui::palette
