/*
 * Tests two pieces of the layout code: the saturating geometry of Rect, and split(), which cuts an
 * area into consecutive pieces from a list of constraints. The Rect test checks edges and area,
 * that contains() excludes the right and bottom edge, inner margins, intersection and union, and
 * how sat_u16 clamps near the 16-bit limit. SplitTable runs every case along both directions. It
 * compares the sizes along the split axis, then walks the pieces to check that they start at the
 * area's origin, follow one another without gaps, keep the full cross extent of 7 and end no
 * further than the far edge.
 */
#include "tui/layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "tui/rect.h"

namespace quor::tui {
namespace {

TEST(Rect, SaturatingGeometry) {
  const Rect r{2, 1, 6, 3};
  EXPECT_EQ(r.right(), 8);
  EXPECT_EQ(r.bottom(), 4);
  EXPECT_EQ(r.area(), 18u);
  EXPECT_TRUE(r.contains(2, 1));
  EXPECT_TRUE(r.contains(7, 3));
  EXPECT_FALSE(r.contains(8, 3));
  EXPECT_FALSE(r.contains(7, 4));
  // A margin of 1 on each side moves the origin to (3,2) and leaves width 6-2=4 and height 3-2=1.
  EXPECT_EQ(r.inner({1, 1}), (Rect{3, 2, 4, 1}));
  // A horizontal margin of 4 per side needs 8 columns, but the rect has only 6, so the result is
  // empty.
  EXPECT_TRUE(r.inner({4, 0}).is_empty());
  EXPECT_TRUE(r.inner({0, 2}).is_empty());
  // With a margin of 3 per side the width comes to exactly 0 at x=5; the origin still moves and
  // the height stays 3.
  EXPECT_EQ(r.inner({3, 0}), (Rect{5, 1, 0, 3}));

  // 65530+100 does not fit in 16 bits, so right() saturates to 65535, and contains() treats that
  // column as the exclusive edge.
  const Rect edge{65530, 65530, 100, 100};
  EXPECT_EQ(edge.right(), 65535);
  EXPECT_FALSE(edge.contains(65535, 65531));
  // The width and height are cut to 65535-65530=5, so the clipped edge stays inside the range.
  EXPECT_EQ(edge.intersection(Rect{0, 0, 65535, 65535}), (Rect{65530, 65530, 5, 5}));

  EXPECT_EQ(r.intersection(Rect{5, 0, 10, 2}), (Rect{5, 1, 3, 1}));
  EXPECT_TRUE(r.intersection(Rect{8, 1, 3, 3}).is_empty());
  EXPECT_FALSE(r.intersects(Rect{0, 0, 2, 10}));
  EXPECT_EQ(r.union_with(Rect{0, 0, 1, 1}), (Rect{0, 0, 8, 4}));
  EXPECT_EQ(r.row(2), (Rect{2, 3, 6, 1}));
  EXPECT_TRUE(r.row(3).is_empty());
  // A width of 72 fits in 80, so x=(80-72)/2=4; the height of 39 exceeds 24, so it is clamped to
  // the full 24 at y=0.
  EXPECT_EQ((Rect{0, 0, 80, 24}.centered(72, 39)), (Rect{4, 0, 72, 24}));

  // A column worked out in a wider type stops at the last one rather than wrapping to 0.
  EXPECT_EQ(sat_u16(0), 0);
  EXPECT_EQ(sat_u16(65535), 65535);
  EXPECT_EQ(sat_u16(65536), 65535);
  EXPECT_EQ(sat_u16(std::size_t{edge.right()} + 1), 65535);
  EXPECT_EQ(sat_u16(static_cast<std::size_t>(-1)), 65535);
}

// Collects the extent of each piece along the split axis, so one table serves both directions.
std::vector<std::uint16_t> sizes(const std::vector<Rect>& rs, Direction d) {
  std::vector<std::uint16_t> out;
  for (const Rect& r : rs) out.push_back(d == Direction::Vertical ? r.height : r.width);
  return out;
}

TEST(Layout, SplitTable) {
  using C = Constraint;
  struct Case {
    std::uint16_t total;
    std::vector<Constraint> cs;
    std::vector<std::uint16_t> want;
  };
  // In the second case the two lengths take 2 of 4, min(3) gets the remaining 2 and the last
  // length gets 0. In the Fill(3)/Fill(1) case, 8 cells are left after length(2) and are shared 6
  // and 2. A ratio with denominator 0 yields 0, and percentage(250) is clamped to the total.
  const Case cases[] = {
      {24, {C::length(1), C::length(1), C::min(3), C::length(1)}, {1, 1, 21, 1}},
      {4, {C::length(1), C::length(1), C::min(3), C::length(1)}, {1, 1, 2, 0}},  // too small: tail shrinks
      {0, {C::length(1), C::min(3)}, {0, 0}},
      {200, {C::percentage(30), C::min(20)}, {60, 140}},
      {99, {C::percentage(50), C::percentage(50)}, {49, 49}},  // floor; the rest unused
      {10, {C::fill(1), C::fill(1), C::fill(1)}, {4, 3, 3}},   // remainder to the first
      {10, {C::length(2), C::fill(3), C::fill(1)}, {2, 6, 2}},
      {50, {C::max(10), C::fill()}, {10, 40}},
      {5, {C::max(10), C::fill()}, {5, 0}},
      {9, {C::ratio(1, 3), C::ratio(2, 3)}, {3, 6}},
      {9, {C::ratio(1, 0), C::min(2), C::min(2)}, {0, 5, 4}},
      {10, {C::percentage(250)}, {10}},
      {7, {}, {}},
  };
  for (const auto dir : {Direction::Vertical, Direction::Horizontal}) {
    for (const Case& c : cases) {
      // The area is placed at (3,5) rather than the origin, so the checks below catch pieces that
      // ignore the area's position.
      Rect area = dir == Direction::Vertical ? Rect{3, 5, 7, c.total} : Rect{3, 5, c.total, 7};
      auto rs = split(area, dir, std::span<const Constraint>(c.cs));
      EXPECT_EQ(sizes(rs, dir), c.want) << "total " << c.total;
      // Contiguous, inside the area, the cross axis untouched.
      std::uint32_t pos = dir == Direction::Vertical ? area.y : area.x;
      for (const Rect& r : rs) {
        EXPECT_EQ(dir == Direction::Vertical ? r.y : r.x, pos);
        EXPECT_EQ(dir == Direction::Vertical ? r.width : r.height, 7);
        pos += dir == Direction::Vertical ? r.height : r.width;
      }
      EXPECT_LE(pos, std::uint32_t(dir == Direction::Vertical ? area.bottom() : area.right()));
    }
  }
}

}  // namespace
}  // namespace quor::tui
