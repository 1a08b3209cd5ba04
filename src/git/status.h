// The working-tree status as plain data: what one status computation produces and what the
// Git tab, the file tree markers and the commit detail lists consume.
//
// These types know nothing of libgit2 so that every layer above can hold and copy them.
// A path may sit in both lists of a snapshot (staged, then edited again); within one list a
// path appears at most once and the list is sorted byte-wise by path.
//
//   staged:   A  docs/new.md        +12 -0
//   unstaged: M  src/main.cpp       +3  -1
//             U  notes.txt          +40 -0     (untracked: its line count)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quor::git {

enum class FileStatus : std::uint8_t { Modified, Added, Deleted, Renamed, Untracked };

// "M", "A", "D", "R" or "U".
std::string_view status_letter(FileStatus s);

struct FileEntry {
  std::string path;  // relative to the working directory, "/" separated
  std::uint32_t additions = 0;
  std::uint32_t deletions = 0;
  FileStatus status = FileStatus::Modified;

  friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

// The two lists of one status computation.
struct StatusLists {
  std::vector<FileEntry> staged;
  std::vector<FileEntry> unstaged;
};

struct StatusSnapshot {
  std::vector<FileEntry> staged;
  std::vector<FileEntry> unstaged;
  std::string branch;
  // (commits ahead of upstream, commits behind upstream); absent without an upstream.
  std::optional<std::pair<std::size_t, std::size_t>> ahead_behind;
};

}  // namespace quor::git
