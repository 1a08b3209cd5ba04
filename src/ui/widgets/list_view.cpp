/*
 * Clamps a list's scroll window and draws clickable rows. place turns the stored ListView and a
 * row count into the window of rows to build. draw_row paints one Row's spans and registers their
 * click regions in the hit registry, where the next input event looks them up. The Row and Span
 * builders return themselves so that calls can be chained.
 */
#include "ui/widgets/list_view.h"

#include <algorithm>

#include "tui/width.h"

namespace quor::ui::list_view {

Window place(ListView& view, std::size_t rows, std::uint16_t height, std::optional<std::size_t> cursor) {
  view.height = height;
  if (view.follow_cursor && cursor && *cursor < rows && height > 0) {
    // Scrolls the least needed to show the cursor. Example: with height 10, scroll 0 and cursor
    // 14, scroll becomes 5, so rows 5–14 are shown.
    if (*cursor < view.scroll) view.scroll = *cursor;
    else if (*cursor - view.scroll >= height) view.scroll = *cursor - height + 1;
  }
  // The flag is cleared on every call, so scrolling with the wheel afterwards is not pulled back
  // to the cursor.
  view.follow_cursor = false;
  // Example: 30 rows with height 10 allow a scroll of 0–20. With 0 rows the window is empty.
  const std::size_t max_scroll = rows > height ? rows - height : 0;
  view.scroll = std::min(view.scroll, max_scroll);
  return Window{view.scroll, std::min<std::size_t>(height, rows - view.scroll)};
}

Span& Span::on_click_cmd(std::string id, Value args) {
  on_click = Command{std::move(id), std::move(args)};
  return *this;
}

Span& Span::on_double_click_cmd(std::string id, Value args) {
  on_double_click = Command{std::move(id), std::move(args)};
  return *this;
}

Row& Row::on_click_cmd(std::string id, Value args) {
  on_click = Command{std::move(id), std::move(args)};
  return *this;
}

Row& Row::on_double_click_cmd(std::string id, Value args) {
  on_double_click = Command{std::move(id), std::move(args)};
  return *this;
}

Row& Row::add(std::string text, tui::Style style) {
  spans.push_back(Span{std::move(text), style, std::nullopt, std::nullopt});
  return *this;
}

Row Row::blank() {
  Row r;
  r.add("");
  return r;
}

void draw_row(tui::Buffer& buf, HitTestRegistry& hits, tui::Rect line, const Row& row,
              std::optional<tui::Color> hover) {
  if (line.is_empty()) return;
  if (const std::optional<tui::Color> fill = row.bg ? row.bg : hover) {
    buf.set_style(line, tui::Style{}.bg_(*fill));
    // The row's background takes precedence over hover and becomes the default for spans that have
    // no background of their own.
    hover = fill;
  }
  std::uint32_t x = line.x;
  const std::uint32_t right = line.right();
  for (const Span& span : row.spans) {
    if (x >= right) break;
    const std::size_t room = right - x;
    const std::size_t text_width = tui::str_width(span.text);
    tui::Style style = span.style;
    if (hover && !style.bg) style.bg = *hover;
    buf.set_stringn(static_cast<std::uint16_t>(x), line.y, span.text, room, style);
    // A span's own command overrides the row's. A span that has only a double-click command gets
    // an empty single-click command.
    const std::optional<Command>& single = span.on_click ? span.on_click : row.on_click;
    const std::optional<Command>& dbl = span.on_double_click ? span.on_double_click : row.on_double_click;
    const auto shown = static_cast<std::uint16_t>(std::min(text_width, room));
    if ((single || dbl) && shown > 0)
      hits.add(static_cast<std::uint16_t>(x), line.y, shown, 1, click::Command{single.value_or(Command{}), dbl});
    // x advances by the full text width even when the span was clipped, so the next span breaks
    // out of the loop. x is 32-bit so the sum cannot wrap before that comparison.
    x += static_cast<std::uint32_t>(text_width);
  }
}

void recolour_selected(tui::Buffer& buf, tui::Rect line, const Theme::RowLook& look) {
  for (std::uint16_t x = line.x; x < line.right(); ++x) {
    tui::Cell* c = buf.cell(x, line.y);
    // Only cells on the selection background are changed; cells with a background of their own
    // keep their colours.
    if (c && c->bg == look.bg) c->fg = look.fg;
  }
}

bool hovered(std::optional<std::pair<std::uint16_t, std::uint16_t>> pointer, tui::Rect line) {
  return pointer && pointer->second == line.y && pointer->first >= line.x && pointer->first < line.right();
}

}  // namespace quor::ui::list_view
