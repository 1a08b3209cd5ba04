// The Files tab's row of the tab table.
#pragma once

#include "app/app.h"
#include "term/event.h"
#include "tui/terminal.h"
#include "ui/base/actions.h"
#include "ui/base/panel.h"
#include "ui/commands.h"

namespace quor::ui::files_tab_view {

void render(tui::Frame& frame, App& app, const BodyAreas& areas);
bool handle_key(const term::KeyEvent& key, App& app);
void scroll(App& app, Side side, int lines);
void hscroll(App& app, Side side, std::uint16_t column, int columns);
std::span<const CommandEntry> commands();
// Draws the feature's mode on the status line (row: the whole line); false when it has none.
bool status_line(tui::Buffer& buf, const App& app, tui::Rect row);

}  // namespace quor::ui::files_tab_view
