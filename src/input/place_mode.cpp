/*
 * Runs place mode's two layers. A paste that parses to at least one path enters the mode through
 * enter, which refuses in select mode and otherwise clears whatever is drawn over the tree. While
 * the mode is active, keys go through a two-row action table and mouse events through
 * handle_mouse_place_mode, which resolves presses through the hit registry. Esc and a right press
 * cancel any running copy before leaving; a left press outside the drop zones leaves only when no
 * copy is in flight.
 */
#include "input/place_mode.h"

#include <variant>

#include "app/base/view_state.h"
#include "core/i18n.h"
#include "ui/files/files_view.h"

namespace quor::input {

namespace {

constexpr i18n::Text kDropBlockedBySelectMode{"Drop blocked by select mode — press v to exit, then retry",
                                              "选择模式下无法放置 — 按 v 退出后重试"};

}  // namespace

namespace place_layer {

Routed dropped_paths_paste(std::string_view text, App& app) {
  DroppedPaths drop = parse_dropped_paths(text);
  // With no usable path the paste passes on, so the lower layers can take it as text.
  if (drop.paths.empty()) return Routed::Pass;
  // The paste is consumed even when enter refuses, so a dropped path never lands in a query.
  enter(app, std::move(drop));
  return Routed::Consumed;
}

bool enter(App& app, DroppedPaths drop) {
  // The mouse is the terminal's in select mode: no drop target could be clicked.
  if (app.select_mode) {
    app.push_toast(std::string(i18n::t(kDropBlockedBySelectMode)), Toast::Kind::Warning);
    return false;
  }
  // When the tab refuses the drop, the palettes, the search and the help stay as they were.
  if (!app.files.enter_place_mode(std::move(drop))) return false;
  // The drop targets are the tree: nothing may be drawn over it.
  app.quick_open.close();
  app.global_search.close_palette();
  app.search.clear();
  app.show_help = false;
  return true;
}

bool active(const App& app) { return app.files.place_mode.active; }

namespace {

namespace k = ui::keymap::keys;

void leave_by_key(App& app, const ui::Invocation&) {
  // The running copy is cancelled first, then the mode is left, the same two steps as leave below.
  app.files.cancel_copy();
  app.files.exit_place_mode();
}
void quit(App& app, const ui::Invocation&) { app.should_quit = true; }

constexpr ui::Action<App> kActions[] = {
    {"place.leave", ui::keymap::Binding::None, k::kEsc, ui::Where::Both, nullptr, leave_by_key},
    {"place.quit", ui::keymap::Binding::Quit, k::kQuit, ui::Where::Both, nullptr, quit},
};

}  // namespace

// Every key is the mode's: the ones without a row do nothing.
Routed key(const term::KeyEvent& key, App& app) {
  (void)ui::run_key<App>(kActions, app, key, ui::Side::Sidebar, [](const i18n::Text&) {});
  // Consumed even when no row ran, so neither the tab's table nor the global keys see a key while
  // the mode is on.
  return Routed::Consumed;
}

std::span<const ui::ActionInfo> actions() {
  static const std::vector<ui::ActionInfo> kInfo = ui::describe<App>(kActions);
  return kInfo;
}

Routed mouse(const term::MouseEvent& ev, App& app) {
  handle_mouse_place_mode(ev, app);
  return Routed::Consumed;
}

}  // namespace place_layer

namespace {

void leave(App& app) {
  app.files.cancel_copy();
  app.files.exit_place_mode();
}

void left_press(const term::MouseEvent& ev, App& app) {
  const auto action = app.hit_registry.hit_test(ev.column, ev.row);
  // No hit, or a hit that is not a command, gives an empty id, which matches neither drop zone, so
  // the press counts as outside.
  const auto* c = action ? std::get_if<click::Command>(&*action) : nullptr;
  const std::string_view id = c ? std::string_view(c->command.id) : std::string_view();
  if (id == "files.placeIntoRoot" || id == "files.placeIntoRow") {
    (void)ui::files_view::command(app.files, id, c->command.args, ui::Side::Sidebar);
    return;
  }
  // Outside the drop zones: leave, unless a copy is running (its banner stays until it ends).
  if (!app.files.copy_slot.in_flight) app.files.exit_place_mode();
}

}  // namespace

void handle_mouse_place_mode(const term::MouseEvent& ev, App& app) {
  switch (ev.kind) {
    case term::MouseKind::Down:
      if (ev.button == term::MouseButton::Left) left_press(ev, app);
      else if (ev.button == term::MouseButton::Right) leave(app);
      return;
    case term::MouseKind::Moved:
    case term::MouseKind::Drag: app.mouse.pos = std::make_pair(ev.column, ev.row); return;
    case term::MouseKind::ScrollDown:
    case term::MouseKind::ScrollUp: {
      auto& scroll = app.files.tree_view.list.scroll;
      // Each wheel notch moves three rows: a scroll of 10 becomes 13 going down and 7 going up;
      // any limits are moved_by's.
      scroll = moved_by(scroll, ev.kind == term::MouseKind::ScrollDown ? 3 : -3);
      return;
    }
    // Releases and any other kind change nothing, but the layer still consumes them.
    default: return;
  }
}

}  // namespace quor::input
