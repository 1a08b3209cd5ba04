// The Search tab on the drawing side, and the two search palettes drawn over every tab.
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
// main panel is the file preview, sent to the selected hit. One action table holds the tab's
// keys and click commands: with the main panel focused the keys scroll the preview, with the
// sidebar they move through the hits, and with the query input focused the line input edits
// the query and only Enter, Esc and the selection keys are the table's.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "app/files/files_tab.h"
#include "app/search/global_search.h"
#include "app/search/quick_open.h"
#include "core/i18n.h"
#include "core/value.h"
#include "term/event.h"
#include "tui/terminal.h"
#include "ui/base/actions.h"
#include "ui/base/panel.h"

namespace quor::ui::search_view {

// The tab's label, and the sidebar's title while its list has the focus.
inline constexpr i18n::Text kTabLabel{" ⌕ Search ", " ⌕ 搜索 "};

// What the tab's actions work on: the global search, and the preview its main panel shows
// (the Files tab's, scrolled here by the keys and the wheel).
struct SearchTab {
  GlobalSearch& search;
  PreviewState& preview;
};

// `hit`: the search hit the preview marks, if any.
void render(tui::Frame& frame, SearchTab tab, const SearchPreviewTarget* hit, const ViewContext& vc,
            const BodyAreas& areas);
Ran key(SearchTab tab, const term::KeyEvent& key, Side side);
Ran command(SearchTab tab, std::string_view id, const Value& args, Side side);
std::span<const ActionInfo> actions();
// The status line's hints of the focused panel (add_hints).
void hints(SearchTab tab, Side side, std::vector<Hint>& out);
// The wheel over one of the panels: the hit selection moves (sidebar) or the preview scrolls.
void scroll(SearchTab tab, Side side, int lines);
void hscroll(SearchTab tab, Side side, std::uint16_t column, int columns);

// The quick-open and global-search palettes, drawn over everything else when open.
void render_overlays(tui::Frame& frame, QuickOpen& quick_open, GlobalSearch& search, const ViewContext& vc);

}  // namespace quor::ui::search_view
