/*
 * Reads git commit-graph files, either a single file or a layered chain, directly from memory
 * mappings. load tries the single file first; otherwise it reads the chain's list of layer hashes
 * and parses each layer. Each layer must name exactly the earlier layers as its bases, and it gets
 * a global base equal to the sum of the earlier layers' counts. parse_layer checks the header,
 * chunk table, chunk sizes, fan-out order and id order before keeping pointers into the mapping.
 * find searches the layers newest first, using the fan-out and a binary search. read decodes one
 * record's time, generation and parents, and rejects any parent outside the layers up to its own.
 */
#include "git/commit_graph_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include "core/big_endian.h"

namespace quor::git {

namespace {

// This is the "no parent" marker in a data record. Layer counts are kept below it, so no real
// position ever equals it.
constexpr std::uint32_t kNoParent = 0x70000000;
// In p2 this bit marks an index into EDGE, in an EDGE entry it marks the last parent, and in GDA2
// it marks an index into GDO2.
constexpr std::uint32_t kHighBit = 0x80000000;
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTocEntrySize = 12;
// Each record holds a tree id, then four 32-bit words: parent 1, parent 2, generation plus the
// high time bits, and the low time bits. That is 20 + 16 = 36 bytes.
constexpr std::size_t kDataRecordSize = kOidRawSize + 16;

// Packs the four characters big-endian so the result compares equal to the be32 of the id stored
// in the chunk table.
constexpr std::uint32_t chunk_id(const char (&s)[5]) {
  return (std::uint32_t{static_cast<unsigned char>(s[0])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(s[1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(s[2])} << 8) | std::uint32_t{static_cast<unsigned char>(s[3])};
}

using core::be32;
using core::be64;

// Clamps at the maximum instead of wrapping around.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Only lowercase hex passes, so a chain line in uppercase makes load give nothing.
bool is_hex40(const std::string& s) {
  return s.size() == 2 * kOidRawSize &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Requires is_hex40(hex): 40 hex characters become 20 bytes, two nibbles per byte.
void to_raw(const std::string& hex, unsigned char* out) {
  auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (std::size_t i = 0; i < kOidRawSize; ++i) {
    out[i] = static_cast<unsigned char>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
  }
}

}  // namespace

std::optional<CommitGraphFile::Layer> CommitGraphFile::parse_layer(MappedFile file) {
  Layer layer(std::move(file));
  const unsigned char* p = layer.file.data();
  const std::size_t size = layer.file.size();
  // The smallest possible file: the header, the terminating table entry and the trailing checksum.
  if (size < kHeaderSize + kTocEntrySize + kOidRawSize) return std::nullopt;
  if (std::memcmp(p, "CGPH", 4) != 0) return std::nullopt;
  if (p[4] != 1 || p[5] != 1) return std::nullopt;  // version 1, SHA-1
  // Byte 6 is the chunk count and byte 7 the number of base layers.
  const std::size_t chunks = p[6];
  layer.base_count = p[7];

  // The table has chunks+1 entries; the extra one gives the end of the last chunk. With 3 chunks,
  // toc_end = 8 + 4*12 = 56.
  const std::size_t toc_end = kHeaderSize + (chunks + 1) * kTocEntrySize;
  const std::size_t body_end = size - kOidRawSize;  // the trailing checksum
  if (toc_end > body_end) return std::nullopt;
  // The terminating entry's id must be zero.
  if (be32(p + kHeaderSize + chunks * kTocEntrySize) != 0) return std::nullopt;

  struct Chunk {
    const unsigned char* at = nullptr;
    std::size_t len = 0;
  };
  Chunk oidf, oidl, cdat, edge, gda2, gdo2, base;
  for (std::size_t i = 0; i < chunks; ++i) {
    const unsigned char* e = p + kHeaderSize + i * kTocEntrySize;
    // Each chunk's length comes from the next entry's offset, so chunks must lie in table order;
    // next < start is rejected.
    const std::uint64_t start = be64(e + 4);
    const std::uint64_t next = be64(e + kTocEntrySize + 4);
    if (start < toc_end || next < start || next > body_end) return std::nullopt;
    Chunk c{p + start, static_cast<std::size_t>(next - start)};
    const std::uint32_t id = be32(e);
    Chunk* slot = id == chunk_id("OIDF")   ? &oidf
                  : id == chunk_id("OIDL") ? &oidl
                  : id == chunk_id("CDAT") ? &cdat
                  : id == chunk_id("EDGE") ? &edge
                  : id == chunk_id("GDA2") ? &gda2
                  : id == chunk_id("GDO2") ? &gdo2
                  : id == chunk_id("BASE") ? &base
                                           : nullptr;
    if (!slot) continue;                // chunks we do not use (Bloom filters, ...)
    if (slot->at) return std::nullopt;  // each chunk appears at most once
    *slot = c;
  }
  // The fan-out must be exactly 256 cumulative 4-byte counts.
  if (!oidf.at || !oidl.at || !cdat.at || oidf.len != 256 * 4) return std::nullopt;

  std::uint32_t prev = 0;
  // The counts must never decrease; the last one is the layer's commit count.
  for (int i = 0; i < 256; ++i) {
    std::uint32_t f = be32(oidf.at + 4 * i);
    if (f < prev) return std::nullopt;
    prev = f;
  }
  layer.count = prev;
  // Keeping the count below kNoParent means local positions can never collide with the marker.
  if (layer.count >= kNoParent) return std::nullopt;
  if (oidl.len != std::size_t{layer.count} * kOidRawSize) return std::nullopt;
  if (cdat.len != std::size_t{layer.count} * kDataRecordSize) return std::nullopt;
  // EDGE and GDO2 are optional: an absent chunk has length 0 and passes. BASE likewise passes when
  // base_count is 0.
  if (edge.len % 4 != 0 || gdo2.len % 8 != 0) return std::nullopt;
  if (gda2.at && gda2.len != std::size_t{layer.count} * 4) return std::nullopt;
  if (base.len != std::size_t{layer.base_count} * kOidRawSize) return std::nullopt;

  // `find` halves the ids of a fan-out bucket: ids out of order, or in the wrong bucket, would
  // hide commits the file holds, and a commit not found comes into a walk a second time, read
  // from its object. One pass over the ids, which every walk reads anyway.
  for (std::uint32_t i = 1; i < layer.count; ++i) {
    const unsigned char* id = oidl.at + std::size_t{i} * kOidRawSize;
    // Ids must be strictly ascending, so duplicates are rejected too.
    if (std::memcmp(id - kOidRawSize, id, kOidRawSize) >= 0) return std::nullopt;
  }
  // Bucket b spans [lo, hi). Because the ids ascend, checking that its first and last ids start
  // with byte b proves the whole bucket does.
  for (unsigned b = 0, lo = 0; b < 256; ++b) {
    const std::uint32_t hi = be32(oidf.at + 4 * b);
    if (lo < hi && (oidl.at[std::size_t{lo} * kOidRawSize] != b || oidl.at[std::size_t{hi - 1} * kOidRawSize] != b)) {
      return std::nullopt;
    }
    lo = hi;
  }

  layer.fanout = oidf.at;
  layer.oids = oidl.at;
  layer.data = cdat.at;
  layer.edges = edge.at;
  layer.edge_count = edge.len / 4;
  layer.gen_data = gda2.at;
  layer.gen_overflow = gdo2.at;
  layer.gen_overflow_count = gdo2.len / 8;
  layer.bases = base.at;
  return layer;
}

std::optional<CommitGraphFile> CommitGraphFile::load(const std::string& objects_dir) {
  const std::string info = objects_dir + "/info/";
  std::vector<std::string> hashes;  // base layer first
  // A present single file wins. If it is invalid, nothing is returned and the chain is not tried.
  if (auto single = MappedFile::open(info + "commit-graph")) return from_file(std::move(*single));

  auto chain = MappedFile::open(info + "commit-graphs/commit-graph-chain");
  if (!chain) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(chain->data()), chain->size());
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string line(text.substr(0, nl));
    // Handles a last line that has no newline.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty()) continue;
    if (!is_hex40(line)) return std::nullopt;
    hashes.push_back(std::move(line));
  }
  // At most 255 layers, since a layer's base_count is a single byte.
  if (hashes.empty() || hashes.size() > 255) return std::nullopt;

  CommitGraphFile g;
  g.corrected_dates_ = true;
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    auto file = MappedFile::open(info + "commit-graphs/graph-" + hashes[i] + ".graph");
    if (!file) return std::nullopt;
    auto layer = parse_layer(std::move(*file));
    // Layer i must list exactly i bases.
    if (!layer || layer->base_count != i) return std::nullopt;
    // The layer must be built on exactly the layers listed before it.
    for (std::size_t b = 0; b < i; ++b) {
      unsigned char raw[kOidRawSize];
      to_raw(hashes[b], raw);
      if (std::memcmp(layer->bases + b * kOidRawSize, raw, kOidRawSize) != 0) return std::nullopt;
    }
    // Keeps the running total below kNoParent, written as a subtraction so the check itself cannot
    // overflow.
    if (layer->count > kNoParent - 1 - g.total_) return std::nullopt;
    layer->base = g.total_;
    g.total_ += layer->count;
    // Corrected dates are used only when every layer has GDA2.
    g.corrected_dates_ = g.corrected_dates_ && layer->gen_data != nullptr;
    g.layers_.push_back(std::move(*layer));
  }
  return g;
}

std::optional<CommitGraphFile> CommitGraphFile::from_file(MappedFile file) {
  auto layer = parse_layer(std::move(file));
  // A lone file must not claim base layers.
  if (!layer || layer->base_count != 0) return std::nullopt;
  CommitGraphFile g;
  g.total_ = layer->count;
  g.corrected_dates_ = layer->gen_data != nullptr;
  g.layers_.push_back(std::move(*layer));
  return g;
}

const CommitGraphFile::Layer& CommitGraphFile::layer_of(std::uint32_t pos) const {
  // Walks down from the newest layer to the first whose base is at most pos. With bases 0 and 100,
  // pos 150 gives layer 1 and pos 50 gives layer 0.
  std::size_t i = layers_.size() - 1;
  while (i > 0 && pos < layers_[i].base) --i;
  return layers_[i];
}

std::optional<std::uint32_t> CommitGraphFile::find(const unsigned char* oid) const {
  // Layers are searched newest first, and the first match is returned.
  for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
    const Layer& l = *it;
    const unsigned first = oid[0];
    // The bucket for the first byte runs from fanout[first-1] to fanout[first], and starts at 0
    // for byte 0.
    std::uint32_t lo = first == 0 ? 0 : be32(l.fanout + 4 * (first - 1));
    std::uint32_t hi = be32(l.fanout + 4 * first);
    while (lo < hi) {
      std::uint32_t mid = lo + (hi - lo) / 2;
      int c = std::memcmp(l.oids + std::size_t{mid} * kOidRawSize, oid, kOidRawSize);
      if (c == 0) return l.base + mid;
      if (c < 0) lo = mid + 1;
      else hi = mid;
    }
  }
  return std::nullopt;
}

