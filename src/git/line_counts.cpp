// Line counts of the status lists, once per file version (see status_cache.h).
#include <git2.h>

#include <cstring>
#include <limits>

#include "git/libgit.h"
#include "git/status_cache_impl.h"

namespace quor::git {
namespace {

// Every count saturates at this value, so a file with more than 2^32-1 changed lines reports the
// maximum instead of wrapping round.
constexpr std::uint32_t kMaxCount = std::numeric_limits<std::uint32_t>::max();

// Copies the 20 raw bytes held in the cache into libgit2's id type, for the object database and
// blob look-ups below.
git_oid to_git(const RawOid& id) {
  git_oid out;
  git_oid_fromraw(&out, id.data());
  return out;
}

// Counts of a patch; binary files have no lines and count (0, 0).
Counts patch_counts(git_patch* patch) {
  size_t added = 0, deleted = 0;
  // A missing patch or failed statistics count as (0, 0); the error is cleared so that a later
  // last_error does not report it.
  if (!patch || git_patch_line_stats(nullptr, &added, &deleted, patch) < 0) {
    git_error_clear();
    return {};
  }
  auto clamp = [](size_t v) { return v > kMaxCount ? kMaxCount : static_cast<std::uint32_t>(v); };
  return Counts{clamp(added), clamp(deleted)};
}

git_diff_options count_options() {
  git_diff_options opts;
  git_diff_options_init(&opts, GIT_DIFF_OPTIONS_VERSION);
  opts.context_lines = 0;  // counts do not depend on the context; less to produce
  return opts;
}

// Removes every entry whose round was not stamped in round `round`, so what the last status no
// longer asked about is forgotten.
template <class Map>
void drop_unused(Map& m, std::uint64_t round) {
  for (auto it = m.begin(); it != m.end();) {
    if (it->second.round != round) it = m.erase(it);
    else ++it;
  }
}

}  // namespace

StatusCache::StatusCache() : impl_(std::make_unique<Impl>()) {}
StatusCache::~StatusCache() = default;
StatusCache::StatusCache(StatusCache&&) noexcept = default;
StatusCache& StatusCache::operator=(StatusCache&&) noexcept = default;

// A different git directory resets the whole cache but keeps the counts switch and depth; every
// call then starts a new round, which each cache hit below stamps on the entries it uses.
void StatusCache::Impl::begin(const std::string& dir) {
  if (dir != gitdir) {
    const bool keep_counts = counts;
    const unsigned keep_depth = depth;
    *this = Impl();
    counts = keep_counts;
    depth = keep_depth;
    gitdir = dir;
  }
  ++round;
}

// Runs after a status: all four maps lose the entries this round did not touch.
void StatusCache::Impl::end() {
  drop_unused(hashed, round);
  drop_unused(pairs, round);
  drop_unused(files, round);
  drop_unused(submodules, round);
}

// Text holding a NUL byte is taken as binary and counts 0. A last line without a newline still
// counts: "a\nb" gives 2, "a\n" gives 1, "" gives 0.
std::uint32_t count_text_lines(std::string_view text) {
  if (std::memchr(text.data(), '\0', text.size())) return 0;
  std::uint32_t lines = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (lines != kMaxCount) ++lines;
    if (!nl) break;
    p = static_cast<const char*>(nl) + 1;
  }
  return lines;
}

LineCounter::LineCounter(git_repository* repo, StatusCache::Impl& cache, std::string workdir, bool attributes)
    : repo_(repo), cache_(cache), workdir_(std::move(workdir)), attributes_(attributes) {
  // Without an object database every blob counts as too large, so counts come out zero instead of
  // failing.
  if (git_repository_odb(&odb_, repo_) < 0) {
    git_error_clear();
    odb_ = nullptr;
  }
}

LineCounter::~LineCounter() {
  if (odb_) git_odb_free(odb_);
}

// Reads only the object's header, so an oversized blob is refused without inflating it; an
// unreadable one is refused too.
bool LineCounter::blob_too_large(const RawOid& id) {
  if (!odb_) return true;
  git_oid oid = to_git(id);
  size_t size = 0;
  git_object_t type = GIT_OBJECT_INVALID;
  if (git_odb_read_header(&size, &type, odb_, &oid) < 0) {
    git_error_clear();
    return true;  // unreadable: nothing to count
  }
  return size > kMaxCountedBytes;
}

