// IndexFile: git's index (.git/index) read straight from its documented on-disk format, for
// the status computation.
//
// libgit2's own index load builds a hash map and an allocation per entry; for a status we only
// need to walk the entries in order and look at their stat data, so the file is read into one
// buffer and the entries point into it (version 4's prefix-compressed paths are rebuilt into a
// second buffer). Versions 2 to 4 are read; the trailing checksum is verified (as git does),
// and everything is bounds-checked, so a damaged file gives git's "index file corrupt" instead
// of a clean-looking status. So does a file built to cost memory: a path longer than PATH_MAX,
// or version 4 paths that expand to more than a small multiple of the file's size. The cache-tree extension (TREE) is
// kept: it tells which folders of the index still hash to a known tree, so comparing HEAD with the index can skip them.
//
// Files using a feature read here would be wrong to ignore (a split index, a sparse index, or
// any other extension git marks as required) are reported as unsupported, and the caller uses
// libgit2 instead.
//
//   DIRC v2, 3 entries                    entries()[i].path, stat data, oid, stage
//   TREE: "" 3 1 <oid> / "src" 2 0 <oid>  cached_tree("src") -> oid
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "git/worktree_fs.h"

namespace quor::git {

using RawOid = std::array<std::uint8_t, 20>;

struct IndexEntry {
  std::uint32_t path_offset = 0;  // into IndexFile's path storage
  std::uint32_t path_size = 0;
  std::uint32_t ctime_s = 0, ctime_ns = 0, mtime_s = 0, mtime_ns = 0;
  std::uint32_t dev = 0, ino = 0, mode = 0, uid = 0, gid = 0, size = 0;
  RawOid oid{};
  std::uint16_t flags = 0;
  std::uint16_t extended_flags = 0;

  int stage() const { return (flags >> 12) & 3; }
  bool assume_valid() const { return (flags & 0x8000) != 0; }
  bool skip_worktree() const { return (extended_flags & 0x4000) != 0; }
  bool intent_to_add() const { return (extended_flags & 0x2000) != 0; }
};

class IndexFile {
 public:
  // Reads the index at `path`. A missing file is an empty index (a repository before its first
  // `git add`). Errors are git's words for a damaged file, or the system's for a failed read.
  static Result<IndexFile> load(const std::string& path);
  // Parses `data` as an index file (for tests and for load).
  static Result<IndexFile> parse(std::string data);

  // False when the file uses a feature this reader does not implement; `unsupported_reason`
  // names it. Nothing else may be used then.
  bool supported() const { return unsupported_.empty(); }
  const std::string& unsupported_reason() const { return unsupported_; }

  // Entries in the file's order: sorted by path (bytes), then stage.
  const std::vector<IndexEntry>& entries() const { return entries_; }
  // An entry's path; its data() is NUL-terminated (as in the file), so it may go to C as it is.
  std::string_view path(const IndexEntry& e) const {
    return std::string_view(paths_).substr(e.path_offset, e.path_size);
  }
  // The tree id the cache-tree extension holds for folder `dir` ("" for the root, "a/b" without
  // a trailing slash) when that part of the cache is valid; null otherwise.
  const RawOid* cached_tree(std::string_view dir) const;

  // The index file's identity when it was read (all zero for a missing file).
  const worktree::FileStamp& stamp() const { return stamp_; }
  bool exists() const { return exists_; }

 private:
  Result<void> parse_entries(const std::string& data, std::size_t& pos, std::uint32_t version, std::uint32_t count);
  Result<void> parse_extensions(const std::string& data, std::size_t pos, std::size_t end);
  Result<void> parse_cache_tree(std::string_view ext);

  std::string paths_;  // the file itself (v2, v3) or the rebuilt paths, each with its NUL (v4)
  std::vector<IndexEntry> entries_;
  std::unordered_map<std::string, RawOid> trees_;
  std::string unsupported_;
  std::string deferred_;  // damage that only counts when the file is supported
  worktree::FileStamp stamp_;
  bool exists_ = false;
};

}  // namespace quor::git
