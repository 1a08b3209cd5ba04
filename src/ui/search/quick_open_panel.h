// The quick-open pop-up: its geometry, rows, drawing, and its keys and mouse as the palette's
// modal layer hands them over.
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
// (double click "quickOpen.acceptRow") with its index, rows of the palette's action table.
// The query's editing keys are the line input's; Enter, Esc, Ctrl+C and the selection keys
// (↑ ↓ PageUp PageDown, Ctrl+K / Ctrl+P, Ctrl+J / Ctrl+N) are the table's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "app/base/hit_test.h"
#include "app/base/mouse.h"
#include "app/base/theme.h"
#include "app/search/quick_open.h"
#include "term/event.h"
#include "tui/rect.h"
#include "tui/terminal.h"
#include "tui/text.h"
#include "ui/widgets/palette.h"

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

// The pop-up centred on `screen`: the query, the rows of `s` and the position. Where it was
// drawn and its list's scroll and page go to `view`; the rows' click regions to `hits`.
void render(tui::Frame& frame, HitTestRegistry& hits, const QuickOpenState& s, PaletteView& view, const Theme& theme,
            tui::Rect screen);
// A key while the pop-up is open.
palette::KeyOutcome key(QuickOpen& q, const term::KeyEvent& key);
// A mouse event while the pop-up is open; `hits`: the last frame's regions.
void mouse(QuickOpen& q, const term::MouseEvent& ev, const HitTestRegistry& hits, MouseMemory& memory);

}  // namespace quor::ui::quick_open_panel
