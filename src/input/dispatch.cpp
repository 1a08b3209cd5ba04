/*
 * Routes keys and mouse events once the modal layers have let them through. normal_key runs the
 * Space leader state machine first, then the global action table, then the active tab's table.
 * normal_mouse focuses the clicked panel, lets the preview selection see the event, then handles
 * releases, drags (divider resize or drag extension), the wheel and left presses. It relies on
 * state kept in App between events: leader_at, the mouse record (sidebar_resizing, drag_extension,
 * pos), focus_main, and the layout and hit regions from the last drawn frame. Clicked regions
 * yield ClickActions, which handle_action turns into state changes or commands.
 */
#include "input/dispatch.h"

#include <algorithm>
#include <limits>

#include "app/base/view_state.h"
#include "core/overload.h"
#include "input/find_mode.h"
#include "input/global_actions.h"
#include "input/modes.h"
#include "input/preview_selection.h"
#include "ui/base/keymap.h"
#include "ui/chrome/render.h"
#include "ui/tabs.h"

namespace quor::input {

namespace {

using term::KeyEvent;
using term::Mods;
using term::MouseButton;
using term::MouseEvent;
using term::MouseKind;
using ui::keymap::Binding;
namespace k = ui::keymap::keys;

bool is_plain_space(const KeyEvent& k) { return k.is_plain_char(U' '); }

// Completing the leader closes whatever palette is open before opening one.
void close_palettes(App& app) {
  app.quick_open.close();
  app.global_search.close_palette();
}

void quick_open(App& app, const ui::Invocation&) {
  close_palettes(app);
  app.quick_open.begin();
}
void global_search(App& app, const ui::Invocation&) {
  close_palettes(app);
  app.global_search.open_palette();
}

// The letters after the leader.
constexpr ui::Action<App> kLeaderActions[] = {
    {"app.quickOpen", Binding::QuickOpen, k::kQuickOpen, ui::Where::Both, nullptr, quick_open},
    {"app.globalSearch", Binding::GlobalSearch, k::kGlobalSearch, ui::Where::Both, nullptr, global_search},
};

// The panel under the pointer: the main panel's area as the last frame drew it, or, before
// any frame, the split the frame would draw for this width.
ui::Side side_at(const App& app, std::uint16_t column, std::uint16_t width) {
  // An empty main and sidebar means no frame has been drawn yet, so the boundary comes from
  // split_body's sidebar value for this width and the current percentage.
  if (!app.layout.main.is_empty() || !app.layout.sidebar.is_empty())
    return column >= app.layout.main.x ? ui::Side::Main : ui::Side::Sidebar;
  return column >= ui::split_body(width, app.sidebar_percent).sidebar ? ui::Side::Main : ui::Side::Sidebar;
}

// A click focuses the panel it lands in, so that the keys then go where the user pointed (a
// file clicked in the list while the diff had the focus: ↑ and ↓ move in the list). The
// divider leaves the focus alone, as do the bars outside both panels.
void focus_clicked_panel(App& app, std::uint16_t column, std::uint16_t row) {
  // The divider's region is registered as StartSidebarResize; returning here keeps the focus while
  // the user drags it.
  const auto over = app.hit_registry.hit_test(column, row);
  if (over && std::holds_alternative<click::StartSidebarResize>(*over)) return;
  if (app.layout.sidebar.contains(column, row)) app.focus_main = false;
  else if (app.layout.main.contains(column, row)) app.focus_main = true;
}

}  // namespace

LeaderDecision leader_decision(const KeyEvent& key, bool allowed, std::optional<Instant> leader_at, Instant now,
                               std::chrono::milliseconds timeout) {
  bool space = is_plain_space(key);
  // With no leader pending, only an allowed plain Space starts one. With one pending, a leader
  // letter inside the timeout is a command. After the timeout, or for any other key, a Space
  // restarts the leader and anything else cancels it.
  if (!leader_at) return space && allowed ? LeaderDecision::StartLeader : LeaderDecision::NotLeaderKey;
  if (now - *leader_at < timeout && ui::is_leader_letter(key)) return LeaderDecision::LeaderCommand;
  if (space && allowed) return LeaderDecision::StartLeader;
  return LeaderDecision::LeaderCancelled;
}

std::span<const ui::ActionInfo> leader_actions() {
  static const std::vector<ui::ActionInfo> kInfo = ui::describe<App>(kLeaderActions);
  return kInfo;
}

void normal_key(const KeyEvent& k, App& app) {
  // While the Search tab's query input has the focus, keys are text. Space may still start the
  // leader there, but only while the query is empty, so a Space inside a query is typed.
  const bool command_mode = !(app.active_tab == Tab::Search && !app.focus_main && app.global_search.input_focused);
  const bool leader_allowed = command_mode || app.global_search.query.empty();
  switch (leader_decision(k, leader_allowed, app.leader_at, app.now(), app.ctx().delays().leader)) {
    case LeaderDecision::StartLeader: app.leader_at = app.now(); return;
    case LeaderDecision::LeaderCommand:
      // The pending leader is cleared before the action runs. The empty callback drops any
      // "unavailable" message, so an unusable letter is simply swallowed.
      app.leader_at.reset();
      (void)ui::run_key<App>(kLeaderActions, app, k, app.focus_main ? ui::Side::Main : ui::Side::Sidebar,
                             [](const i18n::Text&) {});
      return;
    // break, not return: the key that cancelled the leader is still handled as an ordinary key
    // below.
    case LeaderDecision::LeaderCancelled: app.leader_at.reset(); break;
    case LeaderDecision::NotLeaderKey: break;
  }

  // The global table wins over the tab's; Ran::No or Ran::Blocked let the key reach the active
  // tab.
  if (run_global_key(app, k) == ui::Ran::Done) return;
  (void)ui::tab_view(app.active_tab).key(app, k, app.focus_main ? ui::Side::Main : ui::Side::Sidebar);
}

void apply_horizontal_scroll(App& app, std::uint16_t column, std::uint16_t width, int delta) {
  const ui::Side side = side_at(app, column, width);
  // Sideways over a sidebar: the search hits' lines, the history's lanes.
  if (side != ui::Side::Main && app.active_tab != Tab::Search && app.active_tab != Tab::Graph) return;
  ui::tab_view(app.active_tab).hscroll(app, side, column, delta);
}

void normal_mouse(const MouseEvent& ev, App& app, std::optional<std::uint16_t> width_opt) {
  // 80 columns is assumed when the terminal's width could not be read.
  const std::uint16_t width = width_opt.value_or(80);
  const bool press = ev.kind == MouseKind::Down;
  // The focus moves before the preview selection sees the press, so a press that starts a
  // selection still focuses the panel.
  if (press && ev.button == MouseButton::Left) focus_clicked_panel(app, ev.column, ev.row);
  // The preview's text selection sees left presses, drags and releases first.
  if (handle_preview_selection(app, ev)) return;

  if (!press) {
    switch (ev.kind) {
      case MouseKind::Up:
        if (ev.button == MouseButton::Left) {
          app.mouse.sidebar_resizing = false;
          app.mouse.drag_extension.reset();
        }
        return;
      case MouseKind::Drag:
        if (ev.button != MouseButton::Left) return;
        if (app.mouse.sidebar_resizing && width > 0) {
          // Example: column 30 of 120 gives 25%. Column 5 gives 4%, which is raised to 10%. Column
          // 110 gives 91%, which is lowered to 80%.
          std::uint32_t pct = std::uint32_t{ev.column} * 100 / width;
          app.sidebar_percent = static_cast<std::uint16_t>(std::clamp<std::uint32_t>(pct, 10, 80));
        } else if (app.mouse.drag_extension) {
          auto over = app.hit_registry.hit_test(ev.column, ev.row);
          const auto* c = over ? std::get_if<click::Command>(&*over) : nullptr;
          // The command fires only when the pointer reaches a region with a different shift_click
          // target, so dragging within one row does not repeat it.
          if (c && c->drag_extends && c->shift_click && *c->shift_click != *app.mouse.drag_extension) {
            app.mouse.drag_extension = *c->shift_click;
            handle_action(app, click::Command{*c->shift_click, std::nullopt});
          }
        }
        return;
      case MouseKind::ScrollDown:
      case MouseKind::ScrollUp: {
        // Each wheel notch moves three lines or columns. Shift turns the vertical wheel into
        // sideways scrolling.
        int dir = ev.kind == MouseKind::ScrollDown ? 1 : -1;
        if (ev.mods.has(Mods::Shift)) {
          apply_horizontal_scroll(app, ev.column, width, 3 * dir);
          return;
        }
        ui::tab_view(app.active_tab).scroll(app, side_at(app, ev.column, width), 3 * dir);
        return;
      }
      case MouseKind::ScrollLeft:
      case MouseKind::ScrollRight:
        apply_horizontal_scroll(app, ev.column, width, ev.kind == MouseKind::ScrollRight ? 3 : -3);
        return;
      case MouseKind::Moved: app.mouse.pos = std::make_pair(ev.column, ev.row); return;
      // Presses are handled below, so this case is never reached here.
      case MouseKind::Down: break;
    }
    return;
  }

  if (ev.button != MouseButton::Left) return;  // right-click menus come with the file tree

  // The click is recorded before any early return, so that the next press can be recognised as a
  // double click.
  const bool is_double = app.mouse.record_click(std::make_pair(ev.column, ev.row), app.now());
  auto action = app.hit_registry.hit_test(ev.column, ev.row);
  const auto* pressed = action ? std::get_if<click::Command>(&*action) : nullptr;
  // The drag extension is cleared on every press and set again only when the pressed region
  // extends by dragging.
  app.mouse.drag_extension.reset();
  if (pressed && pressed->drag_extends && pressed->shift_click) app.mouse.drag_extension = *pressed->shift_click;
  if (!action) return;
  // Precedence when several apply: a double-click command first, then a Shift-click command, then
  // the region's plain action.
  if (is_double) {
    if (auto* c = std::get_if<click::Command>(&*action); c && c->double_click) {
      handle_action(app, click::Command{*c->double_click, std::nullopt});
      return;
    }
  }
  if (ev.mods.has(Mods::Shift)) {
    if (auto* c = std::get_if<click::Command>(&*action); c && c->shift_click) {
      handle_action(app, click::Command{*c->shift_click, std::nullopt});
      return;
    }
  }
  handle_action(app, *action);
}

void handle_action(App& app, const ClickAction& action) {
  std::visit(Overload{
                 [&](const click::StartSidebarResize&) { app.mouse.sidebar_resizing = true; },
                 [&](const click::SwitchTab& a) { app.set_active_tab(a.tab); },
                 [&](const click::Command& a) { ui::run_any_command(app, a.command.id, a.command.args); },
                 [&](const click::Nothing&) {},
             },
             action);
}

}  // namespace quor::input
