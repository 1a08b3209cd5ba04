// GitRepo: one open repository handle and the operations the program performs on it.
//
// A GitRepo belongs to one thread at a time (libgit2 handles must not be shared). Workers
// open a fresh one per task; the UI thread keeps one for stage/unstage/restore. Because the
// index may be written through another handle, every read first makes the index current with
// the file on disk, so a snapshot always reflects the latest stage or unstage.
//
// Two families of reads: the read_ forms return errors (a damaged index, a HEAD naming a missing
// object, an unreadable file) as Error values with git's or libgit2's words; the older get_
// forms fold every error into an empty answer, for callers that have nowhere to show one.
//
// Status (status_direct.cpp, status_libgit2.cpp): the index file is read directly, HEAD's tree
// is compared with it folder by folder (folders whose cached tree id still matches are skipped),
// and the working tree is walked once on a few threads, trusting the index's stat data as git
// does. Line counts are computed once per file version and kept in a StatusCache that the
// caller holds between computations.
//
// Staging (staging.cpp): batches of paths cost one index read and one write (and one checkout
// for restores). No path is ever followed through a symbolic link among its parent folders: a
// path "beyond a symbolic link" is refused, as git refuses it, and nothing is written outside
// the working tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "git/commit_detail.h"
#include "git/diff.h"
#include "git/log.h"
#include "git/status.h"
#include "git/status_cache.h"
#include "git/worktree_fs.h"

struct git_repository;
struct git_index;
struct git_diff;
struct git_odb;

namespace quor::git {

class OdbKeeper;

class GitRepo {
 public:
  GitRepo(GitRepo&& other) noexcept;
  GitRepo& operator=(GitRepo&& other) noexcept;
  GitRepo(const GitRepo&) = delete;
  GitRepo& operator=(const GitRepo&) = delete;
  ~GitRepo();

  // Staged (HEAD->index) and unstaged (index->workdir, untracked and conflicted included)
  // changes with line counts, each list sorted byte-wise by path. `cache` carries what one
  // computation learnt to the next (see status_cache.h). Errors: the index cannot be read or is
  // damaged, HEAD cannot be resolved although it exists.
  Result<StatusLists> read_status(StatusCache& cache) const;
  // After read_status with the same cache: the lists again once the working-tree paths in
  // `changed` (relative, "/" separated, as a file watcher reports them) changed, at the cost of
  // those paths only; the same value read_status would give. Absent when only a full status can
  // tell (nothing kept, index, HEAD, references, ignore rules or configuration changed, a path
  // could not be read): call read_status then.
  std::optional<StatusLists> update_status(StatusCache& cache, const std::vector<std::string>& changed) const;
  // read_status with a fresh cache, errors giving empty lists.
  StatusLists get_status() const;
  // HEAD's short name ("main"; "HEAD" when detached), or "(detached)" when HEAD cannot be
  // resolved (unborn branch) or the name is not valid UTF-8.
  std::string branch_name() const;
  // (ahead, behind) of the current branch against its upstream; absent when there is none.
  std::optional<std::pair<std::size_t, std::size_t>> ahead_behind() const;
  // 40 lower-case hex digits of the commit HEAD resolves to.
  std::optional<std::string> head_oid() const;
  // Last component of the working directory, or "repo" (bare, or not valid UTF-8).
  std::string workdir_name() const;
  // The working directory (absent for a bare repository).
  std::optional<std::filesystem::path> workdir() const;
  // The repository's own folder (a linked worktree's own one): where git keeps MERGE_HEAD,
  // MERGE_MSG and COMMIT_EDITMSG.
  std::filesystem::path git_dir() const;
  // The raw message of the commit HEAD resolves to; absent without one.
  std::optional<std::string> head_message() const;
  // A boolean setting as git reads it (local, global, system); absent when unset or not a
  // boolean.
  std::optional<bool> config_bool(const char* name) const;
  // A setting's text as git reads it; absent when unset.
  std::optional<std::string> config_string(const char* name) const;
  // HEAD names a branch that has no commit yet (a new repository, an orphan branch).
  bool head_unborn() const;
  // HEAD names a commit, not a branch.
  bool head_detached() const;
  // "Name <email>" of the author of the commit `commit_id` names; absent when not found.
  std::optional<std::string> commit_author(const std::string& commit_id) const;
  // Whether the index records anything HEAD's tree does not (every path compared, no rename
  // detection); against an empty tree when HEAD is unborn. Absent when it cannot be read.
  std::optional<bool> index_differs_from_head() const;

