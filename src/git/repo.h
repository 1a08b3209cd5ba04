// GitRepo: one open repository handle and the operations the program performs on it.
//
// A GitRepo belongs to one thread at a time (libgit2 handles must not be shared). Workers
// open a fresh one per task; the UI thread keeps one for stage/unstage/restore. Because the
// index may be written through another handle, every status and diff first re-reads the index
// from disk (forced), so a snapshot always reflects the latest stage or unstage.
//
// Read-side queries never fail towards the caller: they degrade to empty lists, zero counts,
// absent values or fixed texts ("(detached)", "repo"). Only opening, the three mutations and
// the history queries (a commit log or a commit's detail that cannot be read is not an empty
// one) report errors, as Error values carrying libgit2's message.
//
// Status line counts come from two whole-repository diffs per computation (HEAD->index and
// index->workdir), restricted to the paths the status list reports as changed, never from a
// diff per file. Untracked files are counted with a streaming read (8 KiB buffer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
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

struct git_repository;
struct git_diff;

namespace quor::git {

class GitRepo {
 public:
  GitRepo(GitRepo&& other) noexcept;
  GitRepo& operator=(GitRepo&& other) noexcept;
  GitRepo(const GitRepo&) = delete;
  GitRepo& operator=(const GitRepo&) = delete;
  ~GitRepo();

  // Staged (HEAD->index) and unstaged (index->workdir, untracked included) changes with line
  // counts, each list sorted byte-wise by path. Never fails: errors give empty lists or 0s.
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

  // Stage the working-tree state of `path`: add it, or remove it from the index when the
  // file (followed through symbolic links) does not exist. Writes the index.
  Result<void> stage_file(const std::string& path);
  // Give `path` HEAD's index entry back (or drop it when HEAD lacks it / there is no commit).
  Result<void> unstage_file(const std::string& path);
  // Bring the working file back to HEAD's version, or delete it when HEAD does not have it.
  // The index is left alone.
  Result<void> restore_file(const std::string& path);

  // One file's working-tree diff: staged = HEAD->index, else index->workdir (an untracked
  // file shows as one all-added hunk). Absent when there is no textual change.
  std::optional<DiffContent> get_diff(const std::string& path, bool staged,
                                      std::uint32_t context_lines) const;
  // One file's change in `commit_id` against its first parent (a root commit: the empty tree).
  // Absent also when anything cannot be read (never "every line added" for a commit whose
  // parent is missing).
  std::optional<DiffContent> get_commit_file_diff(const std::string& commit_id,
                                                  const std::string& path,
                                                  std::uint32_t context_lines) const;
  // One file's combined change from the first parent of `oldest_id` to `newest_id`.
  std::optional<DiffContent> get_range_file_diff(const std::string& oldest_id,
                                                 const std::string& newest_id,
                                                 const std::string& path,
                                                 std::uint32_t context_lines) const;
  // History (log.cpp): up to `limit` commits reachable from every branch, remote branch, tag
  // and HEAD, newest first in topological order. An empty repository gives an empty list;
  // the error is a walk that failed before yielding any commit (a failure later ends the walk
  // and keeps what it had).
  Result<std::vector<CommitInfo>> list_commits(std::size_t limit) const;
  // Labels per commit id. Never fails: references that cannot be used are skipped.
  RefMap list_refs() const;

  // Commit and range detail (commit_detail.cpp). Absent: the id names no commit. An error:
  // the commit is there but its first parent, a tree or the diff cannot be read.
  Result<std::optional<CommitDetail>> get_commit(const std::string& commit_id) const;
  // Files changed from the first parent of `oldest_id` (the empty tree for a root) to
  // `newest_id`; any failure is an error.
  Result<std::vector<FileEntry>> get_range_files(const std::string& oldest_id,
                                                 const std::string& newest_id) const;
  // The two file diffs with their failures told apart: absent means the file has no textual
  // change there. The get_ forms above fold errors into absent.
  Result<std::optional<DiffContent>> read_commit_file_diff(const std::string& commit_id,
                                                           const std::string& path,
                                                           std::uint32_t context_lines) const;
  Result<std::optional<DiffContent>> read_range_file_diff(const std::string& oldest_id,
                                                          const std::string& newest_id,
                                                          const std::string& path,
                                                          std::uint32_t context_lines) const;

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

// What the status task computes, in its order: get_status, ahead_behind, branch_name.
StatusSnapshot compute_status_snapshot(const GitRepo& repo);

// path -> (additions, deletions) over every textual line of `diff`; binary files are absent.
using LineCounts = std::map<std::string, std::pair<std::uint32_t, std::uint32_t>, std::less<>>;
LineCounts collect_diff_line_counts(git_diff* diff);

}  // namespace quor::git
