// The Graph tab's sidebar: the commit list, one line per commit.
//
//   ▌●  a1b2c3d Ada Lovelace   3d  HEAD  main  Merge the parser work
//    ●╮ 9f8e7d6 Charles Babba… 1mo  tag: v1.0  Release
//    │● 5a4b3c2 Ada Lovelace   2mo Parser: accept octal
//
// Left to right: the range marker (on the anchor row of a range of more than one commit),
// the lanes (one column each, coloured by position, the node bold on HEAD's commit), the
// short id, the author and the age (only from 60 columns), the reference labels and the
// summary. The selected row and the rows of a range take the selection background, the row
// under the pointer the hover background (labels keep their own).
//
// The lanes never take the text's room: beyond a third of the list's width they are folded.
// The lanes shown are a window the user scrolls sideways (← / →, Shift+wheel), which follows
// the selected commit's node when the selection moves; a marker column on each folded side
// says that the row has lines there ("‹" / "›"), or its node ("«" / "»"):
//
//   ‹│●│││││› a1b2c3d …        lanes 40..46 of 212 shown
//   ‹│││●│││  9f8e7d6 …
//   « │││││›  5a4b3c2 …        this commit's node is in a lane left of the window
//
// Immediate mode: each frame builds only the visible rows from the tab's state, scrolled by the
// shared list view; a row is one click region "git.selectCommit" with the commit's id
// (Shift+click: "git.graph.extendToCommit", the range extended to it), never wider than the
// list. The rows are a pure function of the state: a test draws them without an App.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app/base/theme.h"
#include "app/graph/graph_tab.h"
#include "app/graph/graph_text.h"
#include "tui/rect.h"
#include "tui/style.h"
#include "tui/text.h"
#include "ui/base/panel.h"

namespace quor::ui::git_graph_panel {

// The colours of a reference label, all bold: HEAD on cyan, a branch on green, a tag on yellow,
// each in the theme's badge text colour; a remote branch white on dark grey. The detail's "Refs:"
// row uses them too.
tui::Style label_style(graph_text::LabelKind kind, const Theme& th);

// The lanes a list `width` columns wide shows, for rows at most `widest` lanes wide, scrolled
// to `lane_scroll`: [first, first + count), with a marker column before them when lanes are
// folded on the left and after them when any is folded on the right.
struct LaneWindow {
  std::size_t first = 0;
  std::size_t count = 0;
  bool folded = false;  // the rows are wider than the lanes' share: markers are drawn
};
// The most columns the lanes (and their markers) take in a list `width` columns wide.
std::size_t lane_budget(std::uint16_t width);
LaneWindow lane_window(std::size_t widest, std::uint16_t width, std::size_t lane_scroll);

// The spans of list row `index` for a list `width` columns wide, with the ages computed at
// `now` (seconds since the epoch), hovered or not; the selection in the colour that says
// whether the list has the keyboard focus. Pure: no drawing.
std::vector<tui::Span> build_row(const GraphState& graph, const Theme& theme, std::size_t index, std::uint16_t width,
                                 bool hovered, std::int64_t now, bool focused = true);

// Draws the visible rows (scrolling to the selection when it changed since the last draw) and
// registers their click regions. `view` is the list's (its clamped scroll, page height and the
// selection it followed are stored back).
void render(const Canvas& canvas, const GraphState& graph, CommitListView& view, const PanelLook& look, tui::Rect area);

}  // namespace quor::ui::git_graph_panel