  // ---- staging (staging.cpp) ----
  // Each call reads the index once and writes it once. Every path is checked first; a path
  // that is refused fails the whole call before anything changes. Refused: paths that are not
  // plain relative paths inside the working tree, paths with a symbolic link among their
  // parent folders ("'sub/x.txt' is beyond a symbolic link"), paths that cannot be looked at
  // ("unable to stat ..."). Other errors carry libgit2's message (a locked index: "failed to
  // create locked file '.../index.lock': File exists").
  //
  // Stage the working-tree state of each path: add it, or record its deletion when nothing is
  // there (a folder where a file was counts as nothing, unless it is a repository).
  Result<void> stage_paths(const std::vector<std::string>& paths);
  // Give each path HEAD's index entry back (or drop it when HEAD lacks it / there is no
  // commit); a conflicted path loses its conflict stages. The working tree is not touched.
  Result<void> unstage_paths(const std::vector<std::string>& paths);
  // Bring each working file back to its index version (`git restore`), or delete it when the
  // index does not have it. A link that replaced a parent folder becomes a real folder first;
  // a conflicted path is refused ("path 'x' is unmerged"). The index is not changed. All
  // deletions are tried; the first failure is returned.
  Result<void> restore_paths(const std::vector<std::string>& paths);
  // Discard the changes of entries of one list: unstaged entries are restored from the index;
  // staged entries are unstaged, then restored (so they return to HEAD, and a staged new file
  // is deleted).
  Result<void> discard_paths(const std::vector<std::string>& paths, bool staged);
  // One-path forms of the above.
  Result<void> stage_file(const std::string& path);
  Result<void> unstage_file(const std::string& path);
  Result<void> restore_file(const std::string& path);

  // One file's working-tree diff: staged = HEAD->index, else index->workdir; an untracked
  // file shows as one all-added hunk, a conflicted one as the working file against the
  // index's "ours" version (the conflict markers show as added lines). A binary file or one
  // above kMaxDiffBytes comes back flagged, without hunks (nothing of a large file is read).
  // Only the first `max_lines` lines are kept (the rest counted in hidden_lines). Absent when
  // there is no change; an error when something cannot be read.
  Result<std::optional<DiffContent>> read_diff(const std::string& path, bool staged, std::uint32_t context_lines,
                                               std::size_t max_lines = kAllLines) const;
  // read_diff with errors folded into absent.
  std::optional<DiffContent> get_diff(const std::string& path, bool staged, std::uint32_t context_lines) const;
  // One file's change in `commit_id` against its first parent (a root commit: the empty tree).
  // Absent also when anything cannot be read (never "every line added" for a commit whose
  // parent is missing).
  std::optional<DiffContent> get_commit_file_diff(const std::string& commit_id, const std::string& path,
                                                  std::uint32_t context_lines) const;
  // One file's combined change from the first parent of `oldest_id` to `newest_id`.
  std::optional<DiffContent> get_range_file_diff(const std::string& oldest_id, const std::string& newest_id,
                                                 const std::string& path, std::uint32_t context_lines) const;
  // History (log.cpp): up to `limit` commits reachable from every branch, remote branch, tag
  // and HEAD, newest first in topological order. An empty repository gives an empty list;
  // the error is a walk that failed before yielding any commit (a failure later ends the walk
  // and keeps what it had).
  Result<std::vector<CommitInfo>> list_commits(std::size_t limit) const;
  // The same order from position `skip` on: commits [skip, skip + limit). With `history.cache_dir`
  // set, what a walk learns is kept there (see HistoryOptions) so later walks are incremental.
  // A call whose `skip` is where the last call on this thread ended (same repository, same
  // references) continues that walk; any other reads the graph data up to `skip`.
  Result<std::vector<CommitInfo>> list_commits(std::size_t skip, std::size_t limit,
                                               const HistoryOptions& history) const;
  // A first screen for when the exact order would need a long walk: up to `limit` commits
  // newest first by commit time, reading about as many commits as it yields. Equal to the
  // exact order unless commit times go backwards along the history.
  Result<std::vector<CommitInfo>> list_commits_quick(std::size_t limit) const;
  Result<std::vector<CommitInfo>> list_commits_quick(std::size_t limit, const RefTips& tips) const;
  // Whether list_commits' first page is cheap here (a commit-graph file or the cache covers the
  // history); when not, a caller shows list_commits_quick first.
  bool history_order_ready(const HistoryOptions& history) const;
  bool history_order_ready(const HistoryOptions& history, const RefTips& tips) const;
  // Every commit whose message or author (name or e-mail) contains `query.text` (case folded),
  // or whose id starts with it, in list_commits' order. Hits are handed to `on_hits` in batches
  // as they are found (every 256 commits searched that found any), and an empty batch every
  // 50 ms that found none, so that the caller can always stop it: the search stops when
  // `on_hits` returns false. Gives the number of commits searched.
  Result<std::size_t> search_history(const HistoryQuery& query, const HistoryOptions& history,
                                     const std::function<bool(std::vector<HistoryHit>&&)>& on_hits) const;
  // Labels per commit id. Never fails: references that cannot be used are skipped.
  RefMap list_refs() const;
  RefMap list_refs(const RefTips& tips) const;
  // The references and HEAD, read once for the calls above that take them.
  RefTips read_ref_tips() const;
  // What the history shown depends on besides HEAD: `refs` (from list_refs) and the shallow
  // boundary, grafts and replace references. Equal fingerprints: the same walk.
  std::uint64_t history_fingerprint(const RefMap& refs) const;

