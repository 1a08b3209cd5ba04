// The tabs' behaviour on the application side, one row per tab: what the tick does while the
// tab is active, what switching to it marks out of date, and its activity text for the
// status line. The drawing side (label, panels, keys, wheel, commands) is the matching row of
// ui/tabs.h. A new tab is a row here, a row there, and its own files.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "app/clock.h"
#include "app/hit_test.h"
#include "core/request_slot.h"

namespace quor {

class App;

struct TabBehavior {
  Tab tab;
  // Periodic and pending requests while the tab is active.
  void (*tick)(App& app, Instant now);
  // Called when the tab becomes the active one.
  void (*on_enter)(App& app);
  // The first description of the tab's request slots, if any ("git refreshing…").
  std::optional<std::string> (*activity)(const App& app);
};

std::span<const TabBehavior> tab_behaviors();
const TabBehavior& tab_behavior(Tab tab);

// A slot's description under `label`: " refreshing…", " error: " + text, or " stale".
std::optional<std::string> describe_slot(const RequestSlot& slot, std::string_view label);

}  // namespace quor
