/*
 * Sends left-button presses, drags and releases on the Files or Search tab to the preview's three
 * selection steps and returns what each step reports. Any other button, tab or event kind returns
 * false.
 */
#include "input/preview_selection.h"

namespace quor::input {

bool handle_preview_selection(App& app, const term::MouseEvent& ev) {
  if (ev.button != term::MouseButton::Left) return false;
  if (app.active_tab != Tab::Files && app.active_tab != Tab::Search) return false;
  switch (ev.kind) {
    case term::MouseKind::Down: return app.files.preview_press(ev.column, ev.row);
    case term::MouseKind::Drag: return app.files.preview_drag(ev.column, ev.row);
    case term::MouseKind::Up: return app.files.preview_release();
    default: return false;
  }
}

}  // namespace quor::input
