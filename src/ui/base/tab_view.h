// One tab's row of the drawing side's tab table (ui/tabs.h): its label, its body's drawing, its
// actions, the wheel and sideways scrolling of its panels, its mode on the status line and
// what it draws over the frame. The chrome draws the tab bar, the status line and the body
// from these rows without knowing which tabs there are.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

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

// Adds the status line's key hints of a table for the focused side (add_hints).
using HintsFn = void (*)(App& app, Side side, std::vector<Hint>& out);

struct TabView {
  Tab tab;
  // The label in the tab bar, padded (" ≣ Files ").
  i18n::Text label;
  // The label without its symbol (preference "ui.icons" = "false"). Its words name the tab
  // wherever the program lists the tabs (the tab hint, the help's Tab key).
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
  // The tab's keys on the status line, for the focused panel. Null: none.
  HintsFn hints = nullptr;
};

// The tab's name in `lang`: its plain label without the padding (" Files " → "Files").
inline std::string_view tab_name(const TabView& v, i18n::Lang lang) {
  std::string_view s = lang == i18n::Lang::Chinese ? v.plain_label.zh : v.plain_label.en;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace quor::ui
