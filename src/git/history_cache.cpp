#include "git/history_cache.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/big_endian.h"
#include "core/safe_file.h"
#include "git/history_cache_fs.h"
#include "git/mapped_file.h"
#include "git/sha1.h"

namespace quor::git {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCacheHeaderSize = 8;
constexpr std::size_t kCacheTocEntrySize = 12;
constexpr std::uint32_t kCacheNoParent = 0x70000000;
constexpr std::uint32_t kCacheHighBit = 0x80000000;
constexpr std::uint64_t kMaxLevel = (1U << 30) - 1;  // what the 30 bits of CDAT hold
constexpr std::uint64_t kMaxTime = (1ULL << 34) - 1;

using core::be32;
using core::be64;

void put32(std::string& out, std::uint32_t v) {
  const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
  out.append(b, 4);
}
void put64(std::string& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v >> 32));
  put32(out, static_cast<std::uint32_t>(v));
}

// The owner chunk's text, found by walking the chunk table (CommitGraphFile checks the rest).
std::optional<std::string_view> owner_chunk(const unsigned char* p, std::size_t size) {
  if (size < kCacheHeaderSize + kCacheTocEntrySize + kOidRawSize) return std::nullopt;
  const std::size_t chunks = p[6];
  const std::size_t toc_end = kCacheHeaderSize + (chunks + 1) * kCacheTocEntrySize;
  const std::size_t body_end = size - kOidRawSize;
  if (toc_end > body_end) return std::nullopt;
  for (std::size_t i = 0; i < chunks; ++i) {
    const unsigned char* e = p + kCacheHeaderSize + i * kCacheTocEntrySize;
    if (std::memcmp(e, "QOWN", 4) != 0) continue;
    const std::uint64_t start = be64(e + 4);
    const std::uint64_t next = be64(e + kCacheTocEntrySize + 4);
    if (start < toc_end || next < start || next > body_end) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(p + start), next - start);
  }
  return std::nullopt;
}

// A cache file is known again by its stamp: the program reloads its history every few seconds,
// and hashing megabytes each time would cost more than the walk it saves, as would hashing
// again a file already found wanting.
using FileStamp = worktree::FileStamp;
using history_cache_fs::regular_file_stamp;

std::mutex known_mutex;
// Files by path: the stamp they had when their checksum was found right, or found wanting.
struct Known {
  std::map<std::string, FileStamp> verified;
  std::map<std::string, FileStamp> rejected;
};
Known& known() {
  static Known k;
  return k;
}

void remember_rejected(const std::string& file, const FileStamp& stamp) {
  std::lock_guard lock(known_mutex);
  known().verified.erase(file);
  known().rejected[file] = stamp;
}

// Only the user's own files and folders are trusted: another user's, or one anybody else may
// write, could say anything.
bool trusted(int fd, bool folder) { return history_cache_fs::owned_by_user_alone(fd, folder); }

// The cache folder: its last two folders ("quor/history" under the user's cache folder) are
// ours, made owner-only and never followed when they are links; what is above them is the
// user's, followed as given.
Result<safe_file::Dir> open_cache_dir(const fs::path& dir, safe_file::Create create) {
  std::vector<std::string> parts;
  fs::path base = dir;
  while (parts.size() < 2 && base.has_filename() && base.has_parent_path() && base.parent_path() != base) {
    parts.insert(parts.begin(), base.filename().string());
    base = base.parent_path();
  }
  if (create == safe_file::Create::Yes) {
    std::error_code ec;
    fs::create_directories(base, ec);
  }
  auto opened = parts.size() == 2   ? safe_file::open_dir(base, {parts[0], parts[1]}, create)
                : parts.size() == 1 ? safe_file::open_dir(base, {parts[0]}, create)
                                    : safe_file::open_dir(base);
  if (opened && !trusted(opened->fd(), true)) return Error{"not the user's own folder: " + dir.string()};
  return opened;
}

// Temporaries left by a program ended between writing a cache and renaming it: ours, and the
// "<name>.graph.XXXXXX" of older versions.
bool legacy_temporary(std::string_view name) {
  constexpr std::string_view kInfix = ".graph.";
  constexpr std::size_t kSuffix = kInfix.size() + 6;
  return name.size() > kSuffix && name.substr(name.size() - kSuffix, kInfix.size()) == kInfix;
}

