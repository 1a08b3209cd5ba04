#include "app/git/git_tasks.h"

#include <algorithm>
#include <atomic>

#include "files/fs_watcher.h"
#include "git/partial_stage.h"
#include "git/repo.h"
#include "git/status_cache.h"

namespace quor::tasks {

namespace {

// What one status computation keeps for the next (the parsed index, hashes and line counts
// per file version). Only the git worker's thread computes statuses, so one per thread is one
// for the program; it is kept for the last repository asked about.
git::StatusCache& status_cache_for(const std::string& root) {
  thread_local std::string cached_root;
  thread_local git::StatusCache cache;
  if (cached_root != root) {
    cache = git::StatusCache();
    cached_root = root;
  }
  return cache;
}

#ifdef NDEBUG
constexpr bool kCompareChecks = false;
#else
constexpr bool kCompareChecks = true;
#endif

std::atomic<std::size_t> check_differences{0};

// The kept state must always equal a full status; a difference is a fault in the update
// (or a change the watcher missed), and the full result is the one installed.
void report_difference(const git::StatusLists& kept, const git::StatusSnapshot& full) {
  if (kept.staged == full.staged && kept.unstaged == full.unstaged && kept.warnings == full.warnings) return;
  check_differences.fetch_add(1, std::memory_order_relaxed);
  auto first_difference = [](const std::vector<git::FileEntry>& a, const std::vector<git::FileEntry>& b) {
    auto [i, j] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return i != a.end() ? i->path : j != b.end() ? j->path : std::string();
  };
  const bool staged = kept.staged != full.staged;
  fs_watcher::report_message(
      "[quor] status check: the kept " + std::string(staged ? "staged" : "unstaged") +
      " list differs from a full status at '" +
      first_difference(staged ? kept.staged : kept.unstaged, staged ? full.staged : full.unstaged) + "'");
}

}  // namespace

result::LinesChanged run(const task::ChangeLines& t) {
  auto repo = git::open_repo(t.root);
  if (!repo) return failure_for(t, repo.error().message);
  auto outcome = git::apply_partial(*repo, t.request);
  if (!outcome) return failure_for(t, outcome.error().message);
  return result::LinesChanged{t.generation, std::nullopt, t.request.action, *outcome};
}

result::PathStatesRead run(const task::ReadPathStates& t) {
  auto repo = git::open_repo(t.root);
  if (!repo) return failure_for(t, repo.error().message);
  auto states = git::read_path_states(*repo, t.paths);
  if (!states) return failure_for(t, states.error().message);
  return result::PathStatesRead{t.generation, std::nullopt, std::move(*states)};
}

}  // namespace quor::tasks

namespace quor::task {
void describe_failure(const ChangeIndex& t, result::IndexChanged& r) { r.op = t.op; }
void describe_failure(const ChangeLines& t, result::LinesChanged& r) { r.action = t.request.action; }
}  // namespace quor::task

namespace quor::tasks {

std::size_t status_check_differences() { return check_differences.load(std::memory_order_relaxed); }

result::StatusLoaded run(const task::LoadStatus& t) {
  auto repo = git::open_repo(t.root);
  if (!repo) return failure_for(t, repo.error().message);
  git::StatusCache& cache = status_cache_for(t.root);
  // The kept state answers for the changed paths unless the index's contents, an ignore rule
  // or the repository's configuration changed (then it refuses, and everything is looked at).
  std::optional<git::StatusLists> kept;
  if (t.check ? kCompareChecks : !t.full) kept = repo->update_status(cache, t.changed);
  if (kept && !t.check) {
    return result::StatusLoaded{t.generation, std::nullopt, git::status_snapshot_of(*repo, std::move(*kept)), true};
  }
  auto snapshot = git::read_status_snapshot(*repo, cache);
  if (!snapshot) return failure_for(t, snapshot.error().message);
  if (kept) report_difference(*kept, *snapshot);
  return result::StatusLoaded{t.generation, std::nullopt, std::move(*snapshot)};
}

result::DiffLoaded run(const task::LoadDiff& t) {
  auto repo = git::open_repo(t.root);
  if (!repo) return failure_for(t, repo.error().message);
  // The basis is read first: a file changed between the two reads then shows a diff newer
  // than its basis, and a hunk action on it is refused as stale rather than applied blind.
  auto basis = git::read_diff_basis(*repo, t.path, t.staged);
  auto diff = repo->read_diff(t.path, t.staged, t.context_lines, kMaxShownDiffLines);
  if (!diff) return failure_for(t, diff.error().message);
  result::DiffLoaded r{t.generation, std::nullopt, std::nullopt, {}, t.context_lines, t.path, t.staged};
  if (!*diff) return r;
  if (basis && !(**diff).old_path.empty()) {
    // A staged rename: HEAD's side is the old name's. The index side read before the diff
    // must still be the one read now, or the basis is left empty (an action on it is stale).
    auto renamed = git::read_diff_basis(*repo, t.path, t.staged, (**diff).old_path);
    if (renamed && renamed->new_id == basis->new_id) basis = std::move(renamed);
    else basis = git::DiffBasis{};
  }
  r.diff = prepare_diff(std::move(**diff), t.dark, kMaxColouredDiffBytes);
  if (basis) r.basis = std::move(*basis);
  return r;
}

result::IndexChanged run(const task::ChangeIndex& t) {
  auto repo = git::open_repo(t.root);
  if (!repo) return failure_for(t, repo.error().message);
  if (t.expected) {
    auto now = git::read_path_states(*repo, t.paths);
    if (!now) return failure_for(t, now.error().message);
    if (*now != *t.expected) return result::IndexChanged{t.generation, std::nullopt, t.op, true};
  }
  Result<void> r;
  switch (t.op) {
    case IndexOp::Stage: r = repo->stage_paths(t.paths); break;
    case IndexOp::Unstage: r = repo->unstage_paths(t.paths); break;
    case IndexOp::DiscardUnstaged: r = repo->discard_paths(t.paths, false); break;
    case IndexOp::DiscardStaged: r = repo->discard_paths(t.paths, true); break;
  }
  if (!r) return failure_for(t, r.error().message);
  return result::IndexChanged{t.generation, std::nullopt, t.op};
}

}  // namespace quor::tasks
