// The whole-history search palette of the Graph tab: the query, the hits as they arrive and
// the count, drawn over the tab like quick open; its keys and mouse as the palettes' modal
// layer hands them over.
//
//   ┌ History search ─────────────────────────────┐
//   │ > parser                                    │
//   │ ─────────────────────────────────────────── │
//   │  a1b2c3d  Parser: accept octal   Ada Love…  │   click: select; click on the selected
//   │  9f8e7d6  Merge the parser work  Ada Love…  │   hit or double click: jump to it
//   │                          searching… · 1 / 2 │
//   └─────────────────────────────────────────────┘
//
// Typing searches after a short pause (a new query retires the search before it); Enter jumps
// to the selected hit in the commit list, loading the pages up to it; Esc closes and stops
// the search.
#pragma once

#include <cstdint>
#include <vector>

#include "app/base/hit_test.h"
#include "app/base/mouse.h"
#include "app/base/theme.h"
#include "app/graph/graph_tab.h"
#include "term/event.h"
#include "tui/rect.h"
#include "tui/terminal.h"
#include "tui/text.h"
#include "ui/widgets/palette.h"

namespace quor::ui::history_search_panel {

// One hit's line, `width` columns: the short id, the summary, the author.
std::vector<tui::Span> row_spans(const git::HistoryHit& hit, std::size_t width, bool selected, const Theme& theme);

void render(tui::Frame& frame, HitTestRegistry& hits, HistorySearchState& s, const Theme& theme, tui::Rect screen);
palette::KeyOutcome key(GraphTab& g, const term::KeyEvent& key);
void mouse(GraphTab& g, const term::MouseEvent& ev, const HitTestRegistry& hits, MouseMemory& memory);
// Pasted text goes into the query as if typed.
void paste(GraphTab& g, std::string_view text);

}  // namespace quor::ui::history_search_panel
