// The tabs on the drawing side, one row per tab in tab-bar order: label, the body's panels,
// the tab's key table, the wheel and sideways scrolling of its two panels, and its click
// commands. The tab bar, the Tab cycle and the digit keys all read this order. The
// application side (tick work, what entering the tab marks out of date, the activity text)
// is the matching row of app/tabs.h.
//
// Adding a tab: a row here and one in app/tabs.cpp, its state record in app/<area>/, its
// panels in ui/<area>/.
#pragma once

#include <cstdint>
#include <span>

#include "app/base/hit_test.h"
#include "core/i18n.h"
#include "term/event.h"
#include "tui/rect.h"
#include "tui/terminal.h"
#include "ui/commands.h"

namespace quor {
class App;
}

namespace quor::ui {

// The body's areas for this frame: the whole body and its split into sidebar and main panel.
struct BodyAreas {
  tui::Rect body;
  tui::Rect sidebar;
  tui::Rect main;
};

enum class Side : std::uint8_t { Sidebar, Main };

struct TabView {
  Tab tab;
  i18n::Msg label;
  // Draws the body (both panels, or one message across the body).
  void (*render)(tui::Frame& frame, App& app, const BodyAreas& areas);
  // The tab's own keys, after the global ones; false when the key means nothing here.
  bool (*handle_key)(const term::KeyEvent& key, App& app);
  // The wheel over one of the panels: `lines` down (negative: up).
  void (*scroll)(App& app, Side side, int lines);
  // Sideways scrolling of the panel under the pointer (column: for panels split in two).
  void (*hscroll)(App& app, Side side, std::uint16_t column, int columns);
  std::span<const CommandEntry> (*commands)();
};

// In tab-bar order: Files, Search, Git, Graph.
std::span<const TabView> tab_views();
const TabView& tab_view(Tab tab);
// Runs a click command from any tab's table; false when no tab knows the id.
bool run_any_command(App& app, std::string_view id, const Value& args);

}  // namespace quor::ui
