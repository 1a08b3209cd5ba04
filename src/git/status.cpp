/*
 * Turns a file status into its display letters and looks up a path's entry in a status list, by
 * binary search first and by a linear scan when the list is not sorted.
 */
#include "git/status.h"

#include <algorithm>

namespace quor::git {

std::string_view status_letter(FileStatus s) {
  switch (s) {
    case FileStatus::Modified: return "M";
    case FileStatus::Added: return "A";
    case FileStatus::Deleted: return "D";
    case FileStatus::Renamed: return "R";
    case FileStatus::Untracked: return "U";
    case FileStatus::Conflicted: return "UU";
  }
  // Reached only for a value outside the enumerators; it shows as modified.
  return "M";
}

const FileEntry* find_entry(const std::vector<FileEntry>& list, std::string_view path) {
  auto it = std::lower_bound(list.begin(), list.end(), path,
                             [](const FileEntry& e, std::string_view p) { return e.path < p; });
  if (it != list.end() && it->path == path) return &*it;
  // A list in another order: the search above may have missed it.
  auto found = std::find_if(list.begin(), list.end(), [&](const FileEntry& e) { return e.path == path; });
  return found == list.end() ? nullptr : &*found;
}

}  // namespace quor::git
