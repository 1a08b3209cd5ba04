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
// whole area, then "files.placeIntoRow" {"row": n} per row, and restarts the hover timer of
// place mode whenever the designated folder changes.
#pragma once

#include <string>

#include "app/app.h"
#include "tui/buffer.h"
#include "tui/rect.h"
#include "tui/terminal.h"

namespace quor::ui::place_panel {

// The banner's text: the placing line, or while the copy runs the copying line with its
// progress once it has run for a moment.
std::string banner_text(const App& app);

void render(tui::Frame& frame, App& app, tui::Rect area);

// The status line in place mode (badge and hint); false when place mode is off.
bool status_line(tui::Buffer& buf, const App& app, tui::Rect row);

}  // namespace quor::ui::place_panel
