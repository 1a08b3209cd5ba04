// The history walk behind GitRepo::list_commits: newest first, children before parents,
// otherwise by commit time (newest first), ties in the order commits became ready.
//
// It is Kahn's algorithm made incremental with generation numbers, as git does it. A commit
// is ready once all its children (reachable from the tips) have been yielded; to know a
// commit's child count, the "in-degree walk" must have visited every commit that could be a
// child. Since a child's generation is never below its parent's, visiting every commit of
// generation >= g finalises the counts of all commits of generation g. So the walk keeps a
// cut-off (the lowest generation seen among yielded commits' parents) and only walks the
// in-degree queue down to it:
//
//   tips --(in-degree walk, generation >= cut-off)--> counts --(ready queue, by time)--> out
//
// Generations come from the commit-graph file. Commits not in it (or every commit, when
// there is no usable file) have an infinite generation: then the in-degree walk reads all
// reachable commit headers up front, which is what any topological order needs without
// generation data. Both cases share the queue discipline and so give the same order.
//
// Failures end the walk: a commit that cannot be read (a missing object, a corrupt commit)
// stops it with the commits yielded so far and the error. A commit-graph file found
// inconsistent mid-walk is dropped and the walk starts again from the commit objects, leaving
// out the commits already given.
// Shallow boundary commits are walked as roots.
#pragma once

#include <git2/oid.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "git/commit_graph_file.h"
#include "git/history_cache.h"
#include "git/libgit.h"

struct git_repository;

namespace quor::git {

// What the repository offers the walk besides its objects: the commit-graph file (absent in
// shallow clones, whose graph may name parents that are not there, as git also does) and the
// sorted shallow boundary.
//
// Without a usable commit-graph file, and given a cache directory, the history cache (see
// history_cache.h) stands in for it: the repository's own file wins.
class HistorySources {
 public:
  explicit HistorySources(git_repository* repo, const std::filesystem::path& cache_dir = {});

  const CommitGraphFile* graph() const { return graph_ ? &*graph_ : nullptr; }
  // Where this repository's history cache lives; empty when it has none (no cache directory,
  // a shallow clone, or a commit-graph file of its own).
  const std::filesystem::path& cache_file() const { return cache_file_; }
  // The canonical common git directory, the cache's owner; set with cache_file.
  const std::string& cache_owner() const { return cache_owner_; }
  // True when graph() is the history cache.
  bool graph_is_cache() const { return graph_is_cache_; }
  bool is_shallow(const git_oid& id) const;
  bool has_shallow() const { return !shallow_.empty(); }
  // True when `id` is known to name a commit without reading the object.
  bool known_commit(const git_oid& id) const;

 private:
  std::optional<CommitGraphFile> graph_;
  std::vector<git_oid> shallow_;
  std::filesystem::path cache_file_;
  std::string cache_owner_;
  bool graph_is_cache_ = false;
};

// Whether `id` is on the shallow boundary (its parents are not in this clone); reads the
// shallow file only.
bool is_shallow_boundary(git_repository* repo, const git_oid& id);

struct WalkResult {
  std::vector<git_oid> ids;    // in walk order
  std::optional<Error> error;  // present when the walk ended on a failure
};

// The walk taken step by step: each `next` continues where the last one ended, in the order one
// long walk gives. `sources` must outlive it.
class HistoryWalk {
 public:
  HistoryWalk(git_repository* repo, const HistorySources& sources, std::vector<git_oid> tips);
  ~HistoryWalk();
  HistoryWalk(const HistoryWalk&) = delete;
  HistoryWalk& operator=(const HistoryWalk&) = delete;

  // Appends up to `n` further commits to `out.ids`; `out.error` is set when the walk ended on
  // a failure (in this call or before).
  void next(std::size_t n, WalkResult& out);
  // Commits given out so far.
  std::size_t position() const { return position_; }
  // No commit is left (or the walk failed).
  bool finished() const { return finished_; }
  // The commits read from their objects rather than the graph data, with their parents. Final
  // once the first `next` has run: every commit outside the graph is read before the first is
  // given out. Empty after a failure, when the set may lack parents.
  std::vector<LearnedCommit> learned() const;
  // The graph data was found inconsistent and the walk went on from the commit objects.
  bool graph_dropped() const { return graph_dropped_; }

 private:
  class Walker;
  void restart_without_graph();

  GitPtr<git_odb, git_odb_free> odb_;
  const HistorySources& sources_;
  std::vector<git_oid> tips_;
  std::unique_ptr<Walker> walker_;
  std::optional<Error> error_;
  std::size_t position_ = 0;
  // Commits given while graph data was in use (sorted once it is dropped): what a restart
  // from the objects leaves out.
  std::vector<git_oid> given_;
  bool started_ = false;
  bool finished_ = false;
  bool graph_dropped_ = false;
};

// Whether the graph data of `sources` covers `tips` but for at most `budget` commits, found by
// reading the uncovered ones' objects (new commits on top of the file still count as covered).
bool graph_covers(git_repository* repo, const HistorySources& sources, const std::vector<git_oid>& tips,
                  std::size_t budget);

// Commit objects the walks on this thread have read (not counting graph entries): how a test
// tells that the graph data was used.
std::size_t commit_objects_read_on_this_thread();

// Up to `limit` commits reachable from `tips` (commit ids; duplicates are ignored, and a tip
// that cannot be read is skipped, its error kept for the case that nothing is yielded).
WalkResult walk_commits(git_repository* repo, const HistorySources& sources, const std::vector<git_oid>& tips,
                        std::size_t limit);

}  // namespace quor::git