Counts LineCounter::blobs(const RawOid* old_id, const RawOid* new_id, const char* path) {
  if (!cache_.counts) return {};
  // An absent side keeps the default id in the key, so an added file and a deleted file with the
  // same blob get different keys.
  StatusCache::Impl::PairKey key;
  if (old_id) key.a = *old_id;
  if (new_id) key.b = *new_id;
  if (auto it = cache_.pairs.find(key); it != cache_.pairs.end()) {
    it->second.round = cache_.round;
    return it->second.counts;
  }
  Counts counts;
  // Either side over kMaxCountedBytes leaves the counts at zero; that zero is cached like any
  // other result.
  if (!(old_id && blob_too_large(*old_id)) && !(new_id && blob_too_large(*new_id))) {
    BlobPtr old_blob, new_blob;
    bool ok = true;
    // An absent side stays a null blob, which the diff takes as an empty file.
    for (auto [id, out] : {std::pair{old_id, &old_blob}, std::pair{new_id, &new_blob}}) {
      if (!id) continue;
      git_oid oid = to_git(*id);
      git_blob* raw = nullptr;
      if (git_blob_lookup(&raw, repo_, &oid) < 0) ok = false;
      out->reset(raw);
    }
    if (ok) {
      git_diff_options opts = count_options();
      git_patch* raw = nullptr;
      const char* as = attributes_ ? path : "";  // an empty path: no attribute look-up
      if (git_patch_from_blobs(&raw, old_blob.get(), as, new_blob.get(), as, &opts) == 0) {
        PatchPtr patch(raw);
        counts = patch_counts(patch.get());
      }
    }
    git_error_clear();
  }
  cache_.pairs[key] = StatusCache::Impl::PairCounts{counts, cache_.round};
  return counts;
}

Counts LineCounter::worktree(const RawOid* base, const std::string& path, const worktree::FileStamp& stamp) {
  if (!cache_.counts) return {};
  auto& slot = cache_.files[path];
  // A file without a base only matches a slot stored without one, so counts kept for an untracked
  // file are never reused for a tracked one.
  const bool same_base = base ? (slot.has_base && slot.base == *base) : !slot.has_base;
  if (slot.round != 0 && slot.stamp == stamp && same_base) {
    slot.round = cache_.round;
    return slot.counts;
  }
  Counts counts;
  if (!(base && blob_too_large(*base))) {
    auto file = worktree::read_capped(workdir_, path, kMaxCountedBytes, /*follow_leaf=*/false);
    if (file && !file->too_large && file->kind != worktree::Kind::Missing) {
      // The working file as it would be stored (line-ending and other clean filters).
      git_buf filtered{};
      const char* data = file->data.data();
      size_t size = file->data.size();
      git_filter_list* raw_filters = nullptr;
      if (attributes_ &&
          git_filter_list_load(&raw_filters, repo_, nullptr, path.c_str(), GIT_FILTER_TO_ODB, GIT_FILTER_DEFAULT) ==
              0 &&
          raw_filters) {
        // If filtering fails, the raw file bytes are diffed instead.
        if (git_filter_list_apply_to_buffer(&filtered, raw_filters, data, size) == 0) {
          data = filtered.ptr;
          size = filtered.size;
        }
        git_filter_list_free(raw_filters);
      }
      BlobPtr old_blob;
      bool ok = true;
      if (base) {
        git_oid oid = to_git(*base);
        git_blob* raw = nullptr;
        ok = git_blob_lookup(&raw, repo_, &oid) == 0;
        old_blob.reset(raw);
      }
      if (ok) {
        git_diff_options opts = count_options();
        git_patch* raw = nullptr;
        const char* as = attributes_ ? path.c_str() : "";
        if (git_patch_from_blob_and_buffer(&raw, old_blob.get(), as, data, size, as, &opts) == 0) {
          PatchPtr patch(raw);
          counts = patch_counts(patch.get());
        }
      }
      git_buf_dispose(&filtered);
    }
    git_error_clear();
  }
  // The slot is written even when reading or diffing failed, so that failure is not retried until
  // the stamp or base changes.
  slot.stamp = stamp;
  slot.has_base = base != nullptr;
  slot.base = base ? *base : RawOid{};
  slot.counts = counts;
  slot.round = cache_.round;
  return counts;
}

Counts LineCounter::untracked(const std::string& path) {
  if (!cache_.counts) return {};
  auto stamp = worktree::stamp_at(workdir_, path, /*follow_leaf=*/true);
  // A path that cannot be stamped (gone, for example) loses its slot and counts nothing.
  if (!stamp) {
    cache_.files.erase(path);
    return {};
  }
  auto& slot = cache_.files[path];
  if (slot.round != 0 && slot.stamp == *stamp && !slot.has_base) {
    slot.round = cache_.round;
    return slot.counts;
  }
  Counts counts;
  auto file = worktree::read_capped(workdir_, path, kMaxCountedBytes, /*follow_leaf=*/true);
  // Untracked files are not diffed: every line counts as added, and a file over the cap counts 0.
  if (file && !file->too_large) counts.added = count_text_lines(file->data);
  slot = StatusCache::Impl::FileCounts{*stamp, RawOid{}, false, counts, cache_.round};
  return counts;
}

}  // namespace quor::git
