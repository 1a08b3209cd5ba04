// What the palettes (quick open, the global search, the history search) share on the
// application side: the cap of their queries (core/input_edit.h) and the bookkeeping a palette's drawing records for
// the keys and the mouse.
#pragma once

#include <cstddef>
#include <optional>

#include "app/base/view_state.h"
#include "core/input_edit.h"  // kMaxQueryBytes
#include "tui/rect.h"

namespace quor {

// A palette's list as the last frame drew it. The list always shows its selection (the
// wheel moves the selection, not the view), so drawing follows the selection every frame.
struct PaletteView {
  ListView list;                  // the rows' scroll and the page the keys move by
  std::optional<tui::Rect> rect;  // where the palette was drawn (none: not yet); the mouse asks
  std::size_t hscroll = 0;        // columns cut from the left of every row (the hit list only)
};

}  // namespace quor
