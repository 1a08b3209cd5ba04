// The Git tab on the UI thread's side of the workers: installing status and diff results,
// the periodic status refresh and its retry after a failure, the activity text, and the
// outcome of a push.
#include <algorithm>

#include "app/base/activity.h"
#include "app/base/settle.h"
#include "app/git/git_tab.h"
#include "core/i18n.h"
#include "core/prefs.h"

namespace quor {

namespace {

using namespace std::chrono_literals;

constexpr i18n::Text kStageFailed{"Stage failed: ", "暂存失败: "};
constexpr i18n::Text kUnstageFailed{"Unstage failed: ", "取消暂存失败: "};
constexpr i18n::Text kDiscardFailed{"Discard failed: ", "丢弃失败: "};
constexpr i18n::Text kUnreadable{"Not all files could be read: ", "部分文件无法读取: "};

// How long a request that failed waits before the tick asks again.
constexpr auto kErrorRetry = 2s;

bool contains_path(const std::vector<git::FileEntry>& list, const std::string& path) {
  return std::any_of(list.begin(), list.end(), [&](const git::FileEntry& e) { return e.path == path; });
}

}  // namespace

void GitTab::install_status(git::StatusSnapshot snapshot) {
  GitState& g = *this;
  g.staged_files = std::move(snapshot.staged);
  g.unstaged_files = std::move(snapshot.unstaged);
  g.status.ahead_behind = snapshot.ahead_behind;
  g.branch = std::move(snapshot.branch);
  g.rebuild_trees();
  ctx_->host().status_installed();
  // A discard question follows the lists: asked again (its guard restarted) when what it
  // names changed.
  follow_discard_prompt();

  // Paths that could not be read (a folder without permission) are said once, never shown as
  // deletions.
  if (!snapshot.warnings.empty() && snapshot.warnings != g.reported_warnings) {
    std::string text = std::string(i18n::t(kUnreadable)) + snapshot.warnings.front();
    if (snapshot.warnings.size() > 1) text += " (+" + std::to_string(snapshot.warnings.size() - 1) + ")";
    ctx_->toast(std::move(text), Toast::Kind::Warning);
  }
  g.reported_warnings = std::move(snapshot.warnings);

  if (!g.selected_file) return;
  bool was_staged = g.selected_is_staged;
  bool in_staged = contains_path(g.staged_files, *g.selected_file);
  bool in_unstaged = contains_path(g.unstaged_files, *g.selected_file);
  if (in_staged || in_unstaged) {
    // The side the user chose stays while the path is still in that list: a file both
    // staged and modified can be reviewed on either side.
    g.selected_is_staged = was_staged ? in_staged : !in_unstaged;
    if (g.selected_is_staged != was_staged) load_diff();
  } else {
    g.selected_file.reset();
    g.highlighted_diff.reset();
    load_diff();
  }
}

void GitTab::apply(result::StatusLoaded&& r) {
  GitState& g = *this;
  if (r.error) {
    // The paths it was to look at again are lost with it, even when it was superseded (the
    // newer request does not carry them): the next status looks at everything.
    g.status_full = true;
    g.status_slot.stale = true;
  }
  if (settle(g.status_slot, r)) {
    ++(r.incremental ? g.statuses_incremental : g.statuses_full);
    install_status(std::move(r.snapshot));
  } else if (g.status_slot.accepts(r.generation)) {
    g.status_retry_at = ctx_->now() + kErrorRetry;
  }
}

void GitTab::apply(result::IndexChanged&& r) {
  GitState& g = *this;
  if (g.index_changes_pending > 0) --g.index_changes_pending;
  if (r.stale) refuse_stale_discard();
  else if (r.op == IndexOp::DiscardUnstaged || r.op == IndexOp::DiscardStaged) g.status.discard_sent.reset();
  if (!r.error) return;
  const i18n::Text* what = &kStageFailed;
  switch (r.op) {
    case IndexOp::Stage: what = &kStageFailed; break;
    case IndexOp::Unstage: what = &kUnstageFailed; break;
    case IndexOp::DiscardUnstaged:
    case IndexOp::DiscardStaged: what = &kDiscardFailed; break;
  }
  ctx_->toast(std::string(i18n::t(*what)) + *r.error, Toast::Kind::Error);
}

void GitTab::apply(result::DiffLoaded&& r) {
  GitState& g = *this;
  if (settle(g.diff_slot, r)) {
    // The same file and side again (a reload after an edit): the cursor keeps to its lines.
    std::optional<CursorLines> before;
    if (g.diff_shown_for && g.diff_shown_for->first == r.path && g.diff_shown_for->second == r.staged &&
        g.diff_context == r.context_lines && !g.cursor.land_on_hunk)
      before = cursor_lines();
    g.highlighted_diff = std::move(r.diff);
    g.diff_basis = std::move(r.basis);
    g.diff_context = r.context_lines;
    g.diff_shown_for = std::make_pair(std::move(r.path), r.staged);
    place_cursor(before);
  } else if (g.diff_slot.accepts(r.generation)) g.diff_retry_at = ctx_->now() + kErrorRetry;
}

void GitTab::init() {
  diff.side_by_side = prefs::get("diff.layout") == "side_by_side";
  diff.full_file = prefs::get("diff.mode") == "full_file";
  status.tree_mode = prefs::get_bool("status.tree_mode");
  status_due = ctx_->now() + 800ms;
  refresh_status();
}

void GitTab::every_tick(Instant) { poll_push(); }

void GitTab::mark_stale() {
  status_slot.stale = true;
  diff_slot.stale = true;
}

void GitTab::tick(Instant t, bool watcher_healthy) {
  refresh_status_when_due(t, watcher_healthy);
  if (diff_slot.idle_and_stale() && (!diff_slot.error || t >= diff_retry_at)) load_diff();
}

void GitTab::refresh_status_when_due(Instant t, bool watcher_healthy) {
  GitState& g = *this;
  if (ctx_->has_repo()) {
    // After an error the slot is stale, but it is asked again only once the retry time has
    // come: the error stays readable in the status line, and a repository that has gone is
    // not reopened sixty times a second.
    bool retry = g.status_slot.stale && (!g.status_slot.error || t >= g.status_retry_at);
    // With a healthy watcher every change that matters marks the status stale (the working
    // tree, and the index, HEAD and refs for what other terminals do), so the periodic
    // refresh would only redo the same work: an idle Git tab then costs nothing.
    const bool periodic = !watcher_healthy && t >= g.status_due;
    // Once a minute a full status all the same, for what the watcher cannot see.
    const bool check = watcher_healthy && t >= g.status_check_due;
    if ((periodic || retry || check) && !g.status_slot.in_flight) {
      if (periodic) g.status_full = true;
      request_status(check);
      g.status_due = t + 2s;
    }
  } else if (g.status_slot.idle_and_stale()) {
    g.status_due = t + 2s;
    // Nothing can be loaded without a repository; "git stale" would stay forever.
    g.status_slot.stale = false;
  }
}

void GitTab::on_enter() { status_slot.stale = true; }

std::optional<std::string> GitTab::activity() const {
  if (auto d = describe_slot(status_slot, "git")) return d;
  return describe_slot(diff_slot, "diff");
}

void GitTab::poll_push() {
  GitState& g = *this;
  if (!g.push_rx) return;
  TryRecv status;
  auto msg = g.push_rx->try_recv(status);
  if (status == TryRecv::Empty) return;
  g.pushing = false;
  g.push_rx.reset();
  if (msg) {
    if (!msg->error) {
      g.status.push_error.reset();
      ctx_->toast(std::string(i18n::t(msg->force ? i18n::Msg::force_push_ok : i18n::Msg::push_ok)), Toast::Kind::Info);
    } else {
      g.status.push_error = *msg->error;
      ctx_->toast(i18n::push_failed_toast(*msg->error), Toast::Kind::Error);
    }
    g.status_slot.stale = true;
    ctx_->host().history_changed();
  } else {
    ctx_->toast(std::string(i18n::t(i18n::Msg::push_worker_crashed)), Toast::Kind::Error);
  }
}

}  // namespace quor
