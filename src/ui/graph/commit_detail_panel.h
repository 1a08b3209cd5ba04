// The Graph tab's main panel: the detail of the selected commit or range, its changed files
// (list or tree), and the diff of one of them, as one scrolling list of rows.
//
//   commit 3f2a9c0e…                                  (a range: "Range · 3 commits" and its
//   Author: Ada <ada@example.com>                      commits, each a click back to it)
//   Date:   2024-01-01 00:00:00 UTC
//   Refs:    HEAD   main
//
//       Parse octal literals
//
//   Changed files (2)  [list]  t toggle
//     M src/lexer.c                                   <- click: its diff below
//     A tests/octal.c
//
//   src/lexer.c                    [unified][compact]  m/f toggle
//   ─────────────────────────────────────────────────
//                  @@ -10,3 +10,4 @@
//       10     10    int base = 10;
//                 11 + if (s[0] == '0') base = 8;
//
// What the rows hold is planned by app/graph/commit_detail_rows.h from the tab's state, the
// same rows the in-view find searches; this panel gives their pieces their colours (by what
// each piece is), draws the visible rows only and registers their clicks. Rows are padded (a
// diff line's background up to the right edge) only when drawn, never in their text.
//
// In the unified layout the whole list scrolls sideways together (`unified_hscroll`): header,
// message and diff lines alike. Side by side, each half of a diff line scrolls on its own
// (`sbs_left_hscroll`, `sbs_right_hscroll`) and the other rows stay put.
#pragma once

#include <vector>

#include "app/graph/commit_detail_rows.h"
#include "app/graph/graph_tab.h"
#include "tui/rect.h"
#include "tui/spans.h"
#include "ui/base/panel.h"

namespace quor::ui::commit_detail_panel {

// The matches of in-view find on one side-by-side row (byte ranges into its text), split into
// those inside the left text and inside the right text, relative to that text. A match
// reaching into a gutter or across the "│" belongs to neither side.
struct SbsRanges {
  std::vector<tui::ByteRange> left, right;
};
SbsRanges split_sbs_matches(const commit_detail::Row& row, const std::vector<tui::ByteRange>& matches);

// Draws the panel into `area`: records the height, clamps the offsets of `view` (storing them
// back), draws the visible rows and registers their click regions.
void render(const Canvas& canvas, const GraphState& graph, CommitDetailView& view, const PanelLook& look,
            tui::Rect area);
// The area the rows are drawn in, inside the panel's margins (the mouse needs the same split).
tui::Rect text_area(tui::Rect panel);

}  // namespace quor::ui::commit_detail_panel
