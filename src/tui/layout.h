// Splitting a rectangle into rows or columns by constraints.
//
// Deliberately simple and deterministic rather than a general solver:
//   1. Every segment gets its base size: Length n -> n; Percentage p -> floor(total * p / 100);
//      Ratio a/b -> floor(total * a / b); Min n -> n; Max n and Fill -> 0.
//   2. Space left over goes first to Max segments (in order, each up to its n), then to Fill
//      segments in proportion to their weights (rounding remainders to the first ones), or,
//      when there are none, to Min segments shared equally. Space nobody claims stays unused
//      at the end.
//   3. Segments are laid out one after another and clipped to the area: when the bases do
//      not fit, the last segments shrink, down to empty.
//
//   split(Rect{0, 0, 80, 24}, Direction::Vertical,
//         {Constraint::length(1), Constraint::length(1), Constraint::min(3), Constraint::length(1)})
//   -> rows of height 1, 1, 21, 1
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "tui/rect.h"

namespace quor::tui {

enum class Direction : std::uint8_t { Vertical, Horizontal };

struct Constraint {
  enum class Kind : std::uint8_t { Length, Min, Max, Percentage, Ratio, Fill };
  Kind kind = Kind::Fill;
  std::uint32_t a = 1, b = 1;

  static constexpr Constraint length(std::uint32_t n) { return {Kind::Length, n, 0}; }
  static constexpr Constraint min(std::uint32_t n) { return {Kind::Min, n, 0}; }
  static constexpr Constraint max(std::uint32_t n) { return {Kind::Max, n, 0}; }
  static constexpr Constraint percentage(std::uint32_t p) { return {Kind::Percentage, p, 0}; }
  static constexpr Constraint ratio(std::uint32_t num, std::uint32_t den) { return {Kind::Ratio, num, den}; }
  static constexpr Constraint fill(std::uint32_t weight = 1) { return {Kind::Fill, weight, 0}; }
};

std::vector<Rect> split(Rect area, Direction dir, std::span<const Constraint> constraints);
inline std::vector<Rect> split(Rect area, Direction dir, std::initializer_list<Constraint> constraints) {
  return split(area, dir, std::span<const Constraint>(constraints.begin(), constraints.size()));
}
inline std::vector<Rect> split_vertical(Rect area, std::initializer_list<Constraint> constraints) {
  return split(area, Direction::Vertical, constraints);
}
inline std::vector<Rect> split_horizontal(Rect area, std::initializer_list<Constraint> constraints) {
  return split(area, Direction::Horizontal, constraints);
}

}  // namespace quor::tui
