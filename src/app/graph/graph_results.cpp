// The Graph tab on the UI thread's side of the workers: installing the commit list (keeping
// the selection and the range by commit id), the detail answers, the reload period and the
// retries of failed requests, and the activity text.
#include <algorithm>
#include <utility>

#include "app/base/activity.h"
#include "app/base/settle.h"
#include "app/graph/graph_tab.h"
#include "app/graph/graph_text.h"
#include "core/i18n.h"
#include "core/memory.h"
#include "core/prefs.h"

namespace quor {

namespace {

using namespace std::chrono_literals;

constexpr auto kReloadPeriod = 5s;
// How long a failed detail or file-diff request waits before the tick asks again.
constexpr auto kErrorRetry = 2s;
// A reload that replaced this many rows gives their memory back.
constexpr std::size_t kReleaseAfterRows = 20'000;

// What the user is looking at in the list: the selected commit when it is on screen, else the
// commit at the top of the window; and the line it is on.
struct ViewAnchor {
  std::string oid;
  std::size_t line = 0;
};
std::optional<ViewAnchor> view_anchor(const GitGraphState& g) {
  const ListView& list = g.view.list;
  if (g.rows.empty()) return std::nullopt;
  // Not drawn yet: the window's height is unknown, and the selection is what is looked at.
  const std::size_t height = list.height == 0 ? g.rows.size() : list.height;
  if (g.selected >= list.scroll && g.selected < list.scroll + height && g.selected < g.rows.size())
    return ViewAnchor{g.rows[g.selected].commit.id, g.selected - list.scroll};
  if (list.scroll < g.rows.size()) return ViewAnchor{g.rows[list.scroll].commit.id, 0};
  return std::nullopt;
}

}  // namespace

void GraphTab::install_graph(result::GraphLoaded&& r) {
  GitGraphState& g = git_graph;
  CommitDetailState& d = commit_detail;

  const std::optional<std::string> old_selected = g.selected_oid;
  const bool had_rows = !g.rows.empty();
  const std::size_t old_row = g.selected;
  std::optional<std::string> anchor_oid;
  if (g.anchor && *g.anchor < g.rows.size()) anchor_oid = g.rows[*g.anchor].commit.id;
  const bool changed = !g.head_known || g.head_oid != r.head_oid || g.ref_fingerprint != r.ref_fingerprint;
  // The quick first screen as it was first drawn, the selection and the window still at the
  // top: the exact order keeps the top in place rather than chasing the commit that was there.
  const bool untouched_first_screen = g.provisional && old_row == 0 && g.view.list.scroll == 0;
  const std::optional<ViewAnchor> looked_at = view_anchor(g);
  // The last draw showed the selection where it is (no move waits to be followed).
  const bool followed = g.view.scroll_follow == old_row;

  g.head_oid = std::move(r.head_oid);
  g.ref_fingerprint = r.ref_fingerprint;
  g.head_known = true;
  if (r.unchanged) return;  // the walk would have given the rows already shown
  std::vector<GraphRow> old_rows = std::exchange(g.rows, std::move(r.rows));
  g.lane_index.reset();
  g.refs = std::move(r.refs);
  g.lanes = std::move(r.lanes);
  g.complete = r.complete;
  g.provisional = r.provisional;
  if (g.complete) g.load_all = false;

  bool kept = false;
  if (old_selected && !untouched_first_screen)
    if (auto row = g.find_row_by_oid(*old_selected)) {
      g.selected = *row;
      kept = true;
    }
  if (g.selected >= g.rows.size()) g.selected = g.rows.empty() ? 0 : g.rows.size() - 1;
  if (g.rows.empty()) g.selected_oid.reset();
  else g.selected_oid = g.rows[g.selected].commit.id;
  // The rows reload reads reach the selected commit wherever it went (graph_protocol.h): one
  // not found is gone from the history, and the selection stays on its row number.
  if (had_rows && old_selected && !kept && !untouched_first_screen && !g.rows.empty())
    ctx_->toast(std::string(i18n::t(graph_text::kSelectionGone)), Toast::Kind::Info);
  // What the user was looking at keeps its line on the screen when its row moved (commits
  // came on top, or the exact order replaced the quick one): the window moves with it.
  if (had_rows && !g.rows.empty()) {
    ListView& list = g.view.list;
    if (untouched_first_screen) {
      list.scroll = 0;
    } else if (looked_at) {
      if (auto row = g.find_row_by_oid(looked_at->oid))
        list.scroll = moved_by(*row, -static_cast<std::ptrdiff_t>(looked_at->line));
    }
    if (followed) g.view.scroll_follow = g.selected;
  }
  // Tens of thousands of rows freed on this thread: their pages go back to the system, so a
  // reload of a long history does not leave the memory of two.
  if (old_rows.size() >= kReleaseAfterRows) {
    old_rows = {};
    memory::release_free_memory();
  }

  g.anchor.reset();
  if (anchor_oid) g.anchor = g.find_row_by_oid(*anchor_oid);
  try_jump();

  if (!g.anchor) {
    d.range.reset();
    // Nothing is asked again for the commit already shown or already on its way.
    const bool same = g.selected_oid && g.selected_oid == old_selected;
    const bool held = d.detail && g.selected_oid && d.detail->info.id == *g.selected_oid;
    const bool asked =
        commit_detail_slot.in_flight && g.selected_oid && d.requested == commit_request_key(*g.selected_oid);
    if (!(same && (held || asked))) load_commit_detail();
    return;
  }
  if (!changed) return;
  if (*g.anchor == g.selected) {
    d.range.reset();
    load_commit_detail();
  } else {
    d.detail.reset();
    load_commit_range_detail();
  }
}

// An answer about the newest detail request failed: shown with what it was about, and asked
// again after a pause.
void GraphTab::detail_failed(std::string message) {
  CommitDetailState& d = commit_detail;
  d.error = std::move(message);
  d.error_for = d.requested;
  detail_retry_at = ctx_->now() + kErrorRetry;
}

void GraphTab::file_diff_answer(Generation generation, std::optional<std::string>& error,
                                std::optional<CommitFileDiff>& diff) {
  RequestSlot& slot = commit_file_diff_slot;
  if (!slot.accepts(generation)) return;
  if (error) {
    slot.settle_error(*error);
    commit_detail.file_error = std::move(error);
    file_diff_retry_at = ctx_->now() + kErrorRetry;
    return;
  }
  slot.settle_ok();
  commit_detail.file_error.reset();
  commit_detail.file_diff = std::move(diff);
}

std::optional<std::size_t> GitGraphState::find_row_by_oid(std::string_view oid) const {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].commit.id == oid) return i;
  return std::nullopt;
}

