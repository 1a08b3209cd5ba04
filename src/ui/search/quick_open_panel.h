// The quick-open pop-up: its geometry, rows, keys and mouse.
//
//   ┌ Quick Open · recent ──────────────────────┐   width  clamp(W - 4, 20, 82)
//   │ > ma                                      │   height clamp(H - 4, 8, 24)
//   │ ───────────────────────────────────────── │   both at most the screen, centred
//   │  main.cpp      src/                       │   name in a column of clamp(w - 10, 10, 40),
//   │  Makefile      tools/                     │   then at least two spaces, the folder
//   │                                   1 / 214 │   position / count
//   └───────────────────────────────────────────┘
//
// Rows are built only for the lines shown; the matched characters of those rows are asked of
// the fuzzy matcher as they are drawn. Each row registers the click command "quickOpen.row"
// (double click "quickOpen.acceptRow") with its index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "term/event.h"
#include "tui/rect.h"
#include "tui/terminal.h"
#include "tui/text.h"
#include "ui/commands.h"

namespace quor::ui::quick_open_panel {

// The pop-up's rectangle on a screen of this size, clipped to it.
tui::Rect geometry(tui::Rect screen);
// Columns kept for the file name in a row of `inner_width` columns.
std::size_t name_column(std::size_t inner_width);

// One row: a space, the name (after the last "/"), spaces to the name column plus two (at
// least two), the folder part, spaces to `inner_width`. `positions` are character indices
// into the whole text.
std::vector<tui::Span> row_spans(std::string_view text, std::span<const std::uint32_t> positions,
                                 std::size_t inner_width, bool selected, const Theme& theme);

void render(tui::Frame& frame, App& app, tui::Rect screen);
void handle_key(const term::KeyEvent& key, App& app);
void handle_mouse(const term::MouseEvent& ev, App& app);
// Pasted text goes into the query without its line breaks.
void paste(std::string_view text, App& app);

// "quickOpen.row" and "quickOpen.acceptRow".
std::span<const CommandEntry> commands();

}  // namespace quor::ui::quick_open_panel
