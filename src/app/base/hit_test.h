// Click regions. The renderer registers what it draws every frame; a click is looked up in
// reverse order of registration, so later regions (overlays, buttons inside rows) win.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/value.h"

namespace quor {

// Tab identifiers as the application numbers them; the tab bar shows them in the order
// Files, Search, Git, Graph.
enum class Tab : std::uint8_t { Git = 0, Files = 1, Graph = 2, Search = 3 };

// A click command: an id such as "git.stage" and its JSON-style arguments.
struct Command {
  std::string id;
  Value args;
  friend bool operator==(const Command&, const Command&) = default;
};

namespace click {
struct StartSidebarResize {};
struct SwitchTab {
  Tab tab;
};
struct Nothing {};
struct Command {
  quor::Command command;
  std::optional<quor::Command> double_click;
  std::optional<quor::Command> shift_click = std::nullopt;  // run instead of `command` with Shift held
  // A press here then a drag runs the `shift_click` of each region crossed that has this too
  // (a drag over diff rows selects them as Shift+clicks would).
  bool drag_extends = false;
};
}  // namespace click

// What a click on a region does. Panels register mostly Commands (an id and arguments, run
// by the table of the tab that declares the id); the others belong to the chrome.
using ClickAction = std::variant<click::StartSidebarResize, click::SwitchTab, click::Nothing, click::Command>;

struct Region {
  std::uint16_t x = 0, y = 0, width = 0, height = 0;
  ClickAction action;
};

class HitTestRegistry {
 public:
  void clear() { regions_.clear(); }
  void add(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height, ClickAction action) {
    if (width == 0 || height == 0) return;
    // Filled in place: moving a whole Region (its variant inside) makes GCC 12 at -O3 warn
    // falsely that the variant's storage may be used uninitialised.
    Region& r = regions_.emplace_back();
    r.x = x;
    r.y = y;
    r.width = width;
    r.height = height;
    r.action = std::move(action);
  }
  // The action of the last registered region containing the cell.
  std::optional<ClickAction> hit_test(std::uint16_t column, std::uint16_t row) const {
    for (auto it = regions_.rbegin(); it != regions_.rend(); ++it) {
      if (column >= it->x && column - it->x < it->width && row >= it->y && row - it->y < it->height) return it->action;
    }
    return std::nullopt;
  }
  const std::vector<Region>& regions() const { return regions_; }

 private:
  std::vector<Region> regions_;
};

}  // namespace quor
