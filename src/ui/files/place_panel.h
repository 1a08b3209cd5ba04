// The tree panel in place mode: the rows become drop targets under a banner that names what
// is being placed.
//
//   ╔══════════════════════════╗
//   ║ 📋 Placing a.txt +2 more ║   banner (accent background); " ⋯ Copying… 12 files · 3.1 MiB "
//   ║▾ docs                    ║   <- the folder under the pointer and everything inside it,
//   ║    guide.md              ║      on the accent background
//   ║▸ src                     ║   folders bold in the accent colour, files muted
//   ║  README.md               ║
//   ╚══════════════════════════╝
//
// A folder row designates itself, a file below the top its parent folder; a top-level file,
// the banner or empty space designate the root (every row then gets the selected background
// and the border takes that colour). The panel registers "files.placeIntoRoot" over its
// whole area, then "files.placeIntoRow" {"row": n} per row, and says what the pointer
// designates (the tab's drawing hands it to place mode's hover timer).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "app/base/clock.h"
#include "app/base/theme.h"
#include "app/files/files_tab.h"
#include "tui/buffer.h"
#include "tui/rect.h"
#include "ui/base/panel.h"

namespace quor::ui::place_panel {

// The banner's text: the placing line, or while the copy runs the copying line with its
// progress once it has run for a moment (`now`).
std::string banner_text(const FilesState& files, Instant now);

// What the pointer designates: nothing when it is outside the panel; inside, a folder row, or
// the root (target empty).
struct Pointer {
  bool inside = false;
  std::optional<std::size_t> target;
};

// Draws the panel (rows scrolled by `view`) and registers its regions; returns what the pointer
// designates as drawn.
Pointer render(const Canvas& canvas, const FilesState& files, TreeView& view, const PanelLook& look, tui::Rect area,
               Instant now);

// The status line in place mode (badge and hint); false when place mode is off.
bool status_line(tui::Buffer& buf, const FilesState& files, const Theme& theme, tui::Rect row);

}  // namespace quor::ui::place_panel
