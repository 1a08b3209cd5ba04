// StatusCache: what one status computation keeps for the next on the same repository, so that
// a refresh repeats only the work whose inputs changed.
//
// The caller owns one and hands it to every status computation of one repository, on one
// thread at a time (the git worker). It holds:
//   - the parsed index, reused while the index file's stamp (size, times, inode) is unchanged;
//   - the staged list, reused while both HEAD's tree and the index are unchanged;
//   - the content id of working files whose stat data no longer match the index, per file
//     version (path with size, times and inode), so an edited-then-reverted or touched file is
//     hashed once, not on every refresh;
//   - line counts per file version: blob pairs by their ids, working files by path and stamp.
// Entries not used by a computation are dropped at its end, so the cache stays the size of
// the current change set. A cache handed a different repository starts over.
//
// Files larger than kMaxCountedBytes are never read for counting (or for a diff): they get no
// counts, like binary files. Without a cache (a fresh one per call) the results are the same,
// only slower.
#pragma once

#include <cstddef>
#include <memory>

namespace quor::git {

// 4 MiB: far above any hand-written source file, small enough that reading and diffing it on
// every change stays cheap.
inline constexpr std::size_t kMaxCountedBytes = std::size_t{4} << 20;

class StatusCache {
 public:
  StatusCache();
  ~StatusCache();
  StatusCache(StatusCache&&) noexcept;
  StatusCache& operator=(StatusCache&&) noexcept;
  StatusCache(const StatusCache&) = delete;
  StatusCache& operator=(const StatusCache&) = delete;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quor::git
