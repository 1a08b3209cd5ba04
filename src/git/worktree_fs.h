// Working-tree file access for the git layer: looking at a path, reading a file with a cap,
// deleting a file and making a path's folders real, all without ever following a symbolic link
// among the path's parent folders.
//
// Why: libgit2 opens working-tree paths by their full name, so with a tracked folder `sub/`
// replaced by a link to a folder elsewhere, "sub/x.txt" names a file outside the repository.
// Every path is therefore walked one component at a time from the working directory with
// O_NOFOLLOW, and a link found among the parents is reported (BeyondLink) rather than crossed:
//
//   repo/sub -> /elsewhere          probe("sub/x.txt")   -> BeyondLink
//                                   remove_file(...)      -> nothing removed
//                                   make_parents_real()   -> repo/sub becomes an empty folder
//
// A path whose folders cannot be searched is Unreadable (with the errno), never Missing: a file
// we cannot see is not a deleted file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quor::git::worktree {

enum class Kind : std::uint8_t {
  Missing,  // nothing there (or a parent is not a folder)
  File,     // a regular file
  Symlink,  // the path itself is a link (not followed)
  Directory,
  Other,       // a FIFO, socket or device
  BeyondLink,  // a parent folder is a symbolic link
  Unreadable,  // a parent folder cannot be searched, or the stat failed otherwise
};

struct Probe {
  Kind kind = Kind::Missing;
  int error = 0;  // errno for Unreadable
};

// Looks at `rel` ("a/b/c", relative) under the folder `root` without following links.
Probe probe(const std::string& root, const std::string& rel);

// Deletes the file or link at `rel`, never through a link among its parents (a link at `rel`
// itself is removed, not its target). A path beyond a link is not in the working tree: nothing
// is removed and the answer is false. Errors carry the system's text ("No such file or
// directory" when there is nothing to remove).
Result<bool> remove_file(const std::string& root, const std::string& rel);

// Removes the folder `dir` ("a/b") when it is empty, then each of its parents that is left
// empty, up to the first that is not (never `root` itself): after deleting a folder's last
// file, so that discarding an untracked folder leaves no empty one behind. Links are neither
// followed nor removed, and a folder that cannot be removed simply stays.
void remove_empty_folders(const std::string& root, const std::string& dir);

// Replaces each symbolic link among the parent folders of `rel` by an empty real folder, so
// that writing `rel` afterwards stays inside `root`. The link's target is not touched.
Result<void> make_parents_real(const std::string& root, const std::string& rel);

// What identifies one version of a file on disk: if none of it changed, neither did the file
// (the test git applies to working-tree files).
struct FileStamp {
  std::uint64_t dev = 0, ino = 0, size = 0;
  std::int64_t mtime_s = 0, mtime_ns = 0, ctime_s = 0, ctime_ns = 0;
  std::uint32_t mode = 0, uid = 0, gid = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Up to `max_bytes` of the file at `rel` under `root`, walked as `probe` walks it (a path
// beyond a link is Missing). A link at `rel` gives its target text, as git stores a link,
// unless `follow_leaf`: then the file it points to is read when that is a regular file.
// Anything else that is not a regular file (FIFO, device) reads as empty, without blocking.
struct CappedRead {
  Kind kind = Kind::Missing;  // what `rel` is (File when a followed link led to a file)
  std::string data;
  std::uint64_t size = 0;          // the size of what was to be read
  bool too_large = false;          // size > max_bytes: data is empty
  std::optional<FileStamp> stamp;  // of the regular file read (not of a link's text)
};
Result<CappedRead> read_capped(const std::string& root, const std::string& rel, std::size_t max_bytes,
                               bool follow_leaf);

// The stamp of `rel` under `root` (walked as `probe` walks it; the leaf followed when
// `follow_leaf`); absent when it cannot be reached.
std::optional<FileStamp> stamp_at(const std::string& root, const std::string& rel, bool follow_leaf);

// The stamp of the file at the absolute `path` (links followed); absent when it cannot be
// reached.
std::optional<FileStamp> stamp_file(const std::string& path);

// The whole file at the absolute `path` and its stamp; absent when there is no such file.
struct WholeFile {
  std::string data;
  FileStamp stamp;
};
Result<std::optional<WholeFile>> read_whole(const std::string& path);

// Replaces the regular file at `rel` under `root` by `bytes` at once: they go to a temporary
// file beside it, which then takes its name, so a reader (an editor, a build) sees the old file
// or the new one, never a half-written one. The file keeps its permission bits; a missing file is
// made (with its missing folders) as 0755 when `executable`, else 0644. Never through a symbolic
// link. `expected` is the file as it was read before the bytes were worked out (absent: there
// was none); when the file on disk no longer matches it, nothing is written and the answer is
// false, so that a change made meanwhile is never overwritten. Errors: a link among the parents
// or at `rel`, anything there that is not a regular file, and the system's refusals.
Result<bool> replace_file(const std::string& root, const std::string& rel, std::string_view bytes,
                          const std::optional<FileStamp>& expected, bool executable);

// The system's text for an errno value ("Permission denied").
std::string error_text(int err);

}  // namespace quor::git::worktree
