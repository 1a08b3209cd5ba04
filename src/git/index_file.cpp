#include "git/index_file.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/big_endian.h"
#include "git/sha1.h"

namespace quor::git {
namespace {

constexpr std::size_t kHashSize = 20;
constexpr std::size_t kIndexHeaderSize = 12;
constexpr std::size_t kStatSize = 40;  // ten 32-bit fields before the id
// No path git can check out is longer; a longer one is damage, or a file made to be expensive.
constexpr std::size_t kMaxPath = PATH_MAX;
// Version 4 stores each path as a change of the one before, so a small file can name paths of
// any total size: 40,000 entries of 65 bytes, each one byte longer than the last, expand to
// 800 MB. Every entry also carries 62 bytes of its own, so a real tree expands to about its
// file's size (twice that for deep, long names); beyond this multiple the file was made to
// cost memory, and is refused before it can.
constexpr std::size_t kMaxExpansion = 8;

using core::be32;

std::uint16_t be16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>((u[0] << 8) | u[1]);
}

Error corrupt(const std::string& why) { return Error{"index file corrupt: " + why}; }

// The offset encoding of version 4 (a variant of base-128 where each continuation adds one),
// read from bytes before `end` (the checksum is not part of an entry).
std::optional<std::uint64_t> varint(const std::string& data, std::size_t& pos, std::size_t end) {
  if (pos >= end) return std::nullopt;
  unsigned char c = static_cast<unsigned char>(data[pos++]);
  std::uint64_t value = c & 127;
  while (c & 128) {
    value += 1;
    if (value >> 56) return std::nullopt;
    if (pos >= end) return std::nullopt;
    c = static_cast<unsigned char>(data[pos++]);
    value = (value << 7) + (c & 127);
  }
  return value;
}

// Byte-wise path order, then stage: the order git writes entries in.
bool in_order(std::string_view a, int stage_a, std::string_view b, int stage_b) {
  int c = a.compare(b);
  return c < 0 || (c == 0 && stage_a < stage_b);
}

}  // namespace

Result<IndexFile> IndexFile::load(const std::string& path) {
  auto file = worktree::read_whole(path);
  if (!file) return file.error();
  if (!*file) return IndexFile();
  auto stamp = (*file)->stamp;
  auto index = parse(std::move((*file)->data));
  if (!index) return index;
  index->stamp_ = stamp;
  return index;
}

Result<IndexFile> IndexFile::parse(std::string data) {
  IndexFile out;
  out.exists_ = true;
  if (data.size() < kIndexHeaderSize + kHashSize) return corrupt("index file smaller than expected");
  if (std::memcmp(data.data(), "DIRC", 4) != 0) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", be32(data.data()));
    return corrupt(std::string("bad signature ") + hex);
  }
  const std::uint32_t version = be32(data.data() + 4);
  if (version < 2 || version > 4) return corrupt("bad index version " + std::to_string(version));
  // Entries address their paths with 32-bit offsets.
  if (data.size() > UINT32_MAX) return corrupt("index file larger than 4 GiB");
  const std::size_t end = data.size() - kHashSize;
  // index.skipHash writes a null checksum; anything else must match.
  static const std::uint8_t zero[kHashSize] = {};
  if (std::memcmp(data.data() + end, zero, kHashSize) != 0) {
    Sha1Digest digest = sha1(data.data(), end);
    if (std::memcmp(digest.data(), data.data() + end, kHashSize) != 0) {
      return corrupt("bad index file sha1 signature");
    }
  }
  const std::uint32_t count = be32(data.data() + 8);
  std::size_t pos = kIndexHeaderSize;
  if (auto ok = out.parse_entries(data, pos, version, count); !ok) return ok.error();
  if (auto ok = out.parse_extensions(data, pos, end); !ok) return ok.error();
  if (out.supported() && !out.deferred_.empty()) return corrupt(out.deferred_);
  if (version != 4) out.paths_ = std::move(data);  // the entries' paths point into the file
  return out;
}

