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

#include <string_view>

#include "app/files/files_tab.h"
#include "tui/rect.h"
#include "ui/base/panel.h"

namespace quor::ui::context_menu_panel {

std::string_view label(ContextMenuItem item);

// The menu's rectangle on a screen: widest label + 6 columns, items + 2 lines, each capped
// to the screen, moved left and up from the click as far as needed to fit.
tui::Rect menu_rect(const ContextMenuState& menu, tui::Rect screen);

// Draws the open menu over `screen` and registers its regions; nothing when it is closed.
// The regions name rows of the Files tab's action table: "files.contextMenuItem" ({"item":
// id}) on each item, "files.closeContextMenu" everywhere else.
void render(const Canvas& canvas, const ContextMenuState& menu, const PanelLook& look, tui::Rect screen);

}  // namespace quor::ui::context_menu_panel
