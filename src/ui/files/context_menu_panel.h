// The tree's right-click menu, drawn over everything at the cell that was clicked and moved
// in so that it stays whole on the screen.
//
//   ┌──────────────┐
//   │  New File    │   keyboard position (or the line under the pointer): bold on the
//   │  New Folder  │   selected-row background
//   │  Rename      │
//   │  Delete      │   every item line registers "files.contextMenuItem" {"item": id}; a
//   │  Reveal in … │   screen-wide region under them closes the menu
//   └──────────────┘
#pragma once

#include <span>
#include <string_view>

#include "app/app.h"
#include "tui/rect.h"
#include "tui/terminal.h"
#include "ui/commands.h"

namespace quor::ui::context_menu_panel {

std::string_view label(ContextMenuItem item);

// The menu's rectangle on a screen: widest label + 6 columns, items + 2 lines, each capped
// to the screen, moved left and up from the click as far as needed to fit.
tui::Rect menu_rect(const ContextMenuState& menu, tui::Rect screen);

// Draws the open menu and registers its regions; nothing when it is closed.
void render(tui::Frame& frame, App& app);

// The click commands "files.contextMenuItem" ({"item": id}) and "files.closeContextMenu".
void run_item(App& app, const Value& args);
void close_menu(App& app, const Value& args);

}  // namespace quor::ui::context_menu_panel