bool replace_file(const fs::path& file, std::string_view data) {
  auto dir = open_cache_dir(file.parent_path(), safe_file::Create::Yes);
  if (!dir) return false;
  // A writer takes well under a second: an hour-old temporary is no other program's work.
  safe_file::remove_stale_temporaries(*dir, std::chrono::hours(1), legacy_temporary);
  return safe_file::write_file(*dir, file.filename().string(), data, {.mode = 0600, .durable = false}).ok();
}

// The size a cache of `count` commits has, with `edges` bytes of octopus parents, for
// `common_dir`: what a file must measure before its checksum is worth computing.
std::uint64_t expected_size(std::size_t chunks, std::uint64_t count, std::uint64_t edges,
                            const std::string& common_dir) {
  return kCacheHeaderSize + (chunks + 1) * kCacheTocEntrySize + 256 * 4 + count * (kOidRawSize + kOidRawSize + 16) +
         edges + common_dir.size() + kOidRawSize;
}

// Whether the file's chunk table is the one write_history_cache writes for `common_dir`: our
// chunks only, each of the size the commit count gives (octopus parents at most one a commit).
bool layout_fits(const unsigned char* p, std::size_t size, const std::string& common_dir) {
  if (size < kCacheHeaderSize + kCacheTocEntrySize + kOidRawSize || std::memcmp(p, "CGPH", 4) != 0) return false;
  const std::size_t chunks = p[6];
  if (chunks < 4 || chunks > 5 || p[7] != 0) return false;
  const std::size_t toc_end = kCacheHeaderSize + (chunks + 1) * kCacheTocEntrySize;
  if (toc_end + 256 * 4 > size) return false;
  std::uint64_t count = 0;
  std::uint64_t edges = 0;
  for (std::size_t i = 0; i < chunks; ++i) {
    const unsigned char* e = p + kCacheHeaderSize + i * kCacheTocEntrySize;
    const std::uint64_t start = be64(e + 4);
    const std::uint64_t next = be64(e + kCacheTocEntrySize + 4);
    if (start < toc_end || next < start || next > size) return false;
    if (std::memcmp(e, "OIDF", 4) == 0) {
      if (next - start != 256 * 4) return false;
      count = be32(p + start + 255 * 4);
    } else if (std::memcmp(e, "EDGE", 4) == 0) {
      edges = next - start;
    } else if (std::memcmp(e, "OIDL", 4) != 0 && std::memcmp(e, "CDAT", 4) != 0 && std::memcmp(e, "QOWN", 4) != 0) {
      return false;
    }
  }
  if (count == 0 || count >= kCacheNoParent || edges > 4 * count) return false;
  return size == expected_size(chunks, count, edges, common_dir) && size <= kHistoryCacheMaxBytes;
}

// Hashing a file of gigabytes touches every page: each window is let go once hashed, so what
// stays resident is one window, not the file.
void release_window(const void* at, std::size_t size) { MappedFile::release_pages(at, size); }
constexpr std::size_t kHashWindow = 16 << 20;

std::atomic<std::size_t> checksums_computed{0};

struct Record {
  git_oid id;
  std::uint32_t first_parent = 0;  // into the parent id list
  std::uint32_t parent_count = 0;
  std::uint64_t time = 0;
  std::uint64_t level = 0;  // 0: not computed yet
};

}  // namespace

fs::path history_cache_file(const fs::path& cache_dir, const std::string& common_dir, const std::string& workdir) {
  if (cache_dir.empty() || common_dir.empty()) return {};
  // Links above our two folders are the user's and are resolved; ours are taken as named
  // (open_cache_dir never follows them).
  std::error_code ec;
  const fs::path ours = cache_dir.parent_path().filename() / cache_dir.filename();
  const fs::path dir = fs::weakly_canonical(cache_dir.parent_path().parent_path(), ec) / ours;
  if (ec) return {};
  auto inside = [&dir](const std::string& root) {
    if (root.empty()) return false;
    std::error_code e;
    std::string r = fs::weakly_canonical(root, e).string();
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    const std::string d = dir.string();
    return !e && (d == r || d.starts_with(r + "/"));
  };
  if (inside(common_dir) || inside(workdir)) return {};
  const Sha1Digest h = sha1(common_dir.data(), common_dir.size());
  static const char* digits = "0123456789abcdef";
  std::string name;
  for (std::uint8_t b : h) {
    name += digits[b >> 4];
    name += digits[b & 15];
  }
  return dir / (name + ".graph");
}

