// The tabs' behaviour on the application side, one row per tab in tab-bar order: what the tab
// does on the ticks while it is active, when it becomes active, and its activity text for the
// status line. (What its features do at the start and on every tick whatever the active tab
// is theirs: App folds over them, app/base/features.h.) The drawing side
// (label, panels, actions, wheel) is the matching row of ui/tabs.h. A new tab is a row here,
// a row there, and its own folders.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "app/base/activity.h"
#include "app/base/clock.h"
#include "app/base/find_target.h"
#include "app/base/hit_test.h"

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
  // The views the in-view find searches from the sidebar and from the main panel (None: "/"
  // does not find there).
  FindView find_sidebar = FindView::None;
  FindView find_main = FindView::None;
  // The find's target for a view of the tab's features; null for a view they do not show.
  std::unique_ptr<FindTarget> (*find_target)(App& app, FindView view) = nullptr;
};

std::span<const TabBehavior> tab_behaviors();
const TabBehavior& tab_behavior(Tab tab);

}  // namespace quor
