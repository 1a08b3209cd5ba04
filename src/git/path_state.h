// What a path is, in HEAD, in the index and on disk, compared as a whole: the state a
// discard's prompt showed, which the discard itself checks again before it touches anything.
//
//   prompt:  states = read_path_states(repo, {"a.txt", "new.txt"})
//   y:       read_path_states(repo, same paths) == states ? discard : refuse and ask again
//
// The working file is compared by its stamp (lstat: size, times, inode, mode), as git's own
// index tells an unchanged file: saving it changes the stamp whatever its size, with no need
// to read it. HEAD's and the index's entries are compared by mode and id.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "git/worktree_fs.h"

namespace quor::git {

class GitRepo;

struct PathState {
  std::string head;                         // "<mode> <id>" of HEAD's entry; empty without one
  std::string index;                        // the same of the index's entry; "conflict" for a conflicted path
  std::optional<worktree::FileStamp> work;  // absent: nothing at the path
  friend bool operator==(const PathState&, const PathState&) = default;
};

// The state of each path (relative, '/'-separated; a trailing '/' names a folder), in order.
Result<std::vector<PathState>> read_path_states(const GitRepo& repo, const std::vector<std::string>& paths);

}  // namespace quor::git
