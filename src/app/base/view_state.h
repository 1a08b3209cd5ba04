// View state the panels keep in the App between frames: plain values that navigation moves
// freely and drawing clamps, so no key handler needs to know a list's length or a text's
// width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace quor {

// `v` moved by `d`, never below 0 and saturating at the largest value.
inline std::size_t moved_by(std::size_t v, std::ptrdiff_t d) {
  if (d < 0) return v > static_cast<std::size_t>(-d) ? v - static_cast<std::size_t>(-d) : 0;
  const std::size_t max = std::numeric_limits<std::size_t>::max();
  return max - v < static_cast<std::size_t>(d) ? max : v + static_cast<std::size_t>(d);
}

// A list drawn by the shared virtual list (ui/widgets/list_view.h).
struct ListView {
  std::size_t scroll = 0;
  std::uint16_t height = 0;    // rows shown at the last draw: the page of PageUp/PageDown
  bool follow_cursor = false;  // bring the cursor row into view at the next draw
};

// One diff as the diff panel shows it: layout and mode (the preferences of whoever owns the
// diff: the Git tab's "diff.*", the commit detail's "commit.diff_*") and the scroll position.
struct DiffView {
  bool side_by_side = false;
  bool full_file = false;
  std::size_t scroll = 0;
  std::size_t hscroll = 0;
  std::uint16_t height = 0;  // body rows at the last draw (a page)

  void reset_scroll() {
    scroll = 0;
    hscroll = 0;
  }
};

}  // namespace quor
