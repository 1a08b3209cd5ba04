// The Search tab's row of the tab table, and the two search palettes drawn over everything.
//
//   ┌ 🔎 Search · / to search ┐ src/a.cpp
//   │> static int             │ ─────────────────────────────
//   │─────────────────────────│    11 int y;
//   │ src/a.cpp:12  │ static… │    12 static int x = 0;      <- the selected hit's line,
//   │ src/b.cpp:3   │ static… │    13 …                         centred and marked
//   │        1 / 2            │
//   └─────────────────────────┘
//
// The sidebar is the global search's body (global_search_panel.h) in a bordered block; the
// main panel is the file preview, sent to the selected hit. Keys depend on the focus: with
// the main panel they scroll the preview, with the sidebar they move through the hits, and
// with the query input focused they edit the query.
#pragma once

#include "app/app.h"
#include "term/event.h"
#include "tui/terminal.h"
#include "ui/base/actions.h"
#include "ui/base/panel.h"
#include "ui/commands.h"

namespace quor::ui::search_tab_view {

void render(tui::Frame& frame, App& app, const BodyAreas& areas);
// The sidebar: the query and the hits in a bordered block, active while the input is focused.
void render_sidebar(tui::Frame& frame, App& app, tui::Rect area);
bool handle_key(const term::KeyEvent& key, App& app);
void scroll(App& app, Side side, int lines);
void hscroll(App& app, Side side, std::uint16_t column, int columns);
std::span<const CommandEntry> commands();
// The quick-open and global-search palettes, drawn over everything else when open.
void render_overlays(tui::Frame& frame, App& app);

}  // namespace quor::ui::search_tab_view
