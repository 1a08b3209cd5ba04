// The Files tab on the drawing side: the tree (or, in place mode, the drop targets) and the
// preview, the tab's action table (every key for the focused panel, every click command of
// the tree, its toolbar, its context menu and place mode, and the delete prompt's answers,
// with the help rows they are listed under), the wheel over either panel, and the tab's modes
// on the status line (place mode, a pending delete).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "app/base/clock.h"
#include "app/base/theme.h"
#include "app/files/files_tab.h"
#include "core/value.h"
#include "term/event.h"
#include "tui/buffer.h"
#include "tui/rect.h"
#include "tui/terminal.h"
#include "ui/base/actions.h"
#include "ui/base/panel.h"

namespace quor::ui::files_view {

// Draws both panels. In place mode the tree's pointer feeds place mode's hover timer.
void render(tui::Frame& frame, FilesTab& files, const ViewContext& vc, const BodyAreas& areas);
// The right-click menu over the whole screen (the chrome draws it last, over the palettes).
void render_context_menu(tui::Frame& frame, const FilesState& files, const ViewContext& vc);
Ran key(FilesTab& files, const term::KeyEvent& key, Side side);
Ran command(FilesTab& files, std::string_view id, const Value& args, Side side);
// While a delete prompt waits: its answers alone (y, n, c, Esc); other keys mean nothing.
Ran prompt_key(FilesTab& files, const term::KeyEvent& key);
std::span<const ActionInfo> actions();
// The status line's hints of the focused panel (add_hints).
void hints(const FilesTab& files, Side side, std::vector<Hint>& out);
// The wheel over one of the panels: `lines` down (negative: up).
void scroll(FilesTab& files, Side side, int lines);
// Sideways over the preview.
void hscroll(FilesTab& files, Side side, int columns);
// Place mode's badge, or the delete prompt while the tab is shown (row: the whole status
// line); false otherwise.
bool status_line(tui::Buffer& buf, const FilesState& files, const Theme& theme, tui::Rect row, bool tab_shown);

}  // namespace quor::ui::files_view
