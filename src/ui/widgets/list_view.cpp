#include "ui/widgets/list_view.h"

#include <algorithm>

#include "tui/width.h"

namespace quor::ui::list_view {

Window place(ListView& view, std::size_t rows, std::uint16_t height, std::optional<std::size_t> cursor) {
  view.height = height;
  if (view.follow_cursor && cursor && *cursor < rows && height > 0) {
    if (*cursor < view.scroll) view.scroll = *cursor;
    else if (*cursor - view.scroll >= height) view.scroll = *cursor - height + 1;
  }
  view.follow_cursor = false;
  const std::size_t max_scroll = rows > height ? rows - height : 0;
  view.scroll = std::min(view.scroll, max_scroll);
  return Window{view.scroll, std::min<std::size_t>(height, rows - view.scroll)};
}

void draw_pieces(tui::Buffer& buf, HitTestRegistry& hits, tui::Rect line, std::span<const Piece> pieces,
                 std::optional<tui::Color> hover) {
  if (line.is_empty()) return;
  std::uint32_t x = line.x;
  const std::uint32_t right = line.right();
  for (const Piece& p : pieces) {
    if (x >= right) break;
    const std::size_t room = right - x;
    const std::size_t width = std::min(tui::str_width(p.text), room);
    tui::Style style = p.style;
    if (hover && !style.bg) style.bg = *hover;
    buf.set_stringn(static_cast<std::uint16_t>(x), line.y, p.text, room, style);
    if (p.action && width > 0)
      hits.add(static_cast<std::uint16_t>(x), line.y, static_cast<std::uint16_t>(width), 1, *p.action);
    x += static_cast<std::uint32_t>(tui::str_width(p.text));
  }
}

bool hovered(std::optional<std::pair<std::uint16_t, std::uint16_t>> pointer, tui::Rect line) {
  return pointer && pointer->second == line.y && pointer->first >= line.x && pointer->first < line.right();
}

}  // namespace quor::ui::list_view