Result<void> IndexFile::parse_entries(const std::string& data, std::size_t& pos, std::uint32_t version,
                                      std::uint32_t count) {
  const std::size_t end = data.size() - kHashSize;
  // Every entry takes at least 62 bytes plus a NUL: a count beyond that is damage, and must not
  // become a huge reservation.
  if (count > end / 63 + 1) return corrupt("entry count beyond the file size");
  entries_.reserve(count);
  std::string previous;  // version 4: the path the next one is a change of
  const std::size_t max_paths = std::min<std::size_t>(kMaxExpansion * data.size() + kMaxPath, UINT32_MAX);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t start = pos;
    if (pos > end || end - pos < kStatSize + kHashSize + 2) return corrupt("entry beyond the end of the file");
    IndexEntry e;
    const char* p = data.data() + pos;
    e.ctime_s = be32(p);
    e.ctime_ns = be32(p + 4);
    e.mtime_s = be32(p + 8);
    e.mtime_ns = be32(p + 12);
    e.dev = be32(p + 16);
    e.ino = be32(p + 20);
    e.mode = be32(p + 24);
    e.uid = be32(p + 28);
    e.gid = be32(p + 32);
    e.size = be32(p + 36);
    std::memcpy(e.oid.data(), p + kStatSize, kHashSize);
    e.flags = be16(p + kStatSize + kHashSize);
    pos += kStatSize + kHashSize + 2;
    if (e.flags & 0x4000) {
      if (version < 3) return corrupt("extended flags in a version 2 index");
      if (end - pos < 2) return corrupt("entry beyond the end of the file");
      e.extended_flags = be16(data.data() + pos);
      pos += 2;
    }
    std::string_view path;
    if (version == 4) {
      auto strip = varint(data, pos, end);
      if (!strip || *strip > previous.size()) return corrupt("bad path prefix");
      const char* nul = static_cast<const char*>(std::memchr(data.data() + pos, '\0', end - pos));
      if (!nul) return corrupt("unterminated path");
      const std::size_t kept = previous.size() - static_cast<std::size_t>(*strip);
      const std::size_t added = static_cast<std::size_t>(nul - (data.data() + pos));
      if (kept + added > kMaxPath) return corrupt("path longer than " + std::to_string(kMaxPath) + " bytes");
      if (paths_.size() + kept + added + 1 > max_paths) return corrupt("paths expand beyond the file's size");
      previous.resize(kept);
      previous.append(data.data() + pos, added);
      pos = static_cast<std::size_t>(nul - data.data()) + 1;
      e.path_offset = static_cast<std::uint32_t>(paths_.size());
      e.path_size = static_cast<std::uint32_t>(previous.size());
      // Each path keeps its NUL, as in the file itself, so that it can go to C functions as
      // it is.
      paths_.append(previous.c_str(), previous.size() + 1);
      path = std::string_view(paths_).substr(e.path_offset, e.path_size);
    } else {
      const char* nul = static_cast<const char*>(std::memchr(data.data() + pos, '\0', end - pos));
      if (!nul) return corrupt("unterminated path");
      const std::size_t len = static_cast<std::size_t>(nul - (data.data() + pos));
      if (len > kMaxPath) return corrupt("path longer than " + std::to_string(kMaxPath) + " bytes");
      e.path_offset = static_cast<std::uint32_t>(pos);
      e.path_size = static_cast<std::uint32_t>(len);
      path = std::string_view(data.data() + pos, len);
      // Padded with one to eight NULs to a multiple of eight bytes from the entry's start.
      pos = start + ((pos + len - start + 8) & ~std::size_t{7});
      if (pos > end) return corrupt("entry beyond the end of the file");
    }
    // A split index has entries without names (they replace entries of the shared index):
    // such faults count only if no extension says the file is something else.
    const std::size_t name_bits = e.flags & 0xFFF;
    if (path.empty() || (name_bits < 0xFFF && name_bits != path.size())) {
      if (deferred_.empty()) deferred_ = "bad path length";
    } else if (!entries_.empty()) {
      const IndexEntry& last = entries_.back();
      std::string_view last_path = version == 4 ? std::string_view(paths_).substr(last.path_offset, last.path_size)
                                                : std::string_view(data).substr(last.path_offset, last.path_size);
      if (!in_order(last_path, last.stage(), path, e.stage()) && deferred_.empty()) {
        deferred_ = "unordered stage entries";
      }
    }
    entries_.push_back(e);
  }
  return {};
}