const unsigned char* CommitGraphFile::oid_at(std::uint32_t pos) const {
  const Layer& l = layer_of(pos);
  return l.oids + std::size_t{pos - l.base} * kOidRawSize;
}

bool CommitGraphFile::read(std::uint32_t pos, Entry& out) const {
  out.parents.clear();
  if (pos >= total_) return false;
  const Layer& l = layer_of(pos);
  const std::uint32_t local = pos - l.base;
  // The limit is the end of this layer, so a parent in a later layer counts as inconsistent.
  const std::uint32_t limit = l.base + l.count;  // parents never lie in a later layer
  const unsigned char* rec = l.data + std::size_t{local} * kDataRecordSize + kOidRawSize;
  const std::uint32_t p1 = be32(rec);
  const std::uint32_t p2 = be32(rec + 4);
  const std::uint32_t gen_word = be32(rec + 8);
  // The low 2 bits of gen_word are bits 32–33 of the time; the upper 30 bits are the topological
  // level.
  out.commit_time = (std::uint64_t{gen_word & 3} << 32) | be32(rec + 12);

  // If any layer lacks GDA2, levels are used everywhere, even in layers that have GDA2, so a walk
  // always compares the same kind of number.
  if (l.gen_data && corrected_dates_) {
    std::uint32_t v = be32(l.gen_data + std::size_t{local} * 4);
    std::uint64_t offset = v;
    // With the high bit set, the low bits index a 64-bit offset in GDO2.
    if (v & kHighBit) {
      std::size_t idx = v & ~kHighBit;
      if (idx >= l.gen_overflow_count) return false;
      offset = be64(l.gen_overflow + idx * 8);
    }
    // The generation is the commit time plus the offset, clamped at the maximum.
    out.generation = saturating_add(out.commit_time, offset);
  } else {
    out.generation = gen_word >> 2;
    // Level 0 means "not computed" (files of very old writers): such a file cannot order
    // a walk.
    if (out.generation == 0) return false;
  }

  // This is a root commit: its second slot must also be the marker.
  if (p1 == kNoParent) return p2 == kNoParent;
  if (p1 >= limit) return false;
  out.parents.push_back(p1);
  if (p2 == kNoParent) return true;
  // With the high bit clear, p2 is the second and last parent.
  if (!(p2 & kHighBit)) {
    if (p2 >= limit) return false;
    out.parents.push_back(p2);
    return true;
  }
  // For three or more parents, p2's low bits index EDGE, and entries are read until one has the
  // high bit set. For example, p2 = 0x80000003 reads edges[3], edges[4], and so on.
  for (std::size_t idx = p2 & ~kHighBit; idx < l.edge_count; ++idx) {
    const std::uint32_t e = be32(l.edges + idx * 4);
    const std::uint32_t parent = e & ~kHighBit;
    if (parent >= limit) return false;
    out.parents.push_back(parent);
    if (e & kHighBit) return true;
  }
  return false;  // the list ran off the end of the chunk
}

}  // namespace quor::git