void GraphTab::apply(result::GraphLoaded&& r) {
  if (!settle(graph_slot, r)) return;
  const bool provisional = r.provisional && !r.unchanged;
  install_graph(std::move(r));
  // The exact order after the quick first screen, asked for after the detail request the
  // installation may have sent, so that it waits behind it in the worker's queue.
  if (provisional) send_graph_load(true);
}

void GraphTab::apply(result::CommitDetailLoaded&& r) {
  CommitDetailState& d = commit_detail;
  if (!commit_detail_slot.accepts(r.generation)) return;
  if (!settle(commit_detail_slot, r)) {
    detail_failed(*r.error);
    // The detail shown belongs to another commit: showing it beside the error would say
    // that it is this one's.
    if (d.detail && d.requested != commit_request_key(d.detail->info.id)) d.detail.reset();
    return;
  }
  d.error.reset();
  d.detail = std::move(r.detail);
}

void GraphTab::apply(result::RangeFilesLoaded&& r) {
  CommitDetailState& d = commit_detail;
  if (!commit_detail_slot.accepts(r.generation)) return;
  if (!settle(commit_detail_slot, r)) {
    detail_failed(*r.error);
    return;
  }
  d.error.reset();
  if (!d.range) return;
  d.range->files = std::move(r.files);
  d.range_files_loaded = true;
}

void GraphTab::apply(result::CommitFileDiffLoaded&& r) { file_diff_answer(r.generation, r.error, r.diff); }
void GraphTab::apply(result::RangeFileDiffLoaded&& r) { file_diff_answer(r.generation, r.error, r.diff); }

void GraphTab::init() {
  graph_due = ctx_->now() + std::chrono::milliseconds(1200);
  CommitDetailState& d = commit_detail;
  d.side_by_side = prefs::get("commit.diff_layout") == "side_by_side";
  d.full_file = prefs::get("commit.diff_mode") == "full_file";
  d.files_tree = prefs::get_bool("commit.files_tree_mode");
}

void GraphTab::tick(Instant t, bool watcher_healthy) {
  GraphState& g = *this;
  if (ctx_->has_repo()) {
    // A failed or empty load waits for the period like any other: a repository that cannot
    // be read is not walked sixty times a second. Entering the tab or a change the watcher saw
    // in HEAD, the references or the shallow boundary (stale without an error) asks at once.
    // While the watcher sees those changes there is no periodic check: an idle tab asks nothing.
    const bool wanted = g.graph_slot.stale && !g.graph_slot.error;
    const bool periodic = (!watcher_healthy || g.graph_slot.error) && t >= g.graph_due;
    // One request for the list at a time: a reload waits for the page on its way.
    if (!g.graph_slot.in_flight && !g.page_slot.in_flight && (wanted || periodic)) {
      refresh_graph();
      g.graph_due = t + kReloadPeriod;
    }
    load_more_if_wanted(t);
  } else if (g.graph_slot.idle_and_stale()) {
    refresh_graph();
    g.graph_due = t + kReloadPeriod;
    g.graph_slot.stale = false;
  }

  RequestSlot& detail = g.commit_detail_slot;
  if (detail.idle_and_stale() && (!detail.error || t >= g.detail_retry_at)) {
    // A range is asked again as a range, not as the commit at its moving end.
    if (g.git_graph.range_active()) load_commit_range_detail();
    else load_commit_detail();
  }
  RequestSlot& file = g.commit_file_diff_slot;
  if (file.idle_and_stale() && (!file.error || t >= g.file_diff_retry_at)) {
    if (g.commit_detail.file_requested) load_commit_file_diff(*g.commit_detail.file_requested);
    else file.stale = false;
  }
}

void GraphTab::on_enter() { graph_slot.stale = true; }

std::optional<std::string> GraphTab::activity() const {
  const GraphState& g = *this;
  if (auto d = describe_slot(g.graph_slot, "graph")) return d;
  if (auto d = describe_slot(g.commit_detail_slot, "commit")) return d;
  return describe_slot(g.commit_file_diff_slot, "commit diff");
}

}  // namespace quor
