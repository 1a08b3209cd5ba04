// What the two search palettes (quick open and global search) share: the frame around their
// list, the mouse, and the Space chord typed into an empty query. Each palette keeps its own
// state record, keys and rows; this module only takes what is the same in both.
//
//   ┌ title ───────────────────────┐   centred on the screen
//   │ > query▏                     │   draw_query: prompt, query, the terminal cursor
//   │ ──────────────────────────── │   draw_rule
//   │  row 0   (click: pick 0)     │   rows register `row_command` with {row_key: i};
//   │  row 1   (double: accept 1)  │   handle_mouse finds the row under a press
//   │                      1 / 214 │   draw_footer
//   └──────────────────────────────┘
//
// The mouse, for either palette: the pointer's moves are remembered for hover, the wheel
// inside moves the selection by three rows, a left press outside closes, a left press on a
// row picks it and a second quick press on the same cell (a double click) accepts it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/app.h"
#include "core/value.h"
#include "term/event.h"
#include "tui/buffer.h"
#include "tui/rect.h"
#include "tui/style.h"
#include "tui/terminal.h"

namespace quor::ui::palette {

// The argument a list row's click command carries, and the row read back from it.
Value row_arg(std::string_view key, std::size_t row);
std::optional<std::size_t> row_of(const Value& args, std::string_view key);

// Scrolls the least needed to show the selected row in a list `height` rows high.
void keep_in_view(std::size_t& scroll, std::size_t selected, std::uint16_t height);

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

// How one palette's list answers the mouse.
struct MouseTarget {
  std::optional<tui::Rect> rect;  // the palette as last drawn; none: not drawn yet
  std::string_view row_command;   // the click command each list row registers
  std::string_view row_key;       // its argument naming the row
  void (*move_selection)(App& app, std::ptrdiff_t rows);
  void (*close)(App& app);
  // A press on row `row`; `accept`: it completed a double click.
  void (*pick)(App& app, std::size_t row, bool accept);
};
void handle_mouse(const term::MouseEvent& ev, App& app, const MouseTarget& target);

// A Space typed into an empty query may start the leader chord (Space, then f or p within
// kLeaderTimeout); `space_at` is the palette's memory of it.
enum class Chord : std::uint8_t {
  None,       // not part of a chord: the palette handles the key
  Started,    // the Space was taken: it is remembered, not typed
  Completed,  // `key` is the chord's letter: the palette answers it (the key is taken)
};
Chord space_chord(const term::KeyEvent& key, std::optional<Instant>& space_at, bool query_empty, Instant now);

}  // namespace quor::ui::palette
