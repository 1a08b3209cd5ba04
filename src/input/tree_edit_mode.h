// The modal layers of the file operations: the inline editor (every key edits the name, a
// button press cancels it), the tree's context menu (right-click opens it on the Files tab;
// while open it takes every key and press) and the delete confirmation (y, n, c, Esc; every
// other key is ignored). modes.cpp lists them in routing order.
#pragma once

#include "input/modes.h"

namespace quor::input::tree_edit_mode {

bool editor_active(const App& app);
Routed editor_key(const term::KeyEvent& key, App& app);
Routed editor_mouse(const term::MouseEvent& ev, App& app);

// Active on the Files tab: the right-click that opens the menu is met here too.
bool menu_layer_active(const App& app);
Routed menu_key(const term::KeyEvent& key, App& app);
Routed menu_mouse(const term::MouseEvent& ev, App& app);

bool confirm_active(const App& app);
Routed confirm_mouse(const term::MouseEvent& ev, App& app);

// Select mode was just turned on: a pending prompt and the menu go, so nothing waits for a
// "y" that the status line no longer shows.
void on_select_mode(App& app);

}  // namespace quor::input::tree_edit_mode

namespace quor::input {
// The answer to a pending Trash or delete prompt (the Files tab's prompt rows): y or Y
// confirms (only once the prompt has been seen, see app/base/confirm.h), n, N, c or Esc
// cancels, anything else is ignored.
Routed handle_key_tree_delete_confirm(const term::KeyEvent& key, App& app);
}  // namespace quor::input
