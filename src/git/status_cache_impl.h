// The insides of StatusCache and the line counting that fills it; private to the git layer's
// status sources.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "git/index_file.h"
#include "git/status.h"
#include "git/status_cache.h"
#include "git/worktree_fs.h"
#include "git/worktree_scan.h"

struct git_repository;
struct git_odb;

namespace quor::git {

struct Counts {
  std::uint32_t added = 0;
  std::uint32_t deleted = 0;
};

// A staged change before its counts are known.
struct StagedChange {
  // Into the index's own path storage, or into Staged::head_paths for a path the index lacks;
  // NUL-terminated either way, so it goes to libgit2 as it is. Never a copy: on an index of
  // many long names every copy of every path is felt.
  std::string_view path;
  FileStatus status = FileStatus::Modified;
  RawOid old_id{}, new_id{};  // zero when that side has no blob
  bool has_old = false, has_new = false;
  bool gitlink = false;
};

struct StatusCache::Impl {
  // Starts a computation for the repository at `gitdir`: a different one clears everything.
  void begin(const std::string& gitdir);
  // Ends it: drops whatever the computation did not use.
  void end();

  std::string gitdir;
  std::uint64_t round = 0;

  // Set by the owner and kept when the repository changes: whether line counts are wanted (a
  // submodule's own status only has to tell whether anything changed), and how many
  // submodules deep this status is.
  bool counts = true;
  unsigned depth = 0;

  // The status of each submodule looked into, by its path.
  struct Submodule {
    std::unique_ptr<StatusCache> cache;
    std::uint64_t round = 0;
  };
  std::unordered_map<std::string, Submodule> submodules;

  // The parsed index, while the file keeps its stamp.
  std::shared_ptr<const IndexFile> index;

  // The staged side, while HEAD's tree and the index are unchanged.
  struct Staged {
    bool has_head = false;
    RawOid head{};
    worktree::FileStamp index_stamp;
    std::shared_ptr<const IndexFile> index;  // holds the paths of `changes`
    std::deque<std::string> head_paths;      // the paths of changes the index has no entry for
    std::vector<StagedChange> changes;
  };
  std::optional<Staged> staged;

  // Content id of a working file whose stat data did not match its index entry.
  struct Hashed {
    worktree::FileStamp stamp;
    RawOid id{};
    std::uint64_t round = 0;
  };
  std::unordered_map<std::string, Hashed> hashed;

  // Counts between two blobs, by their ids.
  struct PairKey {
    RawOid a{}, b{};
    bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
  };
  struct PairHash {
    std::size_t operator()(const PairKey& k) const {
      std::size_t x = 0, y = 0;
      std::memcpy(&x, k.a.data(), sizeof x);
      std::memcpy(&y, k.b.data(), sizeof y);
      return x ^ (y * 0x9E3779B97F4A7C15ull);
    }
  };
  struct PairCounts {
    Counts counts;
    std::uint64_t round = 0;
  };
  std::unordered_map<PairKey, PairCounts, PairHash> pairs;

  // Counts of a working file (against the blob `base`, or its own lines when untracked).
  struct FileCounts {
    worktree::FileStamp stamp;
    RawOid base{};
    bool has_base = false;
    Counts counts;
    std::uint64_t round = 0;
  };
  std::unordered_map<std::string, FileCounts> files;

  // What the last direct status saw, so that a refresh told which paths changed re-examines
  // only those (status_update). Valid while the index file and HEAD's tree are the ones it was
  // computed from; anything else that could change many paths at once (ignore or attribute
  // rules, configuration, references) makes the caller run a full status instead.
  //
  // Per path it holds the index entry compared (`tracked`, in index order); the stat data seen
  // and the content ids and counts derived from them live in `hashed` and `files` above, keyed
  // by stamp; the kind of change and the counts are the entries of `lists`. Whether a folder
  // holds only untracked files is not stored: it is whether any index name lies below it, one
  // binary search in `tracked`.
  struct Kept {
    std::shared_ptr<const IndexFile> index;  // holds the paths of `tracked` and `conflicts`
    std::optional<RawOid> head;
    scan::Options options;
    bool attributes = false;
    std::vector<scan::Tracked> tracked;
    std::vector<std::pair<std::string_view, const IndexEntry*>> conflicts;  // path, stage 2 entry
    std::vector<std::string> links;                                         // untracked symbolic links listed (sorted)
    StatusLists lists;
  };
  std::optional<Kept> kept;
};

// Line counting for the status lists, through the cache. `odb` and `repo` belong to the calling
// thread. Files or blobs above kMaxCountedBytes, binary contents and anything that cannot be
// read count (0, 0).
//
// `attributes`: whether .gitattributes or similar may apply (see outside_attributes_apply).
// Without them the working file is compared as it is and diffs use the default driver, which
// spares libgit2's attribute look-ups.
class LineCounter {
 public:
  LineCounter(git_repository* repo, StatusCache::Impl& cache, std::string workdir, bool attributes);
  ~LineCounter();
  LineCounter(const LineCounter&) = delete;
  LineCounter& operator=(const LineCounter&) = delete;

  // Between two blobs (either side absent); `path` names the file for its attributes.
  Counts blobs(const RawOid* old_id, const RawOid* new_id, const char* path);
  // Between the blob `base` (absent: nothing) and the working file `path` with stamp `stamp`.
  Counts worktree(const RawOid* base, const std::string& path, const worktree::FileStamp& stamp);
  // An untracked file: its number of lines (0 when it holds a NUL byte), as its additions.
  Counts untracked(const std::string& path);

 private:
  bool blob_too_large(const RawOid& id);

  git_repository* repo_;
  StatusCache::Impl& cache_;
  std::string workdir_;
  bool attributes_;
  git_odb* odb_ = nullptr;
};

// Lines of `text` (a last line without "\n" counts); 0 when it holds a NUL byte. Saturates.
std::uint32_t count_text_lines(std::string_view text);

}  // namespace quor::git
