// The Graph tab on the drawing side: the commit list and the commit detail, the tab's action
// table (every key for the focused panel and every click command of both panels, with the
// help rows they are listed under), the wheel over either panel, and the RANGE badge on the
// status line while a commit range is being selected.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "app/base/theme.h"
#include "app/graph/graph_tab.h"
#include "core/value.h"
#include "term/event.h"
#include "tui/buffer.h"
#include "tui/rect.h"
#include "tui/terminal.h"
#include "ui/base/actions.h"
#include "ui/base/panel.h"

namespace quor::ui::graph_view {

void render(tui::Frame& frame, GraphTab& graph, const ViewContext& vc, const BodyAreas& areas);
// The history search palette, over the whole frame while it is open.
void render_overlay(tui::Frame& frame, GraphTab& graph, const ViewContext& vc);
Ran key(GraphTab& graph, const term::KeyEvent& key, Side side);
Ran command(GraphTab& graph, std::string_view id, const Value& args, Side side);
std::span<const ActionInfo> actions();
// The status line's hints of the focused panel (add_hints).
void hints(const GraphTab& graph, Side side, std::vector<Hint>& out);
// The wheel over one of the panels: `lines` down (negative: up). The list's window moves, the
// selection stays.
void scroll(GraphTab& graph, Side side, int lines);
// Sideways over the detail, whose main panel was drawn in `main_panel`: side by side, the half
// under the pointer's column.
void hscroll(GraphTab& graph, Side side, std::uint16_t column, int columns, tui::Rect main_panel);
// The RANGE badge while visual mode is on, else what is loading while more commits are on
// their way (row: the whole status line); false otherwise.
bool status_line(tui::Buffer& buf, const GraphState& graph, const Theme& theme, tui::Rect row);

}  // namespace quor::ui::graph_view