Result<void> IndexFile::parse_extensions(const std::string& data, std::size_t pos, std::size_t end) {
  while (pos < end) {
    if (end - pos < 8) return corrupt("truncated extension");
    const char* sig = data.data() + pos;
    const std::uint32_t size = be32(sig + 4);
    pos += 8;
    if (size > end - pos) return corrupt("extension beyond the end of the file");
    std::string_view body(data.data() + pos, size);
    if (std::memcmp(sig, "TREE", 4) == 0) {
      // A cache tree we cannot read only costs speed: drop it.
      if (!parse_cache_tree(body)) trees_.clear();
    } else if (sig[0] < 'A' || sig[0] > 'Z') {
      // Required extensions ("link": split index, "sdir": sparse index) change what the
      // entries mean.
      unsupported_ = "index extension '" + std::string(sig, 4) + "'";
    }
    pos += size;
  }
  return {};
}

Result<void> IndexFile::parse_cache_tree(std::string_view ext) {
  // Pre-order: a node's path component, "<entries> <subtrees>\n", its id when entries >= 0, then
  // its subtrees. Folder paths are rebuilt with a stack of (path, subtrees still to read).
  struct Open {
    std::string path;
    long remaining;
  };
  std::vector<Open> stack;
  std::size_t pos = 0;
  // Each node repeats its parents' names: a deep chain of one-letter folders would hold the
  // square of its size. Bounded as the entries' paths are.
  std::size_t path_bytes = 0;
  const std::size_t max_path_bytes = kMaxExpansion * ext.size() + kMaxPath;
  while (pos < ext.size()) {
    auto nul = ext.find('\0', pos);
    if (nul == std::string_view::npos) return Error{"tree"};
    std::string_view name = ext.substr(pos, nul - pos);
    pos = nul + 1;
    auto nl = ext.find('\n', pos);
    if (nl == std::string_view::npos) return Error{"tree"};
    std::string counts(ext.substr(pos, nl - pos));
    pos = nl + 1;
    long entries = 0, subtrees = 0;
    if (std::sscanf(counts.c_str(), "%ld %ld", &entries, &subtrees) != 2 || subtrees < 0) { return Error{"tree"}; }
    while (!stack.empty() && stack.back().remaining == 0) stack.pop_back();
    std::string path;
    if (!stack.empty()) {
      --stack.back().remaining;
      const std::string& parent = stack.back().path;
      if (parent.size() + 1 + name.size() > kMaxPath) return Error{"tree"};
      path = parent.empty() ? std::string(name) : parent + "/" + std::string(name);
    } else if (!name.empty()) {
      return Error{"tree"};
    }
    path_bytes += path.size();
    if (path_bytes > max_path_bytes) return Error{"tree"};
    if (entries >= 0) {
      if (ext.size() - pos < kHashSize) return Error{"tree"};
      RawOid oid;
      std::memcpy(oid.data(), ext.data() + pos, kHashSize);
      pos += kHashSize;
      trees_.emplace(path, oid);
    }
    stack.push_back(Open{std::move(path), subtrees});
  }
  return {};
}

const RawOid* IndexFile::cached_tree(std::string_view dir) const {
  auto it = trees_.find(std::string(dir));
  return it == trees_.end() ? nullptr : &it->second;
}

}  // namespace quor::git
