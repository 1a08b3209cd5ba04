// The tabs on the drawing side, one row per tab in tab-bar order: label, the body's panels,
// the tab's actions (keys and click commands), the wheel and sideways scrolling of its two
// panels, and the mode it shows on the status line. The tab bar, the Tab cycle, the digit
// keys, the help overlay and the dispatch all read this table. The application side (start,
// tick work, what entering the tab marks out of date, the activity text) is the matching row
// of app/tabs.h.
//
// Adding a tab: a row here and one in app/tabs.cpp, its feature in app/<area>/, its drawing
// and action table in ui/<area>/. The rows are the only place App meets the tab's folders.
#pragma once

#include <span>
#include <string_view>

#include "core/value.h"
#include "ui/base/panel.h"
#include "ui/base/tab_view.h"

namespace quor::ui {

// In tab-bar order: Files, Search, Git, Graph.
std::span<const TabView> tab_views();
const TabView& tab_view(Tab tab);
// Runs a click command from any tab's table; false when no tab knows the id.
bool run_any_command(App& app, std::string_view id, const Value& args);
// What the chrome hands a tab's drawing and actions this frame.
ViewContext view_context(App& app);

}  // namespace quor::ui
