/*
 * Implements the inline editor, context menu and delete-confirmation layers over the Files tab's
 * state. Each active check reads a field of app.files, and each handler turns keys and presses
 * into that tab's edit, menu or prompt calls. Presses are resolved through the hit registry to
 * click commands, whose id picks the action and whose args carry the row. The menu layer stays
 * active on the whole Files tab so that its mouse handler sees the right press that opens the
 * menu; its key handler passes while the menu is closed.
 */
#include "input/tree_edit_mode.h"

#include <optional>

#include "input/dispatch.h"
#include "ui/base/line_input.h"
#include "ui/files/files_view.h"

namespace quor::input {

namespace {

using term::KeyCode;
using term::KeyEvent;
using term::MouseButton;
using term::MouseEvent;
using term::MouseKind;

// The command under a cell, when it is one.
const click::Command* command_at(const std::optional<ClickAction>& hit) {
  // Null when nothing was hit or the hit is another kind of click, such as a tab switch.
  return hit ? std::get_if<click::Command>(&*hit) : nullptr;
}

std::optional<std::size_t> row_arg(const Value& args) {
  const auto n = args.get_number("row");
  // A missing, negative or NaN row gives nullopt (for NaN, n >= 0 is false), so the cast never
  // sees a negative value.
  if (!n || !(*n >= 0)) return std::nullopt;
  return static_cast<std::size_t>(*n);
}

}  // namespace

namespace tree_edit_mode {

bool editor_active(const App& app) { return app.files.tree_edit.active; }

// The editing keys are the one line input's; Enter commits, Esc and Ctrl+C cancel (Ctrl+C
// never quits from here: what was typed is what it drops).
Routed editor_key(const KeyEvent& k, App& app) {
  TreeEditState& e = app.files.tree_edit;
  // Any key clears the last error, so a failed commit's message stays only until the next key.
  e.error.reset();
  // Every key is the box's while it is open; Ctrl+C closes it, as Esc does.
  (void)ui::line_input::handle(e.buffer, e.cursor, k,
                               {.submit = [&app] { app.files.commit_tree_edit(); },
                                .cancel = [&app] { app.files.cancel_tree_edit(); },
                                .interrupt = [&app] { app.files.cancel_tree_edit(); }});
  return Routed::Consumed;
}

Routed editor_mouse(const MouseEvent& ev, App& app) {
  // Moves, drags, releases and the wheel pass to the layers below; only a press cancels.
  if (ev.kind != MouseKind::Down) return Routed::Pass;
  app.files.cancel_tree_edit();
  return Routed::Consumed;
}

bool menu_layer_active(const App& app) { return app.active_tab == Tab::Files; }

Routed menu_key(const KeyEvent& k, App& app) {
  ContextMenuState& m = app.files.context_menu;
  if (!m.is_open) return Routed::Pass;
  const bool plain = k.mods.plain();
  if (k.code == KeyCode::Enter && plain) {
    // An out-of-range selection, as with an empty item list, closes the menu instead of indexing
    // past the end.
    if (m.selected_item < m.items.size()) app.files.dispatch_context_menu_item(m.items[m.selected_item]);
    else app.files.close_tree_context_menu();
  } else if ((k.code == KeyCode::Down && plain) || k.is_plain_char(U'j')) {
    m.navigate(1);
  } else if ((k.code == KeyCode::Up && plain) || k.is_plain_char(U'k')) {
    m.navigate(-1);
  } else {
    // Any other key, Esc included, closes the menu and is consumed without acting further.
    app.files.close_tree_context_menu();
  }
  return Routed::Consumed;
}

Routed menu_mouse(const MouseEvent& ev, App& app) {
  if (ev.kind != MouseKind::Down) return Routed::Pass;
  ContextMenuState& m = app.files.context_menu;
  const auto hit = app.hit_registry.hit_test(ev.column, ev.row);
  const click::Command* cmd = command_at(hit);
  if (m.is_open) {
    // While the menu is open, any press other than a left press on a menu item closes it, and it
    // is consumed either way, so the tree under the menu never gets the click.
    if (ev.button == MouseButton::Left && cmd && cmd->command.id == "files.contextMenuItem") {
      (void)ui::files_view::command(app.files, cmd->command.id, cmd->command.args, ui::Side::Sidebar);
    } else {
      app.files.close_tree_context_menu();
    }
    return Routed::Consumed;
  }
  // No menu opens while a delete prompt waits; the press goes on to the prompt's layer.
  if (ev.button != MouseButton::Right || app.files.tree_delete_pending) return Routed::Pass;
  if (cmd && cmd->command.id == "files.treeRow") {
    // A row with no usable number still consumes the press, but no menu opens.
    if (auto row = row_arg(cmd->command.args)) app.files.open_tree_context_menu(row, ev.column, ev.row);
    return Routed::Consumed;
  }
  if (cmd && cmd->command.id == "files.treeBackground") {
    app.files.open_tree_context_menu(std::nullopt, ev.column, ev.row);
    return Routed::Consumed;
  }
  return Routed::Pass;
}

bool confirm_active(const App& app) { return app.files.tree_delete_pending.has_value(); }

// Leaving the Files tab drops the prompt: it is only shown there.
Routed confirm_mouse(const MouseEvent& ev, App& app) {
  if (ev.kind != MouseKind::Down) return Routed::Pass;
  const auto hit = app.hit_registry.hit_test(ev.column, ev.row);
  // Always passes, so the tab switch itself still happens in the normal handling.
  if (hit && std::holds_alternative<click::SwitchTab>(*hit)) app.files.cancel_tree_delete();
  return Routed::Pass;
}

void on_select_mode(App& app) {
  app.files.cancel_tree_delete();
  app.files.close_tree_context_menu();
}

}  // namespace tree_edit_mode

Routed handle_key_tree_delete_confirm(const KeyEvent& k, App& app) {
  (void)ui::files_view::prompt_key(app.files, k);
  return Routed::Consumed;
}

}  // namespace quor::input
