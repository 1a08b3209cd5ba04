/*
 * Connects the Graph tab's keys, wheel and status line to the App's state. Each key handler checks
 * app.focus_main: with the detail focused it changes the commit detail's vertical or sideways
 * offsets, otherwise it moves or extends the list's selection through the App. render draws the
 * list into a bordered sidebar and then the detail into the main area. The wheel handlers choose
 * the panel by Side, and commands gathers both panels' click commands once.
 */
#include "ui/graph/graph_tab_view.h"

#include <limits>
#include <vector>

#include "app/app.h"
#include "core/i18n.h"
#include "tui/buffer.h"
#include "ui/widgets/body.h"
#include "ui/graph/commit_detail_panel.h"
#include "ui/graph/git_graph_panel.h"
#include "ui/widgets/tab_keys.h"

namespace quor::ui::graph_tab_view {

namespace {

using keymap::Binding;
using term::KeyCode;
using term::KeyEvent;

// Up, Down and the page keys: with the list focused, the selection moves, or the range grows
// when Shift is held or visual mode is on; with the detail focused, the detail scrolls.
void step(App& app, int rows, int detail_lines, bool shift) {
  // With the detail focused only the detail scrolls, and the list's selection is left alone.
  if (app.focus_main) {
    CommitDetailState& d = app.graph.commit_detail;
    d.scroll = moved_by(d.scroll, detail_lines);
    return;
  }
  // A set anchor means visual mode is on, so plain moves grow the range as well.
  if (shift || app.graph.git_graph.anchor) app.extend_graph_selection(rows);
  else app.move_graph_selection(rows);
}

void up(App& app, const KeyEvent&) { step(app, -1, -1, false); }
void down(App& app, const KeyEvent&) { step(app, 1, 1, false); }
// Up steps by -1 and any other key code by +1, for the list and the detail alike.
void shift_extend(App& app, const KeyEvent& k) { step(app, k.code == KeyCode::Up ? -1 : 1, k.code == KeyCode::Up ? -1 : 1, true); }
// Page keys move the list by 10 rows but the detail by 20 lines.
void page_up(App& app, const KeyEvent&) { step(app, -10, -20, false); }
void page_down(App& app, const KeyEvent&) { step(app, 10, 20, false); }
void visual(App& app, const KeyEvent&) {
  // Visual mode and its exit act on the list only, so they do nothing while the detail has the
  // focus.
  if (!app.focus_main) app.toggle_graph_visual_mode();
}
void exit_visual(App& app, const KeyEvent&) {
  if (!app.focus_main) app.clear_graph_range();
}
void refresh(App& app, const KeyEvent&) { app.reload_graph(); }
void toggle_mode(App& app, const KeyEvent&) { app.toggle_commit_diff_mode(); }
void toggle_layout(App& app, const KeyEvent&) { app.toggle_commit_diff_layout(); }
void toggle_tree(App& app, const KeyEvent&) { app.toggle_commit_files_view(); }

// Sideways keys move the detail when it has the focus: the whole list in the unified layout,
// both halves side by side (a key has no pointer to choose a half by).
void shift_columns(App& app, std::ptrdiff_t columns) {
  CommitDetailState& d = app.graph.commit_detail;
  // Side by side, both halves' offsets move by the same number of columns.
  if (d.side_by_side) {
    d.sbs_left_hscroll = moved_by(d.sbs_left_hscroll, columns);
    d.sbs_right_hscroll = moved_by(d.sbs_right_hscroll, columns);
  } else {
    d.unified_hscroll = moved_by(d.unified_hscroll, columns);
  }
}
void sideways(App& app, const KeyEvent& k) {
  // Only with the detail focused; these keys do nothing while the list has the focus.
  if (app.focus_main) shift_columns(app, sideways_columns(k));
}
void line_ends(App& app, const KeyEvent& k) {
  if (!app.focus_main) return;
  CommitDetailState& d = app.graph.commit_detail;
  if (k.code == KeyCode::Home) d.reset_hscroll();
  else shift_columns(app, std::numeric_limits<std::ptrdiff_t>::max());
}

// handle_key passes each key to run_tab_key with this table, and each binding maps to one handler.
constexpr TabKey kKeys[] = {
    {Binding::Up, up},
    {Binding::Down, down},
    {Binding::ShiftExtend, shift_extend},
    {Binding::PageUp, page_up},
    {Binding::PageDown, page_down},
    {Binding::VisualMode, visual},
    {Binding::ExitVisual, exit_visual},
    {Binding::Refresh, refresh},
    {Binding::ToggleMode, toggle_mode},
    {Binding::ToggleLayout, toggle_layout},
    {Binding::ToggleTree, toggle_tree},
    {Binding::HScroll, sideways},
    {Binding::HScrollFast, sideways},
    {Binding::LineEnds, line_ends},
};

}  // namespace

void render(tui::Frame& frame, App& app, const BodyAreas& areas) {
  // The list is drawn inside the border that bordered_sidebar draws, and the detail after it in
  // the main area.
  git_graph_panel::render(frame, app, bordered_sidebar(frame.buffer(), app.theme, areas.sidebar));
  commit_detail_panel::render(frame, app, areas.main);
}

bool handle_key(const KeyEvent& key, App& app) { return run_tab_key(kKeys, key, app); }

void scroll(App& app, Side side, int lines) {
  if (side == Side::Main) {
    CommitDetailState& d = app.graph.commit_detail;
    d.scroll = moved_by(d.scroll, lines);
  } else {
    // The wheel moves the window alone; the selection stays where it is.
    GitGraphState& g = app.graph.git_graph;
    g.scroll = moved_by(g.scroll, lines);
  }
}

void hscroll(App& app, Side side, std::uint16_t column, int columns) {
  if (side != Side::Main) return;
  CommitDetailState& d = app.graph.commit_detail;
  if (!d.side_by_side) {
    d.unified_hscroll = moved_by(d.unified_hscroll, columns);
    return;
  }
  // The half under the pointer, split as the panel draws it.
  const tui::Rect area = commit_detail_panel::text_area(app.layout.main);
  // Same split as the panel. Example: width 81 starting at x 40 gives half = 40, so columns 40..79
  // scroll the left half and column 80 onward scroll the right half.
  const std::size_t half = area.width > 0 ? (area.width - 1u) / 2 : 0;
  if (column < area.x + half) d.sbs_left_hscroll = moved_by(d.sbs_left_hscroll, columns);
  else d.sbs_right_hscroll = moved_by(d.sbs_right_hscroll, columns);
}

std::span<const CommandEntry> commands() {
  // Built on the first call and kept; the list's commands come before the detail's.
  static const std::vector<CommandEntry> all = [] {
    std::vector<CommandEntry> v;
    for (const CommandEntry& e : git_graph_panel::commands()) v.push_back(e);
    for (const CommandEntry& e : commit_detail_panel::commands()) v.push_back(e);
    return v;
  }();
  return all;
}

bool status_line(tui::Buffer& buf, const App& app, tui::Rect row) {
  const GitGraphState& g = app.graph.git_graph;
  // Only on the Graph tab and while an anchor is set; otherwise nothing is drawn and the result is
  // false.
  if (app.active_tab != Tab::Graph || !g.anchor) return false;
  const Theme& th = app.theme;
  // Both ends count: anchor 5 and selection 2 make 4 commits.
  const std::size_t n = (*g.anchor > g.selected ? *g.anchor - g.selected : g.selected - *g.anchor) + 1;
  std::uint16_t x = row.x;
  auto put = [&](std::string_view text, tui::Style s) {
    // Each piece is clipped to the row and x moves to where it ended; once x reaches the right
    // edge, later pieces are dropped.
    if (x < row.right()) x = buf.set_stringn(x, row.y, text, row.right() - x, s);
  };
  put(" RANGE " + std::to_string(n) + " ", tui::fg(th[0]).bg_(th[17]).bold());
  put(" ", {});
  put(i18n::t(i18n::Msg::range_banner_hint), tui::fg(th[17]));
  return true;
}

}  // namespace quor::ui::graph_tab_view
