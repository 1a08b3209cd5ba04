// The two ways the git layer computes a working-tree status; private to src/git (and its tests).
//
// `status_direct` reads the index file itself, compares HEAD's tree with it (skipping folders
// whose cached tree id is still HEAD's) and walks the working tree once on a few threads (see
// worktree_scan.h); `status_with_libgit2` lets libgit2 build the status list. Both give the same
// lists; the direct one is several times cheaper on a large tree and is used whenever it can
// read the index (absent otherwise: a split or sparse index, a case-insensitive file system).
// Submodules are compared by their checked-out commit and by a status of their own in both
// (libgit2's own submodule look-ups are skipped: in libgit2 1.5 they leak on every status).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "git/index_file.h"
#include "git/status.h"
#include "git/status_cache.h"

struct git_repository;

namespace quor::git::detail {

// The settings of [core] that change what a status compares.
struct CoreConfig {
  bool trust_ctime = true;
  bool check_stat = true;  // false for core.checkStat=minimal
  bool filemode = true;
  bool ignore_case = false;
  bool autocrlf = false;        // core.autocrlf true or input: line endings are converted
  std::string attributes_file;  // core.attributesFile
};
CoreConfig read_core_config(git_repository* repo);

// Whether attributes can come from outside the working tree: $GIT_DIR/info/attributes, the
// user's or the system's attributes file, or a conversion set in the configuration. When they
// cannot, and no .gitattributes file is in the tree either, contents are stored as they are and
// every file diffs with the default driver, so hashing and counting may skip libgit2's
// attribute look-ups (each of which loads the whole index into libgit2 first).
bool outside_attributes_apply(git_repository* repo, const CoreConfig& core);

// The id of HEAD's tree; absent before the first commit. A HEAD that names something missing
// is an error.
Result<std::optional<RawOid>> head_tree_id(git_repository* repo);

// What changed in the submodule checked out at `path` (relative to `workdir`) whose index
// entry records the commit `recorded`: another commit checked out, and (from a status of its
// own, without line counts, kept in `cache` for the next computation) modified or untracked
// content. Absent when it is not checked out or cannot be read: then it is not shown as
// changed, as git does. A submodule whose working tree is not the folder itself (core.worktree
// set elsewhere), or one nested deeper than a few levels, is compared by its commit only.
std::optional<SubmoduleState> submodule_state(const std::string& workdir, const std::string& path,
                                              const RawOid& recorded, StatusCache::Impl& cache);

// Sorts both lists (byte-wise, stable) and the warnings.
void finish_lists(StatusLists& lists);

Result<std::optional<StatusLists>> status_direct(git_repository* repo, StatusCache& cache);

// The lists again after the working-tree paths in `changed` (relative to the working
// directory, "/" separated; a folder stands for everything below it) changed, re-examining
// only those, from what the last status_direct with `cache` kept: the same value a full status
// would give. Absent when the kept state cannot answer, and the caller must run a full status:
// none kept (or the libgit2 status made it), the index file or HEAD's tree changed, a path
// names an ignore, attributes or submodules file, or a part of the repository's own folder
// other than objects and logs (references, configuration, exclude file), or something could
// not be read. Folders are widened as the full walk sees them: a change inside a submodule or
// an untracked nested repository re-examines its folder, one inside an ignored untracked
// folder that folder.
std::optional<StatusLists> status_update(git_repository* repo, StatusCache& cache,
                                         const std::vector<std::string>& changed);
Result<StatusLists> status_with_libgit2(git_repository* repo, StatusCache& cache);

}  // namespace quor::git::detail
