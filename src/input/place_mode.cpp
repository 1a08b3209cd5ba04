#include "input/place_mode.h"

#include <variant>

#include "app/base/view_state.h"

namespace quor::input {

namespace place_layer {

Routed dropped_paths_paste(std::string_view text, App& app) {
  DroppedPaths drop = parse_dropped_paths(text);
  if (drop.paths.empty()) return Routed::Pass;
  place_mode::enter(app, std::move(drop));
  return Routed::Consumed;
}

bool active(const App& app) { return app.place_mode.active; }

Routed key(const term::KeyEvent& k, App& app) {
  if (k.code == term::KeyCode::Esc) {
    app.cancel_copy();
    app.exit_place_mode();
  } else if (k.is_plain_char(U'q') || k.is_ctrl(U'c')) {
    app.should_quit = true;
  }
  return Routed::Consumed;
}

Routed mouse(const term::MouseEvent& ev, App& app) {
  handle_mouse_place_mode(ev, app);
  return Routed::Consumed;
}

}  // namespace place_layer

namespace {

void leave(App& app) {
  app.cancel_copy();
  app.exit_place_mode();
}

void left_press(const term::MouseEvent& ev, App& app) {
  const bool copying = app.files.copy_slot.in_flight;
  const auto action = app.hit_registry.hit_test(ev.column, ev.row);
  const auto* c = action ? std::get_if<click::Command>(&*action) : nullptr;
  const std::string_view id = c ? std::string_view(c->command.id) : std::string_view();
  if (id == "files.placeIntoRoot") {
    app.request_file_copy(app.place_mode.sources, app.root());
    return;
  }
  if (id == "files.placeIntoRow") {
    const auto& rows = app.files.tree.entries();
    const auto n = c->command.args.get_number("row");
    const std::size_t row = n && *n >= 0 ? static_cast<std::size_t>(*n) : rows.size();
    if (row < rows.size() && rows[row].is_dir) app.request_file_copy(app.place_mode.sources, app.root() / rows[row].path);
    else if (!copying) app.exit_place_mode();
    return;
  }
  // Outside the drop zones: leave, unless a copy is running (its banner stays until it ends).
  if (!copying) app.exit_place_mode();
}

}  // namespace

void handle_mouse_place_mode(const term::MouseEvent& ev, App& app) {
  switch (ev.kind) {
    case term::MouseKind::Down:
      if (ev.button == term::MouseButton::Left) left_press(ev, app);
      else if (ev.button == term::MouseButton::Right) leave(app);
      return;
    case term::MouseKind::Moved:
    case term::MouseKind::Drag:
      app.mouse.pos = std::make_pair(ev.column, ev.row);
      return;
    case term::MouseKind::ScrollDown:
    case term::MouseKind::ScrollUp: {
      auto& scroll = app.files.tree_view.list.scroll;
      scroll = moved_by(scroll, ev.kind == term::MouseKind::ScrollDown ? 3 : -3);
      return;
    }
    default:
      return;
  }
}

}  // namespace quor::input
