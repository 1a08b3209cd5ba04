// Screen geometry in cells: positions and rectangles with saturating arithmetic.
//
// Nothing here fails or wraps around: an edge that would pass 65535 stops there, a margin
// that does not fit gives an empty rectangle, and an intersection of disjoint rectangles is
// empty. Callers can therefore carve areas without checking sizes first; drawing into an
// empty area is a no-op everywhere in the toolkit.
//
//   Rect{2, 1, 6, 3}            x=2..7, y=1..3 (right()=8, bottom()=4)
//   .inner({1, 1})              Rect{3, 2, 4, 1}
//   .inner({4, 0})              empty (8 columns of margin do not fit in 6)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace quor::tui {

// A count of cells (a width, a column worked out in a wider type) as a coordinate: saturated at
// 65535, never wrapped.
constexpr std::uint16_t sat_u16(std::size_t v) {
  return static_cast<std::uint16_t>(std::min<std::size_t>(v, std::numeric_limits<std::uint16_t>::max()));
}

struct Position {
  std::uint16_t x = 0, y = 0;
  friend constexpr bool operator==(const Position&, const Position&) = default;
};

// Space kept free on each side: `horizontal` columns left and right, `vertical` rows above
// and below.
struct Margin {
  std::uint16_t horizontal = 0, vertical = 0;
};

struct Rect {
  std::uint16_t x = 0, y = 0, width = 0, height = 0;

  static constexpr std::uint16_t kMax = std::numeric_limits<std::uint16_t>::max();

  static constexpr std::uint16_t sat_add(std::uint16_t a, std::uint32_t b) {
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(kMax, a + b));
  }
  static constexpr std::uint16_t sat_sub(std::uint16_t a, std::uint32_t b) {
    return a > b ? static_cast<std::uint16_t>(a - b) : std::uint16_t{0};
  }

  constexpr std::uint16_t left() const { return x; }
  constexpr std::uint16_t top() const { return y; }
  // One past the last column / row, saturated at 65535.
  constexpr std::uint16_t right() const { return sat_add(x, width); }
  constexpr std::uint16_t bottom() const { return sat_add(y, height); }
  constexpr std::uint32_t area() const { return std::uint32_t{width} * height; }
  constexpr bool is_empty() const { return width == 0 || height == 0; }
  constexpr Position position() const { return {x, y}; }

  constexpr bool contains(std::uint16_t px, std::uint16_t py) const {
    return px >= x && px < right() && py >= y && py < bottom();
  }
  constexpr bool contains(Position p) const { return contains(p.x, p.y); }

  // The common part; an empty rectangle (at the clamped origin) when they do not overlap.
  constexpr Rect intersection(const Rect& o) const {
    std::uint16_t x1 = std::max(x, o.x), y1 = std::max(y, o.y);
    std::uint16_t x2 = std::min(right(), o.right()), y2 = std::min(bottom(), o.bottom());
    if (x2 <= x1 || y2 <= y1) return Rect{x1, y1, 0, 0};
    return Rect{x1, y1, static_cast<std::uint16_t>(x2 - x1), static_cast<std::uint16_t>(y2 - y1)};
  }
  constexpr bool intersects(const Rect& o) const { return !intersection(o).is_empty(); }

  // The smallest rectangle that holds both.
  constexpr Rect union_with(const Rect& o) const {
    if (is_empty()) return o;
    if (o.is_empty()) return *this;
    std::uint16_t x1 = std::min(x, o.x), y1 = std::min(y, o.y);
    std::uint16_t x2 = std::max(right(), o.right()), y2 = std::max(bottom(), o.bottom());
    return Rect{x1, y1, static_cast<std::uint16_t>(x2 - x1), static_cast<std::uint16_t>(y2 - y1)};
  }

  // The rectangle inside the margin; empty when the margin does not fit.
  constexpr Rect inner(Margin m) const {
    if (std::uint32_t{m.horizontal} * 2 > width || std::uint32_t{m.vertical} * 2 > height) {
      return Rect{sat_add(x, m.horizontal), sat_add(y, m.vertical), 0, 0};
    }
    return Rect{sat_add(x, m.horizontal), sat_add(y, m.vertical), static_cast<std::uint16_t>(width - 2 * m.horizontal),
                static_cast<std::uint16_t>(height - 2 * m.vertical)};
  }

  // Row `i` of this rectangle (empty past the bottom).
  constexpr Rect row(std::uint16_t i) const {
    if (i >= height) return Rect{x, bottom(), width, 0};
    return Rect{x, sat_add(y, i), width, 1};
  }

  // The rectangle of the given size centred in this one (clamped to fit).
  constexpr Rect centered(std::uint16_t w, std::uint16_t h) const {
    w = std::min(w, width);
    h = std::min(h, height);
    return Rect{sat_add(x, (width - w) / 2u), sat_add(y, (height - h) / 2u), w, h};
  }

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace quor::tui
