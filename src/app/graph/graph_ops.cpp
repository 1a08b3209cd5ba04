// The Graph tab's operations on App: loading the commit list, the selection and the range,
// and the requests for the detail of a commit, of a range and of one of their files.
#include <algorithm>
#include <limits>

#include "app/app.h"
#include "core/prefs.h"
#include "git/diff.h"

namespace quor {

namespace {

constexpr std::size_t kCommitLimit = 500;

// Issues a request through `slot`, telling the worker which request is now the newest.
Generation issue(RequestSlot& slot, std::atomic<Generation>& latest) {
  const Generation g = slot.issue();
  latest.store(g, std::memory_order_relaxed);
  return g;
}

// A slot whose request is no longer wanted: its answer, when it comes, is dropped (and the
// worker skips it if it has not started), and nothing is awaited or out of date any more.
void retire(RequestSlot& slot, std::atomic<Generation>& latest) {
  if (slot.in_flight) {
    slot.advance();
    latest.store(slot.generation, std::memory_order_relaxed);
  }
  slot.settle_ok();
  slot.stale = false;
}

// The row `delta` away from `from`, clamped to the list (which is not empty).
std::size_t clamped_row(std::size_t from, std::int32_t delta, std::size_t rows) {
  const auto last = static_cast<std::int64_t>(rows - 1);
  const std::int64_t to = static_cast<std::int64_t>(from) + delta;
  return static_cast<std::size_t>(std::clamp<std::int64_t>(to, 0, last));
}

void select_row(GitGraphState& g, std::size_t row) {
  g.selected = row;
  g.selected_oid = g.rows[row].commit.id;
}

// The file diff belongs to the commit or range it was asked for: a request for another one
// drops it and retires its slot, so a late answer cannot show it under the new one.
void drop_file_diff(GraphTab& g) {
  g.commit_detail.file_diff.reset();
  g.commit_detail.file_requested.reset();
  g.commit_detail.file_error.reset();
  retire(g.commit_file_diff_slot, *g.file_diff_latest);
}

// A new detail target: an error about another target no longer applies.
void aim_detail(CommitDetailState& d, const std::string& key) {
  if (d.error_for != key) d.error.reset();
  d.requested = key;
}

}  // namespace

void App::refresh_graph() {
  GitGraphState& g = graph.git_graph;
  if (!has_repo()) {
    g.rows.clear();
    g.refs.clear();
    g.head_oid.reset();
    g.head_known = false;
    g.anchor.reset();
    g.selected = 0;
    g.selected_oid.reset();
    return;
  }
  const Generation gen = graph.graph_slot.issue();
  std::optional<task::KnownGraph> known;
  if (g.head_known) known = task::KnownGraph{g.head_oid, g.ref_fingerprint};
  tasks.graph_tx.send(task::LoadGraph{root().string(), gen, kCommitLimit, std::move(known)});
}

void App::reload_graph() {
  graph.git_graph.head_oid.reset();
  graph.git_graph.head_known = false;
  refresh_graph();
}

void App::move_graph_selection(std::int32_t delta) {
  GitGraphState& g = graph.git_graph;
  if (g.rows.empty()) return;
  g.anchor.reset();
  const std::size_t to = clamped_row(g.selected, delta, g.rows.size());
  if (to == g.selected && !graph.commit_detail.range) return;
  if (to != g.selected) {
    select_row(g, to);
    graph.commit_detail.scroll = 0;
  }
  graph.commit_detail.range.reset();
  load_commit_detail();
}

void App::extend_graph_selection(std::int32_t delta) {
  GitGraphState& g = graph.git_graph;
  if (g.rows.empty()) return;
  if (!g.anchor) g.anchor = g.selected;
  const std::size_t to = clamped_row(g.selected, delta, g.rows.size());
  if (to == g.selected) return;
  select_row(g, to);
  graph.commit_detail.scroll = 0;
  if (g.selected == *g.anchor) {
    graph.commit_detail.range.reset();
    load_commit_detail();
  } else {
    graph.commit_detail.detail.reset();
    load_commit_range_detail();
  }
}

void App::clear_graph_range() {
  GitGraphState& g = graph.git_graph;
  const bool was = g.anchor.has_value();
  g.anchor.reset();
  if (!was) return;
  graph.commit_detail.scroll = 0;
  graph.commit_detail.range.reset();
  load_commit_detail();
}

void App::toggle_graph_visual_mode() {
  GitGraphState& g = graph.git_graph;
  if (g.anchor) clear_graph_range();
  else if (!g.rows.empty()) g.anchor = g.selected;
}

void App::select_graph_commit(const std::string& oid) {
  GitGraphState& g = graph.git_graph;
  if (oid.empty()) return;
  const auto row = g.find_row_by_oid(oid);
  if (!row) return;
  if (g.anchor) {
    const auto delta = static_cast<std::int64_t>(*row) - static_cast<std::int64_t>(g.selected);
    extend_graph_selection(static_cast<std::int32_t>(
        std::clamp<std::int64_t>(delta, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max())));
    return;
  }
  select_row(g, *row);
  graph.commit_detail.range.reset();
  graph.commit_detail.scroll = 0;
  load_commit_detail();
}

void App::focus_graph_commit(const std::string& oid) {
  GitGraphState& g = graph.git_graph;
  const auto row = g.find_row_by_oid(oid);
  if (!row) return;
  select_row(g, *row);
  g.anchor.reset();
  graph.commit_detail.range.reset();
  graph.commit_detail.scroll = 0;
  load_commit_detail();
}

void App::extend_graph_to_commit(const std::string& oid) {
  GitGraphState& g = graph.git_graph;
  const auto row = g.find_row_by_oid(oid);
  if (!row) return;
  const auto delta = static_cast<std::int64_t>(*row) - static_cast<std::int64_t>(g.selected);
  if (delta == 0) {
    // A click on the selected row itself still starts visual mode there.
    if (!g.anchor) g.anchor = g.selected;
    return;
  }
  extend_graph_selection(static_cast<std::int32_t>(delta));
}

void App::load_commit_detail() {
  GraphTab& g = graph;
  CommitDetailState& d = g.commit_detail;
  drop_file_diff(g);
  d.reset_hscroll();
  if (!g.git_graph.selected_oid) {
    d.detail.reset();
    d.error.reset();
    d.requested.clear();
    retire(g.commit_detail_slot, *g.detail_latest);
    return;
  }
  if (!has_repo()) {
    d.detail.reset();
    return;
  }
  const std::string& oid = *g.git_graph.selected_oid;
  aim_detail(d, commit_request_key(oid));
  const Generation gen = issue(g.commit_detail_slot, *g.detail_latest);
  tasks.graph_tx.send(task::LoadCommitDetail{root().string(), oid, gen, g.detail_latest});
}

void App::load_commit_range_detail() {
  GraphTab& g = graph;
  CommitDetailState& d = g.commit_detail;
  const GitGraphState& gg = g.git_graph;
  drop_file_diff(g);
  d.reset_hscroll();
  if (!gg.range_active()) {
    d.range.reset();
    return;
  }
  const std::size_t lo = std::min(*gg.anchor, gg.selected), hi = std::max(*gg.anchor, gg.selected);
  if (hi >= gg.rows.size()) {
    d.range.reset();
    return;
  }
  RangeDetail range;
  range.oldest_oid = gg.rows[hi].commit.id;
  range.newest_oid = gg.rows[lo].commit.id;
  range.commits.reserve(hi - lo + 1);
  for (std::size_t i = lo; i <= hi; ++i) range.commits.push_back(gg.rows[i].commit);
  d.range = std::move(range);
  d.range_files_loaded = false;
  if (!has_repo()) return;
  aim_detail(d, range_request_key(d.range->oldest_oid, d.range->newest_oid));
  const Generation gen = issue(g.commit_detail_slot, *g.detail_latest);
  tasks.graph_tx.send(
      task::LoadRangeFiles{root().string(), d.range->oldest_oid, d.range->newest_oid, gen, g.detail_latest});
}

void App::load_commit_file_diff(const std::string& path) {
  GraphTab& g = graph;
  CommitDetailState& d = g.commit_detail;
  if (!has_repo()) {
    d.file_diff.reset();
    return;
  }
  if (!d.file_diff || d.file_diff->path != path) d.reset_hscroll();
  if (d.file_requested != path) d.file_error.reset();
  const std::uint32_t context = d.full_file ? git::kFullFileContext : git::kCompactContext;
  const GitGraphState& gg = g.git_graph;
  if (!gg.range_active()) {
    if (!gg.selected_oid) {
      drop_file_diff(g);
      return;
    }
    d.file_requested = path;
    const Generation gen = issue(g.commit_file_diff_slot, *g.file_diff_latest);
    tasks.graph_tx.send(task::LoadCommitFileDiff{root().string(), *gg.selected_oid, path, gen, context, theme.is_dark,
                                                 g.file_diff_latest});
    return;
  }
  if (!d.range) {
    drop_file_diff(g);
    return;
  }
  d.file_requested = path;
  const Generation gen = issue(g.commit_file_diff_slot, *g.file_diff_latest);
  tasks.graph_tx.send(task::LoadRangeFileDiff{root().string(), d.range->oldest_oid, d.range->newest_oid, path, gen,
                                              context, theme.is_dark, g.file_diff_latest});
}

void App::select_commit_file(const std::string& oid, const std::string& path) {
  if (path.empty()) return;
  GitGraphState& g = graph.git_graph;
  if (!g.range_active()) {
    if (oid.empty()) return;
    if (g.selected_oid != oid) {
      // Only a commit of the list can be selected: the selection always names a row.
      const auto row = g.find_row_by_oid(oid);
      if (!row) return;
      select_row(g, *row);
      g.anchor.reset();
      graph.commit_detail.range.reset();
      load_commit_detail();
    }
  }
  load_commit_file_diff(path);
}

void App::toggle_commit_diff_mode() {
  CommitDetailState& d = graph.commit_detail;
  d.full_file = !d.full_file;
  prefs::set("commit.diff_mode", d.full_file ? "full_file" : "compact");
  if (d.file_diff) load_commit_file_diff(d.file_diff->path);
  else if (d.file_requested) load_commit_file_diff(*d.file_requested);
}

void App::toggle_commit_diff_layout() {
  CommitDetailState& d = graph.commit_detail;
  d.side_by_side = !d.side_by_side;
  prefs::set("commit.diff_layout", d.side_by_side ? "side_by_side" : "unified");
}

void App::toggle_commit_files_view() {
  CommitDetailState& d = graph.commit_detail;
  d.files_tree = !d.files_tree;
  prefs::set("commit.files_tree_mode", d.files_tree ? "true" : "false");
}

}  // namespace quor
