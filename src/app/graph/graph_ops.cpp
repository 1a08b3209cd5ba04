// The Graph tab's operations: loading the commit list, the selection and the range, and the
// requests for the detail of a commit, of a range and of one of their files.
#include <algorithm>
#include <limits>

#include "app/graph/graph_tab.h"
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

// A new detail target: an error about another target no longer applies.
void aim_detail(CommitDetailState& d, const std::string& key) {
  if (d.error_for != key) d.error.reset();
  d.requested = key;
}

}  // namespace

// The file diff belongs to the commit or range it was asked for: a request for another one
// drops it and retires its slot, so a late answer cannot show it under the new one.
void GraphTab::drop_file_diff() {
  commit_detail.file_diff.reset();
  commit_detail.file_requested.reset();
  commit_detail.file_error.reset();
  retire(commit_file_diff_slot, *file_diff_latest);
}

void GraphTab::refresh_graph() {
  GitGraphState& g = git_graph;
  if (!ctx_->has_repo()) {
    g.rows.clear();
    g.lane_index.reset();
    g.refs.clear();
    g.head_oid.reset();
    g.head_known = false;
    g.anchor.reset();
    g.selected = 0;
    g.selected_oid.reset();
    g.lanes = {};
    g.complete = false;
    g.provisional = false;
    g.load_all = false;
    g.jump.reset();
    return;
  }
  send_graph_load(false);
}

git::HistoryOptions GraphTab::history_options() const { return git::HistoryOptions{ctx_->history_cache()}; }

// A load of as many rows as are shown (at least a page). `walk`: even if HEAD and the
// references are as last seen (the exact order after a quick first screen).
void GraphTab::send_graph_load(bool walk) {
  GitGraphState& g = git_graph;
  // A page on its way continues rows this load replaces.
  if (page_slot.in_flight) page_slot.advance();
  page_slot.settle_ok();
  const Generation gen = graph_slot.issue();
  std::optional<task::KnownGraph> known;
  if (g.head_known && !walk) known = task::KnownGraph{g.head_oid, g.ref_fingerprint};
  // The rows reach the selected commit wherever the history put it, unless it is only the
  // default first row of the quick first screen (the exact order shows its own first row).
  const bool chosen = !g.rows.empty() && !(g.provisional && g.selected == 0 && g.view.list.scroll == 0);
  tx_->send(task::LoadGraph{ctx_->root().string(), gen, std::max(kCommitLimit, g.rows.size()), std::move(known),
                            history_options(), g.rows.empty(), chosen ? g.selected_oid : std::nullopt});
}

void GraphTab::reload_graph() {
  git_graph.head_oid.reset();
  git_graph.head_known = false;
  refresh_graph();
}

void GraphTab::move_graph_selection(std::int32_t delta) {
  GitGraphState& g = git_graph;
  if (g.rows.empty()) return;
  g.anchor.reset();
  const std::size_t to = clamped_row(g.selected, delta, g.rows.size());
  if (to == g.selected && !commit_detail.range) return;
  if (to != g.selected) {
    select_row(g, to);
    commit_detail.view.scroll = 0;
  }
  commit_detail.range.reset();
  load_commit_detail();
}

void GraphTab::extend_graph_selection(std::int32_t delta) {
  GitGraphState& g = git_graph;
  if (g.rows.empty()) return;
  if (!g.anchor) g.anchor = g.selected;
  const std::size_t to = clamped_row(g.selected, delta, g.rows.size());
  if (to == g.selected) return;
  select_row(g, to);
  commit_detail.view.scroll = 0;
  if (g.selected == *g.anchor) {
    commit_detail.range.reset();
    load_commit_detail();
  } else {
    commit_detail.detail.reset();
    load_commit_range_detail();
  }
}

void GraphTab::clear_graph_range() {
  GitGraphState& g = git_graph;
  const bool was = g.anchor.has_value();
  g.anchor.reset();
  if (!was) return;
  commit_detail.view.scroll = 0;
  commit_detail.range.reset();
  load_commit_detail();
}

void GraphTab::toggle_graph_visual_mode() {
  GitGraphState& g = git_graph;
  if (g.anchor) clear_graph_range();
  else if (!g.rows.empty()) g.anchor = g.selected;
}

