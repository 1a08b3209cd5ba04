// The Search tab's row of the tab table.
#pragma once

#include "ui/tabs.h"

namespace quor::ui::search_tab_view {

void render(tui::Frame& frame, App& app, const BodyAreas& areas);
bool handle_key(const term::KeyEvent& key, App& app);
void scroll(App& app, Side side, int lines);
void hscroll(App& app, Side side, std::uint16_t column, int columns);
std::span<const CommandEntry> commands();
// The quick-open and global-search palettes, drawn over everything else when open.
void render_overlays(tui::Frame& frame, App& app);

}  // namespace quor::ui::search_tab_view
