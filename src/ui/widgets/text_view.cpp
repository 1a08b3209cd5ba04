#include "ui/widgets/text_view.h"

#include <algorithm>
#include <string>

#include "tui/rect.h"

namespace quor::ui::text_view {

std::size_t clamp_rows(std::size_t& scroll, std::size_t rows, std::size_t height) {
  const std::size_t max = rows > height ? rows - height : 0;
  scroll = std::min(scroll, max);
  return scroll;
}

std::size_t clamp_columns(std::size_t& hscroll, std::size_t widest, std::size_t visible) {
  hscroll = std::min(hscroll, widest > visible ? widest - visible : 0);
  return hscroll;
}

void fill(tui::Buffer& buf, std::uint16_t x, std::uint16_t y, std::size_t width, const tui::Style& style) {
  static const std::string spaces(256, ' ');
  while (width > 0) {
    std::size_t n = std::min(width, spaces.size());
    std::uint16_t next = buf.set_stringn(x, y, std::string_view(spaces).substr(0, n), n, style);
    if (next == x) return;
    x = next;
    width -= n;
  }
}

std::uint16_t column(std::uint16_t x, std::size_t offset) {
  return tui::Rect::sat_add(x, static_cast<std::uint32_t>(std::min<std::size_t>(offset, tui::Rect::kMax)));
}

void draw_text(tui::Buffer& buf, std::uint16_t x, std::uint16_t y, const std::vector<tui::SpanRef>& spans,
               std::size_t hscroll, std::size_t width, std::optional<tui::Color> bg, const FindOverlay* overlay) {
  if (width == 0) return;
  std::vector<tui::Span> marked;
  std::vector<tui::SpanRef> visible;
  if (overlay && (!overlay->ranges.empty() || overlay->current)) {
    marked.reserve(spans.size());
    for (const tui::SpanRef& s : spans) marked.push_back(s.to_owned());
    marked =
        tui::overlay_match_highlight(marked, overlay->ranges, overlay->current, overlay->match_bg, overlay->current_bg);
    visible = tui::clip_spans(std::span<const tui::Span>(marked), hscroll, width);
  } else {
    visible = tui::clip_spans(std::span<const tui::SpanRef>(spans), hscroll, width);
  }
  std::uint16_t end = buf.set_spans(x, y, visible, width);
  std::size_t used = end > x ? std::size_t(end - x) : 0;
  if (used < width) fill(buf, end, y, width - used, bg ? tui::Style{}.bg_(*bg) : tui::Style{});
}

}  // namespace quor::ui::text_view