std::optional<CommitGraphFile> load_history_cache(const fs::path& file, const std::string& common_dir) {
  auto dir = open_cache_dir(file.parent_path(), safe_file::Create::No);
  if (!dir) return std::nullopt;
  auto opened = safe_file::open_regular(*dir, file.filename().string());
  if (!opened || !trusted(opened->fd(), false)) return std::nullopt;
  const auto before = regular_file_stamp(opened->fd());
  if (!before || before->size == 0 || before->size > kHistoryCacheMaxBytes) { return std::nullopt; }
  const std::string key = file.string();
  bool verified = false;
  {
    std::lock_guard lock(known_mutex);
    auto r = known().rejected.find(key);
    if (r != known().rejected.end() && r->second == *before) return std::nullopt;  // found wanting already
    auto v = known().verified.find(key);
    verified = v != known().verified.end() && v->second == *before;
  }
  auto mapped = MappedFile::map(opened->fd());
  if (!mapped || mapped->size() != before->size) return std::nullopt;
  const unsigned char* p = mapped->data();
  const std::size_t size = mapped->size();
  auto owner = owner_chunk(p, size);
  if (!owner || *owner != common_dir) return std::nullopt;  // another repository's, or none
  if (!verified) {
    if (!layout_fits(p, size, common_dir)) {
      remember_rejected(key, *before);
      return std::nullopt;
    }
    ++checksums_computed;
    const Sha1Digest sum = sha1(p, size - kOidRawSize, kHashWindow, release_window);
    if (regular_file_stamp(opened->fd()) != before) return std::nullopt;  // changed while being read
    if (std::memcmp(sum.data(), p + size - kOidRawSize, kOidRawSize) != 0) {
      remember_rejected(key, *before);
      return std::nullopt;
    }
  }
  auto graph = CommitGraphFile::from_file(std::move(*mapped));
  // Our files hold levels; corrected dates would mean someone else's file.
  if (!graph || graph->uses_corrected_dates()) {
    remember_rejected(key, *before);
    return std::nullopt;
  }
  if (!verified) {
    std::lock_guard lock(known_mutex);
    known().verified[key] = *before;
    known().rejected.erase(key);
  }
  return graph;
}

std::size_t history_cache_checksums_computed() { return checksums_computed; }

void drop_history_cache(const fs::path& file) {
  if (file.empty()) return;
  auto dir = open_cache_dir(file.parent_path(), safe_file::Create::No);
  if (dir) (void)safe_file::remove_file(*dir, file.filename().string());
}

