// The Graph tab's row of the tab table: the commit list and the commit detail, the tab's
// keys, the wheel over either panel, the click commands of both panels, and the RANGE badge
// on the status line while a commit range is being selected.
#pragma once

#include "app/app.h"
#include "term/event.h"
#include "tui/terminal.h"
#include "ui/base/actions.h"
#include "ui/base/panel.h"
#include "ui/commands.h"

namespace quor::ui::graph_tab_view {

void render(tui::Frame& frame, App& app, const BodyAreas& areas);
bool handle_key(const term::KeyEvent& key, App& app);
void scroll(App& app, Side side, int lines);
void hscroll(App& app, Side side, std::uint16_t column, int columns);
std::span<const CommandEntry> commands();
// Draws the feature's mode on the status line (row: the whole line); false when it has none.
bool status_line(tui::Buffer& buf, const App& app, tui::Rect row);

}  // namespace quor::ui::graph_tab_view