void GraphTab::select_graph_commit(const std::string& oid) {
  GitGraphState& g = git_graph;
  if (oid.empty()) return;
  const auto row = g.find_row_by_oid(oid);
  if (!row) return;
  if (g.anchor) {
    const auto delta = static_cast<std::int64_t>(*row) - static_cast<std::int64_t>(g.selected);
    extend_graph_selection(static_cast<std::int32_t>(std::clamp<std::int64_t>(
        delta, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
    return;
  }
  select_row(g, *row);
  commit_detail.range.reset();
  commit_detail.view.scroll = 0;
  load_commit_detail();
}

void GraphTab::focus_graph_commit(const std::string& oid) {
  GitGraphState& g = git_graph;
  const auto row = g.find_row_by_oid(oid);
  if (!row) return;
  select_row(g, *row);
  g.anchor.reset();
  commit_detail.range.reset();
  commit_detail.view.scroll = 0;
  load_commit_detail();
}

void GraphTab::extend_graph_to_commit(const std::string& oid) {
  GitGraphState& g = git_graph;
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

void GraphTab::load_commit_detail() {
  CommitDetailState& d = commit_detail;
  drop_file_diff();
  d.view.reset_hscroll();
  if (!git_graph.selected_oid) {
    d.detail.reset();
    d.error.reset();
    d.requested.clear();
    retire(commit_detail_slot, *detail_latest);
    return;
  }
  if (!ctx_->has_repo()) {
    d.detail.reset();
    return;
  }
  const std::string& oid = *git_graph.selected_oid;
  aim_detail(d, commit_request_key(oid));
  const Generation gen = issue(commit_detail_slot, *detail_latest);
  tx_->send(task::LoadCommitDetail{ctx_->root().string(), oid, gen, detail_latest});
}

void GraphTab::load_commit_range_detail() {
  CommitDetailState& d = commit_detail;
  const GitGraphState& gg = git_graph;
  drop_file_diff();
  d.view.reset_hscroll();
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
  if (!ctx_->has_repo()) return;
  aim_detail(d, range_request_key(d.range->oldest_oid, d.range->newest_oid));
  const Generation gen = issue(commit_detail_slot, *detail_latest);
  tx_->send(task::LoadRangeFiles{ctx_->root().string(), d.range->oldest_oid, d.range->newest_oid, gen, detail_latest});
}

void GraphTab::load_commit_file_diff(const std::string& path) {
  CommitDetailState& d = commit_detail;
  if (!ctx_->has_repo()) {
    d.file_diff.reset();
    return;
  }
  if (!d.file_diff || d.file_diff->path != path) d.view.reset_hscroll();
  if (d.file_requested != path) d.file_error.reset();
  const std::uint32_t context = d.full_file ? git::kFullFileContext : git::kCompactContext;
  const GitGraphState& gg = git_graph;
  const std::string root = ctx_->root().string();
  if (!gg.range_active()) {
    if (!gg.selected_oid) {
      drop_file_diff();
      return;
    }
    d.file_requested = path;
    const Generation gen = issue(commit_file_diff_slot, *file_diff_latest);
    tx_->send(task::LoadCommitFileDiff{root, *gg.selected_oid, path, gen, context, ctx_->dark(), file_diff_latest});
    return;
  }
  if (!d.range) {
    drop_file_diff();
    return;
  }
  d.file_requested = path;
  const Generation gen = issue(commit_file_diff_slot, *file_diff_latest);
  tx_->send(task::LoadRangeFileDiff{root, d.range->oldest_oid, d.range->newest_oid, path, gen, context, ctx_->dark(),
                                    file_diff_latest});
}

void GraphTab::select_commit_file(const std::string& oid, const std::string& path) {
  if (path.empty()) return;
  GitGraphState& g = git_graph;
  if (!g.range_active()) {
    if (oid.empty()) return;
    if (g.selected_oid != oid) {
      // Only a commit of the list can be selected: the selection always names a row.
      const auto row = g.find_row_by_oid(oid);
      if (!row) return;
      select_row(g, *row);
      g.anchor.reset();
      commit_detail.range.reset();
      load_commit_detail();
    }
  }
  load_commit_file_diff(path);
}

void GraphTab::toggle_commit_diff_mode() {
  CommitDetailState& d = commit_detail;
  d.full_file = !d.full_file;
  prefs::set("commit.diff_mode", d.full_file ? "full_file" : "compact");
  if (d.file_diff) load_commit_file_diff(d.file_diff->path);
  else if (d.file_requested) load_commit_file_diff(*d.file_requested);
}

void GraphTab::toggle_commit_diff_layout() {
  CommitDetailState& d = commit_detail;
  d.side_by_side = !d.side_by_side;
  prefs::set("commit.diff_layout", d.side_by_side ? "side_by_side" : "unified");
}

void GraphTab::toggle_commit_files_view() {
  CommitDetailState& d = commit_detail;
  d.files_tree = !d.files_tree;
  prefs::set("commit.files_tree_mode", d.files_tree ? "true" : "false");
}

void GraphTab::toggle_commit_dir(const std::string& path) {
  auto& dirs = commit_detail.collapsed_dirs;
  if (!dirs.erase(path)) dirs.insert(path);
}

}  // namespace quor
