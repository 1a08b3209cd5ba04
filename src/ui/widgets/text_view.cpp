/*
 * Draws one row of styled text into the buffer. draw_text clips spans to the horizontal scroll and
 * pads with spaces; paint marks find matches over text already drawn; the clamp helpers fit scroll
 * offsets and write them back through their reference.
 */
#include "ui/widgets/text_view.h"

#include <algorithm>
#include <string>

#include "tui/rect.h"
#include "tui/width.h"

namespace quor::ui::text_view {

namespace {

// A current match always takes its colour. Any other match reverses a cell that already has a
// background, so a selected row's colour survives; a cell without one gets the match colour.
void mark_cell(tui::Cell& cell, tui::Color colour, bool current) {
  if (!current && cell.bg != tui::Color::reset()) cell.modifier |= tui::Modifier::Reversed;
  else cell.bg = colour;
}

}  // namespace

void paint(tui::Buffer& buf, std::uint16_t x, std::uint16_t y, std::size_t width, std::string_view text,
           const FindOverlay& o) {
  std::size_t next = 0, col = 0;
  auto in = [](std::size_t pos, const tui::ByteRange& r) { return r.first <= pos && pos < r.second; };
  tui::GlyphWalker walk(text);
  while (!walk.done()) {
    const std::size_t at = walk.offset();
    const tui::Glyph g = walk.next();
    if (g.width == 0) continue;  // joins the cell before it
    // A glyph that would cross the right edge stops painting, so a wide character is never half
    // marked.
    if (col + g.width > width) return;
    while (next < o.ranges.size() && o.ranges[next].second <= at) ++next;
    const bool current = o.current && in(at, *o.current);
    const bool match = current || (next < o.ranges.size() && in(at, o.ranges[next]));
    if (match)
      for (unsigned k = 0; k < g.width; ++k)
        if (tui::Cell* cell = buf.cell(column(x, col + k), y))
          mark_cell(*cell, current ? o.current_bg : o.match_bg, current);
    col += g.width;
  }
}

std::size_t clamp_rows(std::size_t& scroll, std::size_t rows, std::size_t height) {
  // With 10 rows in 4 lines, scroll can go up to 6; with 3 rows in 4 lines, it is forced to 0.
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
    // Nothing was written, so further chunks would loop forever.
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
    // The spans are copied so the highlight can split them. Marking runs before clipping, so the
    // byte ranges count from the row's start, not from hscroll.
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
