// The Graph tab's drawing and its action table: the commit list and the detail, every key and
// click command of the tab, the wheel over either panel, the RANGE badge.
#include "ui/graph/graph_view.h"

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "app/base/view_state.h"
#include "core/i18n.h"
#include "ui/graph/commit_detail_panel.h"
#include "ui/graph/git_graph_panel.h"
#include "ui/graph/graph_texts.h"
#include "ui/graph/history_search_panel.h"
#include "ui/widgets/body.h"
#include "ui/widgets/tab_keys.h"

namespace quor::ui::graph_view {

namespace {

using keymap::Binding;
using term::KeyCode;
namespace k = keymap::keys;

// -- what the rows read --

std::optional<std::string> oid_of(const Value& args) { return args.get_string("oid"); }
// The step of a key that goes both ways (Up / Down, PageUp / PageDown).
int toward(const Invocation& how, int n) {
  if (!how.key) return 0;
  return how.key->code == KeyCode::Up || how.key->code == KeyCode::PageUp ? -n : n;
}

// -- guards --

const i18n::Text* not_visual(const GraphTab& g) { return g.git_graph.anchor ? nullptr : &kUnavailable; }

// -- the commit list --

// A move, or an extension of the range while visual mode is on.
void step(GraphTab& g, std::int32_t rows) {
  if (g.git_graph.anchor) g.extend_graph_selection(rows);
  else g.move_graph_selection(rows);
}
void up(GraphTab& g, const Invocation&) { step(g, -1); }
void down(GraphTab& g, const Invocation&) { step(g, 1); }
void page_up(GraphTab& g, const Invocation&) { step(g, -10); }
void page_down(GraphTab& g, const Invocation&) { step(g, 10); }
void extend_by_key(GraphTab& g, const Invocation& how) { g.extend_graph_selection(toward(how, 1)); }
void extend_by_page(GraphTab& g, const Invocation& how) { g.extend_graph_selection(toward(how, 10)); }
void visual(GraphTab& g, const Invocation&) { g.toggle_graph_visual_mode(); }
void exit_visual(GraphTab& g, const Invocation&) { g.clear_graph_range(); }
void refresh(GraphTab& g, const Invocation&) { g.reload_graph(); }
// Home / g: the newest commit; End / G: the last loaded one (which asks for the next page).
void list_ends(GraphTab& g, const Invocation& how) {
  if (!how.key) return;
  const bool first = how.key->code == KeyCode::Home || (how.key->code == KeyCode::Char && how.key->ch == U'g');
  if (first) g.select_first_row();
  else g.select_last_row();
}
void load_all(GraphTab& g, const Invocation&) { g.load_all_history(); }
// ← / →: the lanes shown, when they are wider than their share of the list.
void scroll_lanes(GraphTab& g, int lanes) {
  std::size_t& first = g.git_graph.view.lane_scroll;
  first = moved_by(first, lanes);
}
void lanes_sideways(GraphTab& g, const Invocation& how) {
  if (how.key) scroll_lanes(g, sideways_columns(*how.key));
}
void history_search(GraphTab& g, const Invocation&) { g.open_history_search(); }

// A click on a row selects its commit (extends the range in visual mode); with Shift, the range
// is extended to it; a range's commit in the detail is selected alone.
void select_commit(GraphTab& g, const Invocation& how) {
  if (auto oid = oid_of(how.args)) g.select_graph_commit(*oid);
}
void extend_to_commit(GraphTab& g, const Invocation& how) {
  if (auto oid = oid_of(how.args)) g.extend_graph_to_commit(*oid);
}
void focus_commit(GraphTab& g, const Invocation& how) {
  if (auto oid = oid_of(how.args)) g.focus_graph_commit(*oid);
}

// -- the detail --

void scroll_detail(GraphTab& g, int lines) {
  CommitDetailView& v = g.commit_detail.view;
  v.scroll = moved_by(v.scroll, lines);
}
void detail_up(GraphTab& g, const Invocation&) { scroll_detail(g, -1); }
void detail_down(GraphTab& g, const Invocation&) { scroll_detail(g, 1); }
void detail_page_up(GraphTab& g, const Invocation&) { scroll_detail(g, -20); }
void detail_page_down(GraphTab& g, const Invocation&) { scroll_detail(g, 20); }
void detail_by_key(GraphTab& g, const Invocation& how) { scroll_detail(g, toward(how, 1)); }

// Sideways keys move the whole list in the unified layout, both halves side by side (a key has
// no pointer to choose a half by).
void shift_columns(GraphTab& g, std::ptrdiff_t columns) {
  CommitDetailView& v = g.commit_detail.view;
  if (g.commit_detail.side_by_side) {
    v.sbs_left_hscroll = moved_by(v.sbs_left_hscroll, columns);
    v.sbs_right_hscroll = moved_by(v.sbs_right_hscroll, columns);
  } else {
    v.unified_hscroll = moved_by(v.unified_hscroll, columns);
  }
}
void detail_sideways(GraphTab& g, const Invocation& how) {
  if (how.key) shift_columns(g, sideways_columns(*how.key));
}
void detail_line_ends(GraphTab& g, const Invocation& how) {
  if (!how.key) return;
  if (how.key->code == KeyCode::Home) g.commit_detail.view.reset_hscroll();
  else shift_columns(g, std::numeric_limits<std::ptrdiff_t>::max());
}

void toggle_mode(GraphTab& g, const Invocation&) { g.toggle_commit_diff_mode(); }
void toggle_layout(GraphTab& g, const Invocation&) { g.toggle_commit_diff_layout(); }
void toggle_files_view(GraphTab& g, const Invocation&) { g.toggle_commit_files_view(); }
void select_file(GraphTab& g, const Invocation& how) {
  const auto path = how.args.get_string("path");
  if (!path || path->empty()) return;
  g.select_commit_file(oid_of(how.args).value_or(""), *path);
}
void toggle_dir(GraphTab& g, const Invocation& how) {
  if (auto path = how.args.get_string("path")) g.toggle_commit_dir(*path);
}

constexpr Where kSide = Where::Sidebar;
constexpr Where kMain = Where::Main;
constexpr Where kBoth = Where::Both;

constexpr Action<GraphTab> kActions[] = {
    // The list. In visual mode the arrow and page keys grow the range (the rows before the
    // plain moves answer them then); k, j, Ctrl+P and Ctrl+N do too, through the moves.
    {"git.graph.rangeBy1", Binding::RangeBy1, k::kRange1, kSide, not_visual, extend_by_key},
    {"git.graph.rangeBy10", Binding::RangeBy10, k::kRange10, kSide, not_visual, extend_by_page},
    {"git.graph.up", Binding::Up, k::kUp, kSide, nullptr, up},
    {"git.graph.down", Binding::Down, k::kDown, kSide, nullptr, down},
    {"git.graph.pageUp", Binding::PageUp, k::kPageUp, kSide, nullptr, page_up},
    {"git.graph.pageDown", Binding::PageDown, k::kPageDown, kSide, nullptr, page_down},
    {"git.graph.extend", Binding::ShiftExtend, k::kShiftExtend, kSide, nullptr, extend_by_key},
    {"git.graph.visualMode", Binding::VisualMode, k::kVisual, kSide, nullptr, visual, nullptr,
     &graph_view_text::kHintRange},
    {"git.graph.exitVisual", Binding::ExitVisual, k::kEsc, kSide, nullptr, exit_visual},
    {"git.graph.listEnds", Binding::ListEnds, k::kListEnds, kSide, nullptr, list_ends},
    {"git.graph.scrollLanes", Binding::HScroll, k::kHScroll, kSide, nullptr, lanes_sideways},
    {"git.graph.scrollLanesFast", Binding::HScrollFast, k::kHScrollFast, kSide, nullptr, lanes_sideways},
    // The detail.
    {"git.graph.detail.up", Binding::Up, k::kUp, kMain, nullptr, detail_up},
    {"git.graph.detail.down", Binding::Down, k::kDown, kMain, nullptr, detail_down},
    {"git.graph.detail.pageUp", Binding::PageUp, k::kPageUp, kMain, nullptr, detail_page_up},
    {"git.graph.detail.pageDown", Binding::PageDown, k::kPageDown, kMain, nullptr, detail_page_down},
    {"git.graph.detail.shiftScroll", Binding::None, k::kShiftExtend, kMain, nullptr, detail_by_key},
    {"git.graph.detail.scrollSideways", Binding::HScroll, k::kHScroll, kMain, nullptr, detail_sideways},
    {"git.graph.detail.scrollSidewaysFast", Binding::HScrollFast, k::kHScrollFast, kMain, nullptr, detail_sideways},
    {"git.graph.detail.lineEnds", Binding::LineEnds, k::kLineEnds, kMain, nullptr, detail_line_ends},
    // Either panel.
    {"git.graph.refresh", Binding::Refresh, k::kRefresh, kBoth, nullptr, refresh, nullptr,
     &graph_view_text::kHintRefresh},
    {"git.graph.loadAll", Binding::LoadAll, k::kLoadAll, kBoth, nullptr, load_all, nullptr,
     &graph_view_text::kHintLoadAll},
    {"git.graph.historySearch", Binding::HistorySearch, k::kHistorySearch, kBoth, nullptr, history_search, nullptr,
     &graph_view_text::kHintSearch},
    {"git.graph.toggleMode", Binding::ToggleMode, k::kMode, kBoth, nullptr, toggle_mode},
    {"git.graph.toggleLayout", Binding::ToggleLayout, k::kLayout, kBoth, nullptr, toggle_layout},
    // t and a click on the files' heading.
    {"git.toggleCommitFilesView", Binding::ToggleTree, k::kTree, kBoth, nullptr, toggle_files_view},
    // Clicks: a row of the list (Shift held: the range extended to it), a range's commit, a file,
    // a folder of the file tree.
    {"git.selectCommit", Binding::VisualClick, {}, kBoth, nullptr, select_commit},
    {"git.graph.extendToCommit", Binding::ShiftClick, {}, kBoth, nullptr, extend_to_commit},
    {"git.graph.focusCommit", Binding::None, {}, kBoth, nullptr, focus_commit},
    {"git.selectCommitFile", Binding::None, {}, kBoth, nullptr, select_file},
    {"git.toggleCommitDir", Binding::None, {}, kBoth, nullptr, toggle_dir},
};

auto warn_of(GraphTab& g) {
  return [&g](const i18n::Text& why) { g.ctx().toast(std::string(i18n::t(why)), Toast::Kind::Warning); };
}

constexpr i18n::Text kLoadingMore{" loading more commits… ", " 正在载入更多提交… "};
constexpr i18n::Text kLoaded{" loaded", " 已载入"};

// While a page is on its way (or "load all" goes on): what is happening and how many commits
// are loaded so far.
bool loading_line(tui::Buffer& buf, const GraphState& graph, const Theme& th, tui::Rect row) {
  const GitGraphState& g = graph.git_graph;
  if (!graph.page_slot.in_flight && !(g.load_all && !g.complete)) return false;
  std::uint16_t x = row.x;
  auto put = [&](std::string_view text, tui::Style s) {
    if (x < row.right()) x = buf.set_stringn(x, row.y, text, row.right() - x, s);
  };
  put(i18n::t(kLoadingMore), tui::fg(th.on_accent).bg_(th.accent).bold());
  put(" " + std::to_string(g.rows.size()), tui::fg(th.accent));
  put(i18n::t(kLoaded), tui::fg(th.accent));
  return true;
}

}  // namespace

void render_overlay(tui::Frame& frame, GraphTab& graph, const ViewContext& vc) {
  if (graph.history_search.open)
    history_search_panel::render(frame, vc.hits, graph.history_search, vc.theme, frame.area());
}

void render(tui::Frame& frame, GraphTab& graph, const ViewContext& vc, const BodyAreas& areas) {
  const Canvas canvas{frame.buffer(), vc.hits};
  const tui::Rect list = bordered_sidebar(frame.buffer(), vc.theme, areas.sidebar);
  git_graph_panel::render(canvas, graph, graph.git_graph.view, vc.sidebar(), list);
  commit_detail_panel::render(canvas, graph, graph.commit_detail.view, vc.main(), areas.main);
}

Ran key(GraphTab& graph, const term::KeyEvent& key, Side side) {
  return run_key<GraphTab>(kActions, graph, key, side, warn_of(graph));
}

Ran command(GraphTab& graph, std::string_view id, const Value& args, Side side) {
  return run_command<GraphTab>(kActions, graph, id, args, side, warn_of(graph));
}

std::span<const ActionInfo> actions() {
  static const std::vector<ActionInfo> kInfo = describe<GraphTab>(kActions);
  return kInfo;
}

void hints(const GraphTab& graph, Side side, std::vector<Hint>& out) {
  add_hints<GraphTab>(out, kActions, graph, side);
}

void scroll(GraphTab& graph, Side side, int lines) {
  if (side == Side::Main) {
    scroll_detail(graph, lines);
    return;
  }
  ListView& list = graph.git_graph.view.list;
  list.scroll = moved_by(list.scroll, lines);
}

void hscroll(GraphTab& graph, Side side, std::uint16_t column, int columns, tui::Rect main_panel) {
  if (side != Side::Main) {
    scroll_lanes(graph, columns);
    return;
  }
  CommitDetailView& v = graph.commit_detail.view;
  if (!graph.commit_detail.side_by_side) {
    v.unified_hscroll = moved_by(v.unified_hscroll, columns);
    return;
  }
  // The half under the pointer, split as the panel draws it.
  const tui::Rect area = commit_detail_panel::text_area(main_panel);
  const std::size_t half = area.width > 0 ? (area.width - 1u) / 2 : 0;
  if (column < area.x + half) v.sbs_left_hscroll = moved_by(v.sbs_left_hscroll, columns);
  else v.sbs_right_hscroll = moved_by(v.sbs_right_hscroll, columns);
}

bool status_line(tui::Buffer& buf, const GraphState& graph, const Theme& th, tui::Rect row) {
  const GitGraphState& g = graph.git_graph;
  if (!g.anchor) return loading_line(buf, graph, th, row);
  const std::size_t n = (*g.anchor > g.selected ? *g.anchor - g.selected : g.selected - *g.anchor) + 1;
  std::uint16_t x = row.x;
  auto put = [&](std::string_view text, tui::Style s) {
    if (x < row.right()) x = buf.set_stringn(x, row.y, text, row.right() - x, s);
  };
  put(" RANGE " + std::to_string(n) + " ", tui::fg(th.on_accent).bg_(th.accent).bold());
  put(" ", {});
  put(i18n::t(i18n::Msg::range_banner_hint), tui::fg(th.accent));
  return true;
}

}  // namespace quor::ui::graph_view
