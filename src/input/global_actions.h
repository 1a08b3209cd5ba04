// The keys every tab shares, as an action table (input/global_actions.cpp).
#pragma once

#include <span>
#include <vector>

#include "app/app.h"
#include "term/event.h"
#include "ui/base/actions.h"

namespace quor::input {

// Runs the global row the key names; Ran::No or Ran::Blocked leave the key to the active tab.
ui::Ran run_global_key(App& app, const term::KeyEvent& key);
std::span<const ui::ActionInfo> global_actions();
// The status line's hints of the keys every tab shares (quit, help), where they work now.
void global_hints(App& app, ui::Side side, std::vector<ui::Hint>& out);

}  // namespace quor::input
