// The working-tree status as plain data: what one status computation produces and what the
// Git tab, the file tree markers and the commit detail lists consume.
//
// These types know nothing of libgit2 so that every layer above can hold and copy them.
// A path may sit in both lists of a snapshot (staged, then edited again); within one list a
// path appears at most once and the list is sorted byte-wise by path.
//
//   staged:   A  docs/new.md        +12 -0
//   unstaged: M  src/main.cpp       +3  -1
//             UU merge.c            +9  -2     (conflicted: the working file against "ours")
//             U  notes.txt          +40 -0     (untracked: its line count)
//
// Counts are (0, 0) for binary files and for files too large to read for counting: both show
// no counts. Paths that could not be looked at are never reported as deleted; they are named
// in `warnings` instead, in git's words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quor::git {

enum class FileStatus : std::uint8_t { Modified, Added, Deleted, Renamed, Untracked, Conflicted };

// "M", "A", "D", "R", "U", or "UU" for a conflicted path (as git marks a merge conflict).
std::string_view status_letter(FileStatus s);

struct FileEntry {
  // Relative to the working directory, "/" separated: the name's own bytes, which need not be
  // UTF-8 (git allows any), so that every operation on it reaches the real file. Drawn through
  // display_text::substitute_controls, like every other name.
  std::string path;
  std::uint32_t additions = 0;
  std::uint32_t deletions = 0;
  FileStatus status = FileStatus::Modified;

  friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

// The two lists of one status computation.
struct StatusLists {
  std::vector<FileEntry> staged;
  std::vector<FileEntry> unstaged;
  // Folders and files that could not be read ("could not open directory 'sub/': Permission
  // denied"); their entries are left out of the lists. Sorted, without repeats.
  std::vector<std::string> warnings;
};

struct StatusSnapshot {
  std::vector<FileEntry> staged;
  std::vector<FileEntry> unstaged;
  std::string branch;
  // (commits ahead of upstream, commits behind upstream); absent without an upstream.
  std::optional<std::pair<std::size_t, std::size_t>> ahead_behind;
  std::vector<std::string> warnings;  // as in StatusLists
};

}  // namespace quor::git
