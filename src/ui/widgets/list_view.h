// The shared virtual list: the window of a long list of rows that one frame shows, with the
// scroll clamp, keeping the keyboard cursor in view, hover, and rows drawn as pieces that
// register their own click regions.
//
// Rows are never all built: a panel asks `place` for the window of a list of `count` rows,
// then builds and draws only the rows inside it. The view state (`ListView`) lives in the
// App's feature record; drawing clamps it, so navigation code never needs the list's length.
//
//   ListView& v = app.git.status_list;               // scroll, height, follow flag
//   auto win = list_view::place(v, rows.size(), area.height, cursor_row);
//   for (i in win) draw_pieces(buf, app.hit_registry, line_rect(area, i - win.first), pieces(i), hover);
//
// Moving the cursor with keys sets `follow_cursor`; the next `place` scrolls the least
// needed to show the cursor row and clears the flag. The wheel moves `scroll` alone, so a
// user can look away from the cursor without it pulling the view back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "app/base/hit_test.h"
#include "app/base/view_state.h"
#include "tui/buffer.h"
#include "tui/rect.h"
#include "tui/style.h"

namespace quor::ui {

namespace list_view {

// The rows [first, first + count) a frame shows.
struct Window {
  std::size_t first = 0;
  std::size_t count = 0;
};

// Clamps `view.scroll` to the list, brings `cursor` into view when the view follows it, and
// records the height. Returns the visible window.
Window place(ListView& view, std::size_t rows, std::uint16_t height, std::optional<std::size_t> cursor);

// One piece of a row: a text in a style, and what a click on it does (none: inert).
struct Piece {
  std::string_view text;
  tui::Style style;
  const ClickAction* action = nullptr;
};

// Draws the pieces left to right on one line of `area` (clipped at its right edge) and
// registers a click region per piece that has an action. With `hover`, pieces without a
// background of their own get it.
void draw_pieces(tui::Buffer& buf, HitTestRegistry& hits, tui::Rect line, std::span<const Piece> pieces,
                 std::optional<tui::Color> hover = std::nullopt);

// Whether the pointer is on the given line of the list.
bool hovered(std::optional<std::pair<std::uint16_t, std::uint16_t>> pointer, tui::Rect line);

}  // namespace list_view

}  // namespace quor::ui
