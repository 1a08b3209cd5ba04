/*
 * Splits a rectangle along one axis by constraints: fixed sizes first (Length, Min, Percentage,
 * Ratio), then leftover space to Max entries in order, then the rest shared among Fill entries by
 * weight or, without any weight, evenly among Min entries. The rects are laid end to end and
 * clipped to the total.
 */
#include "tui/layout.h"

#include <algorithm>
#include <cstdint>

namespace quor::tui {

std::vector<Rect> split(Rect area, Direction dir, std::span<const Constraint> cs) {
  const bool vertical = dir == Direction::Vertical;
  const std::uint64_t total = vertical ? area.height : area.width;
  std::vector<std::uint64_t> size(cs.size(), 0);
  std::uint64_t used = 0;
  std::size_t fills = 0, mins = 0;
  std::uint64_t weights = 0;
  for (std::size_t i = 0; i < cs.size(); ++i) {
    const Constraint& c = cs[i];
    switch (c.kind) {
      case Constraint::Kind::Length: size[i] = c.a; break;
      case Constraint::Kind::Min:
        size[i] = c.a;
        ++mins;
        break;
      case Constraint::Kind::Percentage: size[i] = total * std::min<std::uint32_t>(c.a, 100) / 100; break;
      case Constraint::Kind::Ratio: size[i] = c.b == 0 ? 0 : std::min(total, total * c.a / c.b); break;
      case Constraint::Kind::Max: break;
      case Constraint::Kind::Fill:
        ++fills;
        weights += c.a;
        break;
    }
    used += size[i];
  }
  // Sizes are 64-bit so the sums cannot overflow; used may exceed total, which leaves nothing
  // over.
  std::uint64_t left = total > used ? total - used : 0;
  for (std::size_t i = 0; i < cs.size() && left > 0; ++i) {
    if (cs[i].kind != Constraint::Kind::Max) continue;
    std::uint64_t g = std::min<std::uint64_t>(cs[i].a, left);
    size[i] += g;
    left -= g;
  }
  if (left > 0 && fills > 0 && weights > 0) {
    std::uint64_t given = 0;
    for (std::size_t i = 0; i < cs.size(); ++i) {
      if (cs[i].kind != Constraint::Kind::Fill) continue;
      // E.g. left 10 with weights 1 and 2 gives 3 and 6, given 9; the loop below adds the leftover
      // 1 to the first Fill with a nonzero weight.
      std::uint64_t g = left * cs[i].a / weights;
      size[i] += g;
      given += g;
    }
    std::uint64_t rest = left - given;
    for (std::size_t i = 0; i < cs.size() && rest > 0; ++i) {
      if (cs[i].kind == Constraint::Kind::Fill && cs[i].a > 0) {
        ++size[i];
        --rest;
      }
    }
  } else if (left > 0 && mins > 0) {
    std::uint64_t share = left / mins, rest = left % mins;
    for (std::size_t i = 0; i < cs.size(); ++i) {
      if (cs[i].kind != Constraint::Kind::Min) continue;
      // E.g. left 7 over three Min entries: share 2, rest 1, so they gain 3, 2 and 2 in order.
      size[i] += share + (rest > 0 ? 1 : 0);
      if (rest > 0) --rest;
    }
  }

  std::vector<Rect> out;
  out.reserve(cs.size());
  std::uint64_t pos = 0;
  for (std::size_t i = 0; i < cs.size(); ++i) {
    // pos only grows by amounts clipped to total, so total - pos never underflows; entries past
    // the end get zero length at the far edge.
    const std::uint64_t s = std::min(size[i], total - pos);
    const auto off = static_cast<std::uint16_t>(pos), len = static_cast<std::uint16_t>(s);
    if (vertical) {
      out.push_back(Rect{area.x, Rect::sat_add(area.y, off), area.width, len});
    } else {
      out.push_back(Rect{Rect::sat_add(area.x, off), area.y, len, area.height});
    }
    pos += s;
  }
  return out;
}

}  // namespace quor::tui
