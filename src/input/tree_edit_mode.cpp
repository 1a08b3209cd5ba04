#include "input/tree_edit_mode.h"

#include <optional>

#include "core/input_edit.h"
#include "input/dispatch.h"
#include "ui/files/files_view.h"

namespace quor::input {

namespace {

using term::KeyCode;
using term::KeyEvent;
using term::Mods;
using term::MouseButton;
using term::MouseEvent;
using term::MouseKind;

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The command under a cell, when it is one.
const click::Command* command_at(const std::optional<ClickAction>& hit) {
  return hit ? std::get_if<click::Command>(&*hit) : nullptr;
}

std::optional<std::size_t> row_arg(const Value& args) {
  const auto n = args.get_number("row");
  if (!n || !(*n >= 0)) return std::nullopt;
  return static_cast<std::size_t>(*n);
}

}  // namespace

namespace tree_edit_mode {

bool editor_active(const App& app) { return app.files.tree_edit.active; }

Routed editor_key(const KeyEvent& k, App& app) {
  TreeEditState& e = app.files.tree_edit;
  e.error.reset();
  const bool word = k.mods.has(Mods::Control) || k.mods.has(Mods::Alt);
  switch (k.code) {
    case KeyCode::Enter: app.files.commit_tree_edit(); break;
    case KeyCode::Esc: app.files.cancel_tree_edit(); break;
    case KeyCode::Backspace:
      if (word) input_edit::delete_word_backward(e.buffer, e.cursor);
      else input_edit::backspace(e.buffer, e.cursor);
      break;
    case KeyCode::Left: input_edit::move_cursor(e.buffer, e.cursor, -1); break;
    case KeyCode::Right: input_edit::move_cursor(e.buffer, e.cursor, 1); break;
    case KeyCode::Home: e.cursor = 0; break;
    case KeyCode::End: e.cursor = e.buffer.size(); break;
    case KeyCode::Char:
      if (k.is_ctrl(U'c')) {
        app.files.cancel_tree_edit();
      } else if (k.is_ctrl(U'u')) {
        e.buffer.clear();
        e.cursor = 0;
      } else if (k.is_ctrl(U'w')) {
        input_edit::delete_word_backward(e.buffer, e.cursor);
      } else if (!word && !k.mods.has(Mods::Super) && !k.mods.has(Mods::Meta) && !is_control(k.ch)) {
        input_edit::insert_char(e.buffer, e.cursor, k.ch);
      }
      break;
    default: break;
  }
  return Routed::Consumed;
}

Routed editor_mouse(const MouseEvent& ev, App& app) {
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
    if (m.selected_item < m.items.size()) app.files.dispatch_context_menu_item(m.items[m.selected_item]);
    else app.files.close_tree_context_menu();
  } else if ((k.code == KeyCode::Down && plain) || k.is_plain_char(U'j')) {
    m.navigate(1);
  } else if ((k.code == KeyCode::Up && plain) || k.is_plain_char(U'k')) {
    m.navigate(-1);
  } else {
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
    if (ev.button == MouseButton::Left && cmd && cmd->command.id == "files.contextMenuItem") {
      (void)ui::files_view::command(app.files, cmd->command.id, cmd->command.args, ui::Side::Sidebar);
    } else {
      app.files.close_tree_context_menu();
    }
    return Routed::Consumed;
  }
  if (ev.button != MouseButton::Right || app.files.tree_delete_pending) return Routed::Pass;
  if (cmd && cmd->command.id == "files.treeRow") {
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