  // Commit and range detail (commit_detail.cpp). Absent: the id names no commit. An error:
  // the commit is there but its first parent, a tree or the diff cannot be read.
  Result<std::optional<CommitDetail>> get_commit(const std::string& commit_id) const;
  // Files changed from the first parent of `oldest_id` (the empty tree for a root) to
  // `newest_id`; any failure is an error.
  Result<std::vector<FileEntry>> get_range_files(const std::string& oldest_id, const std::string& newest_id) const;
  // The two file diffs with their failures told apart: absent means the file has no textual
  // change there. The get_ forms above fold errors into absent.
  Result<std::optional<DiffContent>> read_commit_file_diff(const std::string& commit_id, const std::string& path,
                                                           std::uint32_t context_lines) const;
  Result<std::optional<DiffContent>> read_range_file_diff(const std::string& oldest_id, const std::string& newest_id,
                                                          const std::string& path, std::uint32_t context_lines) const;

  // Converts the printed patch of `diff` into the model, keeping only the lines of `path`.
  static std::optional<DiffContent> parse_git2_diff(git_diff* diff, const std::string& path);

  // The raw handle, for other git/ modules (log, graph) that work on the same repository.
  git_repository* handle() const {
    index_pristine_ = false;  // the caller may load the index behind our back
    return repo_;
  }

 private:
  explicit GitRepo(git_repository* repo) : repo_(repo) {}
  friend Result<GitRepo> open_repo(const std::filesystem::path& root);
  friend Result<GitRepo> open_repo(const std::filesystem::path& root, OdbKeeper& keeper);

  // Makes the repository's index current with the file on disk before a read.
  void refresh_index() const;

  git_repository* repo_;
  // True until anything may have loaded the index through this handle. The first load reads
  // the file anyway, so the forced re-read is skipped then: on a large repository that halves
  // the index cost of every worker task, which opens a fresh handle each time.
  mutable bool index_pristine_ = true;
};

// Discovers the repository enclosing `root` (upward, across file systems, no ceiling) and
// opens it. The error text is libgit2's message.
Result<GitRepo> open_repo(const std::filesystem::path& root);

// One repository's object database kept open between the handles a worker opens for its tasks.
// Opening it anew maps the pack files afresh and faults their pages in again, a quarter of a
// history reload; handed to the next handle of the same repository it is reused as long as
// the pack folder is unchanged (a fetch, gc or repack changes it, and the next handle then
// opens a fresh database, since libgit2 only ever adds packs to one already open). Objects are
// still cached per handle and freed with it. Not for sharing between threads.
class OdbKeeper {
 public:
  OdbKeeper() = default;
  OdbKeeper(const OdbKeeper&) = delete;
  OdbKeeper& operator=(const OdbKeeper&) = delete;
  ~OdbKeeper() { reset(); }
  void reset();

 private:
  friend Result<GitRepo> open_repo(const std::filesystem::path& root, OdbKeeper& keeper);
  git_odb* odb_ = nullptr;
  std::string git_dir_;
  std::optional<worktree::FileStamp> packs_stamp_;  // of objects/pack
};

// Like open_repo, reusing (or filling) `keeper`'s object database.
Result<GitRepo> open_repo(const std::filesystem::path& root, OdbKeeper& keeper);

// What the status task computes, in its order: the lists (read_status), ahead_behind,
// branch_name. An error is that of read_status.
Result<StatusSnapshot> read_status_snapshot(const GitRepo& repo, StatusCache& cache);
// The snapshot of lists already computed (by update_status): ahead_behind and branch_name added.
StatusSnapshot status_snapshot_of(const GitRepo& repo, StatusLists lists);
// The same with a fresh cache, an error giving empty lists.
StatusSnapshot compute_status_snapshot(const GitRepo& repo);

// path -> (additions, deletions) over every textual line of `diff`; binary files are absent.
using LineCounts = std::map<std::string, std::pair<std::uint32_t, std::uint32_t>, std::less<>>;
LineCounts collect_diff_line_counts(git_diff* diff);

}  // namespace quor::git
