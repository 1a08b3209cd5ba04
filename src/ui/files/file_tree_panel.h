// The Files tab's sidebar: a toolbar line, then the tree's rows, one line each.
//
//   + New File  📁 New Folder  ↻  ⊟ │   toolbar: full labels when all four buttons fit
//  ▾ src ●                          │   folder: fold mark, name (accent, bold), marker
//    ▸ ui                           │
//      main.cpp M                   │   file: two spaces where a folder has its mark
//  README.md                        │
//
// Immediate mode: every frame draws the visible window of the tree's rows through the shared
// list (ui/widgets/list_view.h) and registers the click regions. The view follows the
// selection only when it moved since the last frame (TreeView::last_drawn_selection), so a
// wheel scroll stays where the user left it until the keys move the selection again.
//
// The toolbar uses the short forms (" + ", " 📁 ") whenever the full labels would not leave
// room for all four buttons: a button is never cut, and a narrow sidebar keeps every button
// it can. Buttons that still do not fit are left out from the right.
//
// Its click regions name rows of the Files tab's action table (ui/files/files_view.h):
// "files.treeRow" with {"row": n}, "files.treeBackground", "files.newFile", "files.newFolder",
// "files.refreshTree", "files.collapseAll".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/base/theme.h"
#include "app/files/files_tab.h"
#include "files/file_tree.h"
#include "tui/rect.h"
#include "tui/text.h"
#include "ui/base/panel.h"

namespace quor::ui::file_tree_panel {

enum class Button : std::uint8_t { NewFile, NewFolder, Refresh, CollapseAll };

// One toolbar button as drawn: its text and where it starts (columns from the inner left).
struct PlacedButton {
  Button button;
  std::string text;
  std::uint16_t x = 0;
  std::uint16_t width = 0;
};

// The buttons that fit in `width` columns, left to right, one space apart.
std::vector<PlacedButton> toolbar_layout(std::uint16_t width);

// The spans of one row within `width` columns: indentation (two columns a level), fold mark,
// name and marker, each on `bg` when given. Padding to the width is left to the drawing.
std::vector<tui::Span> row_spans(const files::TreeEntry& entry, const Theme& theme, std::optional<tui::Color> bg,
                                 std::size_t width);

// The colour of a status marker: A, U and ? green, D red, M yellow, others (R, ●) muted.
tui::Color marker_colour(const Theme& theme, char32_t marker);

// Draws the panel into `area` (a right border, the toolbar, the rows) and registers its click
// regions; stores the list's clamped scroll and the selection it showed in `view`.
void render(const Canvas& canvas, const FilesState& files, TreeView& view, const PanelLook& look, tui::Rect area);

}  // namespace quor::ui::file_tree_panel
