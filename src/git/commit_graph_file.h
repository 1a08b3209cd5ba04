// CommitGraphFile: read access to git's commit-graph file (objects/info/commit-graph, or a
// chain of layers under objects/info/commit-graphs/), which stores for every commit its
// parents, commit time and a generation number, so a history walk can run without reading
// commit objects.
//
// The generation numbers are what make an incremental topological walk possible: a commit's
// generation is never below any of its parents', so once every queued commit has a
// generation below g, no unseen commit can be a child of a commit of generation g. Corrected
// commit dates (the GDA2/GDO2 chunks) are used when every layer has them, topological levels
// (from the commit data) otherwise.
//
// Everything read from the file is checked before use: signature, version, hash version
// (SHA-1 only), chunk table, chunk sizes, fan-out order, the ids' order and buckets, the layer
// chain's base list, and every parent position when it is read. Anything unexpected makes `load` give nothing, or
// `read` fail, and the caller falls back on reading commit objects. The trailing checksum is
// not verified (neither does git on ordinary reads); the files are mapped, not copied.
//
//   layer 0 (base)   positions 0 .. n0-1      parents may point into layer 0 only
//   layer 1          positions n0 .. n0+n1-1  parents may point into layers 0 and 1
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "git/mapped_file.h"

namespace quor::git {

inline constexpr std::size_t kOidRawSize = 20;

class CommitGraphFile {
 public:
  // What the file holds for one commit.
  struct Entry {
    std::vector<std::uint32_t> parents;  // global positions, first parent first
    std::uint64_t commit_time = 0;       // committer time (34 bits in the file)
    std::uint64_t generation = 0;        // corrected commit date, or topological level
  };

  // The graph of the object directory `objects_dir` ("<gitdir>/objects"): the single file
  // when present (as git prefers), else the chain. Absent when there is none or it is not
  // usable.
  static std::optional<CommitGraphFile> load(const std::string& objects_dir);
  // One single-layer file already mapped (the history cache keeps its own): the same checks.
  static std::optional<CommitGraphFile> from_file(MappedFile file);

  // Number of commits over all layers.
  std::uint32_t size() const { return total_; }
  bool uses_corrected_dates() const { return corrected_dates_; }

  // Global position of the commit with raw id `oid` (20 bytes).
  std::optional<std::uint32_t> find(const unsigned char* oid) const;
  // Raw id (20 bytes) of the commit at `pos` (< size()).
  const unsigned char* oid_at(std::uint32_t pos) const;
  // Reads the commit at `pos` (< size()) into `out`; false when its data is inconsistent.
  bool read(std::uint32_t pos, Entry& out) const;

 private:
  struct Layer {
    explicit Layer(MappedFile f) : file(std::move(f)) {}
    MappedFile file;          // the pointers below point into it; moving the mapping keeps them valid
    std::uint32_t base = 0;   // global position of this layer's first commit
    std::uint32_t count = 0;  // commits in this layer
    const unsigned char* fanout = nullptr;
    const unsigned char* oids = nullptr;
    const unsigned char* data = nullptr;
    const unsigned char* edges = nullptr;
    std::size_t edge_count = 0;
    const unsigned char* gen_data = nullptr;  // GDA2, or null
    const unsigned char* gen_overflow = nullptr;
    std::size_t gen_overflow_count = 0;
    const unsigned char* bases = nullptr;  // BASE chunk
    std::uint8_t base_count = 0;
  };

  static std::optional<Layer> parse_layer(MappedFile file);
  const Layer& layer_of(std::uint32_t pos) const;

  std::vector<Layer> layers_;
  std::uint32_t total_ = 0;
  bool corrected_dates_ = false;
};

}  // namespace quor::git
