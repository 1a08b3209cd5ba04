// The mouse as the dispatch remembers it between events: the pointer's cell, the last left
// press (for double clicks) and whether the divider is being dragged. The palettes read the
// same memory for their own presses.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include "app/base/clock.h"
#include "app/base/hit_test.h"

namespace quor {

struct MouseMemory {
  bool sidebar_resizing = false;
  // The left button went down on a region that extends by dragging (click::Command's
  // drag_extends): the extension last run, so that moving within one region runs it once.
  std::optional<Command> drag_extension;
  std::optional<std::pair<std::uint16_t, std::uint16_t>> last_click_cell;
  std::optional<Instant> last_click_at;
  std::optional<std::pair<std::uint16_t, std::uint16_t>> pos;  // the cell under the pointer

  // Remembers a left press on `cell`; true when it completes a double click. A double click
  // is forgotten at once, so a third quick press is a single click again, not a second pair.
  bool record_click(std::pair<std::uint16_t, std::uint16_t> cell, Instant now) {
    const bool is_double = last_click_at && last_click_cell == cell && now - *last_click_at < kDoubleClick;
    last_click_cell = cell;
    if (is_double) last_click_at.reset();
    else last_click_at = now;
    return is_double;
  }
};

}  // namespace quor
