// The shared virtual list: the window of a long list of rows that one frame shows, with the
// scroll clamp, keeping the keyboard cursor in view, hover, and clickable rows: spans of styled
// text that register their own click regions.
//
// Rows are never all built: a panel asks `place` for the window of a list of `count` rows,
// then builds and draws only the rows inside it. The view state (`ListView`) lives in the
// App's feature record; drawing clamps it, so navigation code never needs the list's length.
//
//   ListView& v = app.git.status_list;               // scroll, height, follow flag
//   auto win = list_view::place(v, rows.size(), area.height, cursor_row);
//   for (i in win) draw_row(buf, app.hit_registry, line_rect(area, i - win.first), row(i), hover);
//
// Moving the cursor with keys sets `follow_cursor`; the next `place` scrolls the least
// needed to show the cursor row and clears the flag. The wheel moves `scroll` alone, so a
// user can look away from the cursor without it pulling the view back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/base/hit_test.h"
#include "app/base/theme.h"
#include "app/base/view_state.h"
#include "core/value.h"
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

// A span of a row: a text in a style, and what a click or a double click on it does.
struct Span {
  std::string text;
  tui::Style style;
  std::optional<Command> on_click, on_double_click;

  Span& on_click_cmd(std::string id, Value args = {});
  Span& on_double_click_cmd(std::string id, Value args = {});
};

// One clickable line of a list: spans left to right; the row's own commands apply where a span
// has none (a click anywhere on a file's row selects it, its stage mark stages it).
struct Row {
  std::vector<Span> spans;
  std::optional<Command> on_click, on_double_click;
  // The item of the list's model the row shows, where rows and items differ (a list with
  // section headers and folders): the row number the in-view find knows the item by.
  std::optional<std::size_t> item;
  // The row's background across the whole line, past its text (a selected row).
  std::optional<tui::Color> bg;

  Row& on_click_cmd(std::string id, Value args = {});
  Row& on_double_click_cmd(std::string id, Value args = {});
  Row& add(std::string text, tui::Style style = {});
  // One empty span and no commands.
  static Row blank();
};

// Draws the row's spans left to right on one line of `area` (clipped at its right edge) and
// registers a click region per span that has a command of its own or from the row. The row's
// background, or else `hover`, fills the whole line under spans without one of their own.
void draw_row(tui::Buffer& buf, HitTestRegistry& hits, tui::Rect line, const Row& row,
              std::optional<tui::Color> hover = std::nullopt);

// A selected row drawn on `look.bg`: its text on that background takes `look.fg`, so that
// the row reads as one bar; cells on a background of their own (a find match, a label) keep
// their colours.
void recolour_selected(tui::Buffer& buf, tui::Rect line, const Theme::RowLook& look);

// Whether the pointer is on the given line of the list.
bool hovered(std::optional<std::pair<std::uint16_t, std::uint16_t>> pointer, tui::Rect line);

}  // namespace list_view

}  // namespace quor::ui
