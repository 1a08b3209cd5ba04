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
//             M  lib                             (a submodule: modified content)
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

// What changed in a submodule, as git's status words it: "modsub (new commits, modified
// content)". In the staged list only `new_commits` can be set (the index records a commit and
// nothing else of it).
struct SubmoduleState {
  bool new_commits = false;        // its checked-out (or staged) commit is another one
  bool modified_content = false;   // changes to its tracked files, staged or not
  bool untracked_content = false;  // files it does not track

  bool any() const { return new_commits || modified_content || untracked_content; }
  friend bool operator==(const SubmoduleState&, const SubmoduleState&) = default;
};

struct FileEntry {
  // Relative to the working directory, "/" separated: the name's own bytes, which need not be
  // UTF-8 (git allows any), so that every operation on it reaches the real file. Drawn through
  // display_text::substitute_controls, like every other name.
  std::string path;
  std::uint32_t additions = 0;
  std::uint32_t deletions = 0;
  FileStatus status = FileStatus::Modified;
  // Set for a submodule: the entry is the folder it is checked out in, and its counts are the
  // commit lines git's diff shows (+1 -1 for new commits), never lines inside it.
  std::optional<SubmoduleState> submodule{};

  friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

// The entry of `path` in `list` (sorted by path or not), or null.
const FileEntry* find_entry(const std::vector<FileEntry>& list, std::string_view path);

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
