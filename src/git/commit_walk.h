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
// inconsistent mid-walk is dropped and the walk starts again from the commit objects.
// Shallow boundary commits are walked as roots.
#pragma once

#include <git2/oid.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "git/commit_graph_file.h"

struct git_repository;

namespace quor::git {

// What the repository offers the walk besides its objects: the commit-graph file (absent in
// shallow clones, whose graph may name parents that are not there, as git also does) and the
// sorted shallow boundary.
class HistorySources {
 public:
  explicit HistorySources(git_repository* repo);

  const CommitGraphFile* graph() const { return graph_ ? &*graph_ : nullptr; }
  bool is_shallow(const git_oid& id) const;
  bool has_shallow() const { return !shallow_.empty(); }
  // True when `id` is known to name a commit without reading the object.
  bool known_commit(const git_oid& id) const;

 private:
  std::optional<CommitGraphFile> graph_;
  std::vector<git_oid> shallow_;
};

// Whether `id` is on the shallow boundary (its parents are not in this clone); reads the
// shallow file only.
bool is_shallow_boundary(git_repository* repo, const git_oid& id);

struct WalkResult {
  std::vector<git_oid> ids;    // in walk order
  std::optional<Error> error;  // present when the walk ended on a failure
};

// Up to `limit` commits reachable from `tips` (commit ids; duplicates are ignored, and a tip
// that cannot be read is skipped, its error kept for the case that nothing is yielded).
WalkResult walk_commits(git_repository* repo, const HistorySources& sources, const std::vector<git_oid>& tips,
                        std::size_t limit);

}  // namespace quor::git