bool write_history_cache(const fs::path& file, const std::string& common_dir, const CommitGraphFile* base,
                         const std::vector<LearnedCommit>& learned) {
  if (file.empty()) return false;
  if (base && base->uses_corrected_dates()) base = nullptr;
  std::vector<Record> records;
  std::vector<git_oid> parents;
  const std::uint32_t base_count = base ? base->size() : 0;
  records.reserve(std::size_t{base_count} + learned.size());
  if (base) {
    CommitGraphFile::Entry e;
    for (std::uint32_t pos = 0; pos < base_count; ++pos) {
      if (!base->read(pos, e)) return false;
      Record r;
      git_oid_fromraw(&r.id, base->oid_at(pos));
      r.first_parent = static_cast<std::uint32_t>(parents.size());
      r.parent_count = static_cast<std::uint32_t>(e.parents.size());
      for (std::uint32_t p : e.parents) {
        git_oid id;
        git_oid_fromraw(&id, base->oid_at(p));
        parents.push_back(id);
      }
      r.time = e.commit_time;
      r.level = e.generation;
      records.push_back(r);
    }
  }
  for (const LearnedCommit& c : learned) {
    if (base && base->find(c.id.id)) continue;
    if (c.time < 0 || static_cast<std::uint64_t>(c.time) > kMaxTime) return false;
    Record r;
    r.id = c.id;
    r.first_parent = static_cast<std::uint32_t>(parents.size());
    r.parent_count = static_cast<std::uint32_t>(c.parents.size());
    parents.insert(parents.end(), c.parents.begin(), c.parents.end());
    r.time = static_cast<std::uint64_t>(c.time);
    records.push_back(r);
  }
  if (records.empty() || records.size() >= kCacheNoParent) return false;

  std::sort(records.begin(), records.end(),
            [](const Record& a, const Record& b) { return git_oid_cmp(&a.id, &b.id) < 0; });
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (git_oid_equal(&records[i - 1].id, &records[i].id)) return false;  // a commit learned twice
  }
  auto position = [&records](const git_oid& id) -> std::uint32_t {
    auto it = std::lower_bound(records.begin(), records.end(), id,
                               [](const Record& r, const git_oid& x) { return git_oid_cmp(&r.id, &x) < 0; });
    if (it == records.end() || !git_oid_equal(&it->id, &id)) return kCacheNoParent;
    return static_cast<std::uint32_t>(it - records.begin());
  };
  // Parent positions, then levels by an explicit depth-first walk (histories are deeper than
  // any stack).
  std::vector<std::uint32_t> parent_pos(parents.size());
  for (std::size_t i = 0; i < parents.size(); ++i) {
    parent_pos[i] = position(parents[i]);
    if (parent_pos[i] == kCacheNoParent) return false;  // the set would not be closed
  }
  std::vector<std::uint32_t> stack;
  std::vector<bool> on_stack(records.size());
  for (std::uint32_t start = 0; start < records.size(); ++start) {
    if (records[start].level != 0) continue;
    stack.push_back(start);
    while (!stack.empty()) {
      const std::uint32_t n = stack.back();
      Record& r = records[n];
      if (r.level != 0) {
        stack.pop_back();
        continue;
      }
      on_stack[n] = true;
      std::uint64_t level = 1;
      bool pending = false;
      for (std::uint32_t i = 0; i < r.parent_count; ++i) {
        const std::uint32_t p = parent_pos[r.first_parent + i];
        if (records[p].level == 0) {
          if (on_stack[p]) return false;  // a cycle: no commit history has one
          stack.push_back(p);
          pending = true;
        } else {
          level = std::max(level, records[p].level + 1);
        }
      }
      if (pending) continue;
      r.level = std::min(level, kMaxLevel);
      on_stack[n] = false;
      stack.pop_back();
    }
  }

  // The file: header, chunk table, OIDF, OIDL, CDAT, EDGE, QOWN, checksum.
  std::string edge;
  std::string cdat;
  cdat.reserve(records.size() * (kOidRawSize + 16));
  const std::string zero_tree(kOidRawSize, '\0');  // the walk never reads the tree
  for (const Record& r : records) {
    cdat += zero_tree;
    const std::uint32_t* pp = parent_pos.data() + r.first_parent;
    put32(cdat, r.parent_count > 0 ? pp[0] : kCacheNoParent);
    if (r.parent_count <= 1) {
      put32(cdat, kCacheNoParent);
    } else if (r.parent_count == 2) {
      put32(cdat, pp[1]);
    } else {
      put32(cdat, kCacheHighBit | static_cast<std::uint32_t>(edge.size() / 4));
      for (std::uint32_t i = 1; i < r.parent_count; ++i)
        put32(edge, pp[i] | (i + 1 == r.parent_count ? kCacheHighBit : 0));
    }
    put32(cdat, static_cast<std::uint32_t>(r.level << 2 | r.time >> 32));
    put32(cdat, static_cast<std::uint32_t>(r.time));
  }
  std::string oidf;
  std::string oidl;
  oidl.reserve(records.size() * kOidRawSize);
  std::uint32_t bucket_end = 0;
  for (unsigned b = 0; b < 256; ++b) {
    while (bucket_end < records.size() && records[bucket_end].id.id[0] == b) ++bucket_end;
    put32(oidf, bucket_end);
  }
  for (const Record& r : records) oidl.append(reinterpret_cast<const char*>(r.id.id), kOidRawSize);

  struct Chunk {
    const char* id;
    const std::string* data;
  };
  std::vector<Chunk> chunks = {{"OIDF", &oidf}, {"OIDL", &oidl}, {"CDAT", &cdat}};
  if (!edge.empty()) chunks.push_back({"EDGE", &edge});
  chunks.push_back({"QOWN", &common_dir});
  std::string out = "CGPH";
  out += '\x01';  // version
  out += '\x01';  // SHA-1
  out += static_cast<char>(chunks.size());
  out += '\0';  // no base layers
  std::uint64_t offset = kCacheHeaderSize + (chunks.size() + 1) * kCacheTocEntrySize;
  for (const Chunk& c : chunks) {
    out.append(c.id, 4);
    put64(out, offset);
    offset += c.data->size();
  }
  put32(out, 0);
  put64(out, offset);
  for (const Chunk& c : chunks) out += *c.data;
  const Sha1Digest sum = sha1(out.data(), out.size());
  out.append(reinterpret_cast<const char*>(sum.data()), sum.size());
  return replace_file(file, out);
}

}  // namespace quor::git
