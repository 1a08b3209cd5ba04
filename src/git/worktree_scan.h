// The working-tree half of a status: compare every tracked entry with the file system and find
// the names the index does not know, in one walk over the folders.
//
// Each folder is listed once; its listing is merged with the index entries below it, so a
// tracked file costs one lstat (relative to an open folder, not a full path lookup), a missing
// one costs nothing, and the names left over are the untracked candidates. Folders are spread
// over a few threads. A file whose stat data match the index is taken as unchanged, as git takes
// it; one whose data differ only in time, inode or owner (or that is "racily clean": changed in
// the same instant the index was written) is reported Uncertain, for the caller to compare
// contents. Ignore rules are not applied here: candidates go back to the caller, which asks
// libgit2 (on its own thread) and lists the folders that turn out not to be ignored.
//
//   index: a.txt  src/b.c  src/c.c          folder "":    a.txt  src/  notes.md
//   disk:  a.txt (newer)  src/b.c           folder "src": b.c
//   -> a.txt Uncertain, src/c.c Deleted, notes.md untracked candidate
//
// Nothing is followed through a symbolic link: a tracked folder replaced by a link shows its
// entries as Deleted (as git does) and the link as a candidate. A folder that cannot be read is
// reported in `warnings` (git's words) and its entries are never reported as deleted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "git/index_file.h"
#include "git/worktree_fs.h"

namespace quor::git::scan {

// One name of the index. `entry` is null for a path that must be known but not compared (a
// conflicted path: its file is not untracked, but it has no stage-0 entry to compare with).
struct Tracked {
  std::string_view path;
  const IndexEntry* entry = nullptr;
};

struct Options {
  bool trust_ctime = true;  // core.trustctime
  bool check_stat = true;   // core.checkStat=default: inode and owner are compared too
  bool filemode = true;     // core.filemode: the executable bit counts
  // The index file's modification time: entries not older than it may have changed unseen.
  std::int64_t racy_s = 0, racy_ns = 0;
  unsigned threads = 2;
};

enum class Change : std::uint8_t {
  Deleted,
  Modified,     // size or executable bit differ
  TypeChanged,  // a file became a link or the reverse
  Uncertain,    // contents must be compared
  Gitlink,      // a submodule's folder is there: its HEAD must be compared
};

struct Changed {
  std::uint32_t tracked;  // position in the `tracked` list
  Change change;
  worktree::FileStamp stamp;  // of the working file (zero when Deleted)
};

struct Candidate {
  std::string path;  // folders end with "/"
  bool folder = false;
  bool link = false;  // a symbolic link (its counts follow it)
};

struct Outcome {
  std::vector<Changed> changed;
  std::vector<Candidate> untracked;
  std::vector<std::string> warnings;
};

// `root` is the working directory with a trailing "/"; `tracked` is sorted by path as in the
// index.
Outcome scan_worktree(const std::string& root, const std::vector<Tracked>& tracked, const Options& options);

// The same for one path and what lies below it, for a refresh that looks only at what changed:
// `tracked` holds exactly the index's names equal to `path` or below `path` + "/"; of the
// folder holding `path` only that name is considered. A missing parent folder, or one that is
// a file or a link (or lies beyond one), makes every entry Deleted, as the whole walk would.
Outcome scan_path(const std::string& root, std::string_view path, const std::vector<Tracked>& tracked,
                  const Options& options);

// The entries of folder `rel` ("" or ending in "/"), for listing untracked folders.
struct DirEntry {
  std::string name;
  worktree::Kind kind = worktree::Kind::Other;
};
Result<std::vector<DirEntry>> list_folder(const std::string& root, const std::string& rel);

}  // namespace quor::git::scan
