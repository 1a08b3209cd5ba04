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
// Immediate mode: each frame builds only the visible rows from GitGraphState; a row is one
// click region "git.selectCommit" with the commit's id (Shift+click: extend the range to it),
// never wider than the list.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app/app.h"
#include "tui/rect.h"
#include "tui/terminal.h"
#include "tui/text.h"
#include "ui/commands.h"

namespace quor::ui::git_graph_panel {

// The labels of one commit as drawn in the list and in the detail's "Refs:" row: each label
// (" HEAD ", " main ", " origin/main ", " tag: v1 ") in its colours, bold, followed by a space.
std::vector<tui::Span> ref_label_spans(const std::vector<RefLabel>& labels);

// The spans of list row `index` for a list `width` columns wide, with the ages computed at
// `now` (seconds since the epoch), hovered or not. Pure: no drawing.
std::vector<tui::Span> build_row(const App& app, std::size_t index, std::uint16_t width, bool hovered,
                                 std::int64_t now);

// Draws the visible rows (scrolling to the selection when it changed since the last draw) and
// registers their click regions.
void render(tui::Frame& frame, App& app, tui::Rect area);

// "git.selectCommit", "git.graph.focusCommit" and "git.graph.extendToCommit", each with the
// text argument "oid".
std::span<const CommandEntry> commands();

}  // namespace quor::ui::git_graph_panel
