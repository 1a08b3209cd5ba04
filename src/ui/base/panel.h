// What every panel's drawing gets besides its feature's state: where to draw (the buffer and
// this frame's click regions) and how (the colours, whether it has the keyboard focus, the
// cell under the pointer for hover, the in-view find for its matches).
//
// A panel's render is a function of (const state, look, area): it keeps nothing between
// frames. The one thing it writes back is its view's bookkeeping (a list's clamped scroll and
// page height), passed separately as the view it scrolls.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "app/base/hit_test.h"
#include "app/base/theme.h"
#include "tui/buffer.h"
#include "tui/rect.h"

namespace quor {
struct SearchState;
}

namespace quor::ui {

// The body's areas for this frame: the whole body and its split into sidebar and main panel.
struct BodyAreas {
  tui::Rect body;
  tui::Rect sidebar;
  tui::Rect main;
};

struct Canvas {
  tui::Buffer& buf;
  HitTestRegistry& hits;
};

struct PanelLook {
  const Theme& theme;
  bool focused = false;
  std::optional<std::pair<std::uint16_t, std::uint16_t>> pointer;
  const SearchState* find = nullptr;  // none: no matches are marked
};

// What a tab's drawing and actions get from the chrome: the colours, which panel has the
// focus, the pointer, this frame's click regions and the in-view find.
struct ViewContext {
  const Theme& theme;
  bool focus_main = false;
  std::optional<std::pair<std::uint16_t, std::uint16_t>> pointer;
  HitTestRegistry& hits;
  const SearchState& find;

  // The look of the sidebar or of the main panel.
  PanelLook sidebar() const { return PanelLook{theme, !focus_main, pointer, &find}; }
  PanelLook main() const { return PanelLook{theme, focus_main, pointer, &find}; }
};

}  // namespace quor::ui
