// The detail of one commit or of a range of commits: header, message and changed files, and
// the diff of one changed file. Tree-to-tree diffs throughout:
//
//   one commit C:        first parent of C        -> C
//   range (rows lo..hi): first parent of oldest   -> newest   (the rows between are not read)
//
// Only a commit without parents is compared with the empty tree. A first parent that cannot
// be read (beyond a shallow clone's boundary, or a missing object) is an error, not a diff
// in which every file looks added; so is a tree or a diff that fails. A merge is compared
// with its first parent only.
//
// The file lists are libgit2's deltas with default options (no rename detection, no type
// changes): a file "docs" replaced by a folder "docs/" gives both "D docs" and "A docs/a.md".
#pragma once

#include <string>
#include <vector>

#include "git/diff.h"
#include "git/log.h"
#include "git/status.h"

namespace quor::git {

struct CommitDetail {
  CommitInfo info;
  std::string message;           // the full message; empty when not valid UTF-8
  std::vector<FileEntry> files;  // against the first parent, sorted by path, counts 0

  friend bool operator==(const CommitDetail&, const CommitDetail&) = default;
};

// A range of rows of the history list; the caller fills the ids and commits, the worker the
// files.
struct RangeDetail {
  std::string oldest_oid;           // the bottom row (larger index)
  std::string newest_oid;           // the top row
  std::vector<CommitInfo> commits;  // top to bottom
  std::vector<FileEntry> files;     // empty until loaded

  friend bool operator==(const RangeDetail&, const RangeDetail&) = default;
};

// The diff of one file of the shown commit or range (colouring is added above this layer).
struct CommitFileDiff {
  std::string path;
  DiffContent diff;

  friend bool operator==(const CommitFileDiff&, const CommitFileDiff&) = default;
};

}  // namespace quor::git
