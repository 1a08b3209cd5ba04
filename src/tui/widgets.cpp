/*
 * Draws Block and Paragraph into a Buffer and works out a block's content area. render_paragraph
 * draws its optional block first and then fills the rect that inner() returns, so the two must
 * agree on which sides take a row or column. The border glyph sets and alignment offsets are
 * shared helpers, and nothing is kept between calls.
 */
#include "tui/widgets.h"

#include <algorithm>

namespace quor::tui {

namespace {

struct BorderSet {
  const char *horizontal, *vertical, *top_left, *top_right, *bottom_left, *bottom_right;
};

// Plain breaks out of the switch to the final return, which also serves any value not listed.
BorderSet border_set(BorderType t) {
  switch (t) {
    case BorderType::Rounded: return {"─", "│", "╭", "╮", "╰", "╯"};
    case BorderType::Double: return {"═", "║", "╔", "╗", "╚", "╝"};
    case BorderType::Thick: return {"━", "┃", "┏", "┓", "┗", "┛"};
    case BorderType::Plain: break;
  }
  return {"─", "│", "┌", "┐", "└", "┘"};
}

// Returns the left offset for `used` columns within `room`. Anything at least as wide as the room
// starts at 0 and is left to the caller to clip. For example, room 10 and used 3 give 3 for Center
// and 7 for Right.
std::uint16_t offset_for(Alignment a, std::size_t room, std::size_t used) {
  if (used >= room) return 0;
  switch (a) {
    case Alignment::Left: return 0;
    case Alignment::Center: return static_cast<std::uint16_t>((room - used) / 2);
    case Alignment::Right: return static_cast<std::uint16_t>(room - used);
  }
  return 0;
}

}  // namespace

// The sums are taken in 32 bits, so large padding does not wrap in the comparisons below. When
// borders and padding consume the whole width or height, the result is an empty rect at the
// shifted origin. A title alone takes the top row. For example, a 10x5 area with all borders gives
// (x+1, y+1, 8x3).
Rect Block::inner(Rect area) const {
  const std::uint32_t left = (has(borders, Borders::Left) ? 1u : 0u) + padding.left;
  const std::uint32_t right = (has(borders, Borders::Right) ? 1u : 0u) + padding.right;
  const std::uint32_t top = (has(borders, Borders::Top) || title ? 1u : 0u) + padding.top;
  const std::uint32_t bottom = (has(borders, Borders::Bottom) ? 1u : 0u) + padding.bottom;
  const Rect origin{Rect::sat_add(area.x, left), Rect::sat_add(area.y, top), 0, 0};
  if (left + right >= area.width || top + bottom >= area.height) return origin;
  return Rect{origin.x, origin.y, static_cast<std::uint16_t>(area.width - left - right),
              static_cast<std::uint16_t>(area.height - top - bottom)};
}

void render_block(const Block& block, Rect area, Buffer& buf) {
  if (area.is_empty()) return;
  buf.set_style(area, block.style);
  const BorderSet s = border_set(block.border_type);
  const Style& bs = block.border_style;
  const bool top = has(block.borders, Borders::Top), bottom = has(block.borders, Borders::Bottom);
  const bool left = has(block.borders, Borders::Left), right = has(block.borders, Borders::Right);
  // The area is non-empty here, so right()-1 and bottom()-1 name the last column and row.
  const std::uint16_t x0 = area.x, x1 = static_cast<std::uint16_t>(area.right() - 1);
  const std::uint16_t y0 = area.y, y1 = static_cast<std::uint16_t>(area.bottom() - 1);

  // The title's columns are worked out first so the top border leaves them alone and the
  // title does not take on the border's style.
  std::uint16_t title_x = 0, title_w = 0;
  if (block.title) {
    const std::uint16_t from = static_cast<std::uint16_t>(x0 + (left ? 1 : 0));
    // In a one-column area the right border shares the left border's column, so that column is not
    // subtracted a second time and room comes out 0.
    const std::uint16_t to = static_cast<std::uint16_t>(area.right() - (right && area.width > 1 ? 1 : 0));
    const std::size_t room = to > from ? to - from : 0;
    const std::size_t used = std::min(block.title->width(), room);
    title_x =
        static_cast<std::uint16_t>(from + offset_for(block.title->alignment.value_or(Alignment::Left), room, used));
    title_w = static_cast<std::uint16_t>(used);
  }

  if (left) {
    for (std::uint16_t y = y0; y <= y1; ++y) buf.set_string(x0, y, s.vertical, bs);
  }
  if (right) {
    for (std::uint16_t y = y0; y <= y1; ++y) buf.set_string(x1, y, s.vertical, bs);
  }
  if (bottom) {
    for (std::uint16_t x = x0; x <= x1; ++x) buf.set_string(x, y1, s.horizontal, bs);
    // The corners are written after the edge loop so they replace the horizontal glyph at each
    // end.
    if (left) buf.set_string(x0, y1, s.bottom_left, bs);
    if (right) buf.set_string(x1, y1, s.bottom_right, bs);
  }
  if (top) {
    for (std::uint16_t x = x0; x <= x1; ++x) {
      if (x >= title_x && x < title_x + title_w) continue;
      buf.set_string(x, y0, s.horizontal, bs);
    }
    if (left) buf.set_string(x0, y0, s.top_left, bs);
    if (right) buf.set_string(x1, y0, s.top_right, bs);
  }
  // The title is drawn last, clipped to title_w, into the cells the top border skipped.
  if (block.title && title_w > 0) buf.set_line(title_x, y0, *block.title, title_w);
}

void render_paragraph(const Paragraph& p, Rect area, Buffer& buf) {
  Rect inner = area;
  if (p.block) {
    render_block(*p.block, area, buf);
    inner = p.block->inner(area);
  }
  if (inner.is_empty()) return;
  buf.set_style(inner, p.style);
  for (std::uint16_t i = 0; i < inner.height; ++i) {
    const std::size_t idx = std::size_t{p.scroll} + i;
    if (idx >= p.lines.size()) break;
    const Line& line = p.lines[idx];
    const Rect row = inner.row(i);
    // The line's own style covers the whole row, so a highlighted row is a full bar.
    buf.set_style(row, line.style);
    // A left-aligned line is not measured: drawing it costs its visible part only.
    const Alignment align = line.alignment.value_or(p.alignment);
    // An aligned line is measured in full; one wider than the row gets offset 0 and is clipped to
    // inner.width.
    const std::uint16_t off = align == Alignment::Left ? 0 : offset_for(align, inner.width, line.width());
    buf.set_line(static_cast<std::uint16_t>(row.x + off), row.y, line, inner.width - off);
  }
}

void render_clear(Rect area, Buffer& buf) { buf.clear(area); }

}  // namespace quor::tui
