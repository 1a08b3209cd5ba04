// The global search's body (query line, hit list, footer), drawn in the floating palette and
// in the Search tab's sidebar, and the palette's keys and mouse.
//
//   > static int                                       query (the cursor in active mode)
//   ───────────────────────────────────────────        rule
//    src/a.cpp:12                             │ static int x = 0;       a hit: location in 40
//    …/very_long_name.cpp:7                   │ static int y;           columns, then the line
//                              1 / 1000 · scanning… · 1000+ (refine)   footer
//
// A hit line is built as spans (`hit_spans`, pure), then cut to the horizontal scroll and the
// width. Its location is shortened to fit 40 columns: the path, then "…/" and the file name,
// then "…" and the tail. Each hit line registers "search.hit" (double click
// "search.acceptHit") with its index; the query line out of active mode registers
// "search.focusInput".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "term/event.h"
#include "tui/rect.h"
#include "tui/terminal.h"
#include "tui/text.h"
#include "ui/commands.h"

namespace quor::ui::global_search_panel {

inline constexpr std::size_t kLocationColumns = 40;

// The palette's rectangle on a screen of this size, clipped to it.
tui::Rect geometry(tui::Rect screen);

// "path:line" in at most 40 columns (see above); not padded.
std::string location(std::string_view display_path, std::uint64_t line);

// The whole hit line before clipping: a space, the location padded to 40 columns, " │ ",
// the text with its match marked. `bg`: the line's background, if any.
std::vector<tui::Span> hit_spans(const MatchHit& hit, bool selected, std::optional<tui::Color> bg, const Theme& theme);

// The query line, the hits and the footer in `area`; nothing when it has fewer than 3 lines.
// `active`: the query takes the keys (cursor shown, accent prompt).
void render_body(tui::Frame& frame, App& app, tui::Rect area, bool active);
// The palette over the whole screen.
void render(tui::Frame& frame, App& app, tui::Rect screen);

// The editing keys of the query, shared with the Search tab's input: true when the key was
// one of them (the query changed or the cursor moved); a change restarts the debounce.
bool edit_query(const term::KeyEvent& key, App& app);
// The selection keys of the hit list, shared with the Search tab's input too: Up, Down, the
// page keys (a page: the hit lines last drawn), Ctrl+K / Ctrl+P and Ctrl+J / Ctrl+N. `move`
// moves the selection by a number of hits. True when the key was one of them.
bool selection_key(const term::KeyEvent& key, App& app, void (*move)(App& app, std::ptrdiff_t hits));

void handle_key(const term::KeyEvent& key, App& app);
void handle_mouse(const term::MouseEvent& ev, App& app);

// "search.hit", "search.acceptHit", "search.focusInput".
std::span<const CommandEntry> commands();

}  // namespace quor::ui::global_search_panel
