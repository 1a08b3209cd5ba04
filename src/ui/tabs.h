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

#include <cstdint>
#include <span>
#include <string_view>

#include "app/base/hit_test.h"
#include "core/i18n.h"
#include "core/value.h"
#include "term/event.h"
#include "tui/buffer.h"
#include "tui/rect.h"
#include "tui/terminal.h"
#include "ui/base/actions.h"
#include "ui/base/panel.h"

namespace quor {
class App;
}

namespace quor::ui {

struct TabView {
  Tab tab;
  i18n::Msg label;
  // The label without its icon (preference "ui.tab_icons" = "false": fonts without the icons).
  i18n::Text plain_label;
  // Draws the body (both panels, or one message across the body).
  void (*render)(tui::Frame& frame, App& app, const ViewContext& vc, const BodyAreas& areas);
  // The tab's actions: a key for the focused panel, a click command by id.
  Ran (*key)(App& app, const term::KeyEvent& key, Side side);
  Ran (*command)(App& app, std::string_view id, const Value& args, Side side);
  std::span<const ActionInfo> (*actions)();
  // The wheel over one of the panels: `lines` down (negative: up).
  void (*scroll)(App& app, Side side, int lines);
  // Sideways scrolling of the panel under the pointer (column: for panels split in two).
  void (*hscroll)(App& app, Side side, std::uint16_t column, int columns);
  // The tab's mode on the status line (a pending delete, a commit range), drawn over the
  // whole line; false when it has none. Null: the tab never has one.
  bool (*status_line)(tui::Buffer& buf, const App& app, tui::Rect row) = nullptr;
  // What the tab's features draw over the whole frame whatever the active tab (the search
  // palettes, the tree's context menu), after the help. Null: nothing.
  void (*overlay)(tui::Frame& frame, App& app, const ViewContext& vc) = nullptr;
};

// In tab-bar order: Files, Search, Git, Graph.
std::span<const TabView> tab_views();
const TabView& tab_view(Tab tab);
// Runs a click command from any tab's table; false when no tab knows the id.
bool run_any_command(App& app, std::string_view id, const Value& args);
// What the chrome hands a tab's drawing and actions this frame.
ViewContext view_context(App& app);

}  // namespace quor::ui
