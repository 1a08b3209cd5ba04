#include "git/history_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>

#include "git/mapped_file.h"
#include "git/sha1.h"

namespace quor::git {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTocEntrySize = 12;
constexpr std::uint32_t kNoParent = 0x70000000;
constexpr std::uint32_t kHighBit = 0x80000000;
constexpr std::uint64_t kMaxLevel = (1U << 30) - 1;  // what the 30 bits of CDAT hold
constexpr std::uint64_t kMaxTime = (1ULL << 34) - 1;

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}
std::uint64_t be64(const unsigned char* p) { return (std::uint64_t{be32(p)} << 32) | be32(p + 4); }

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
  if (size < kHeaderSize + kTocEntrySize + kOidRawSize) return std::nullopt;
  const std::size_t chunks = p[6];
  const std::size_t toc_end = kHeaderSize + (chunks + 1) * kTocEntrySize;
  const std::size_t body_end = size - kOidRawSize;
  if (toc_end > body_end) return std::nullopt;
  for (std::size_t i = 0; i < chunks; ++i) {
    const unsigned char* e = p + kHeaderSize + i * kTocEntrySize;
    if (std::memcmp(e, "QOWN", 4) != 0) continue;
    const std::uint64_t start = be64(e + 4);
    const std::uint64_t next = be64(e + kTocEntrySize + 4);
    if (start < toc_end || next < start || next > body_end) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(p + start), next - start);
  }
  return std::nullopt;
}

// Files whose checksum was verified, by what stat says of them: the program reloads its history
// every few seconds, and hashing megabytes each time would cost more than the walk it saves.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

std::optional<FileStamp> stamp_of(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
                   st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec};
}

std::mutex verified_mutex;
std::map<std::string, FileStamp>& verified() {
  static std::map<std::string, FileStamp> files;
  return files;
}

// mkdir -p with owner-only permissions for what it creates.
bool make_private_dirs(const fs::path& dir) {
  fs::path at;
  for (const fs::path& part : dir) {
    at /= part;
    if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A program ended between writing a cache's temporary file and renaming it leaves the
// temporary behind ("<name>.graph.XXXXXX"). Those an hour old are removed: a writer takes well
// under a second, so another program's file being written now is never touched.
void remove_stale_temporaries(const fs::path& dir) {
  constexpr std::string_view kInfix = ".graph.";
  constexpr std::size_t kSuffix = kInfix.size() + 6;
  const std::int64_t now = static_cast<std::int64_t>(::time(nullptr));
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= kSuffix || name.compare(name.size() - kSuffix, kInfix.size(), kInfix) != 0) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - static_cast<std::int64_t>(st.st_mtim.tv_sec) >= 3600) ::unlink(it->path().c_str());
  }
}

bool replace_file(const fs::path& file, std::string_view data) {
  if (!make_private_dirs(file.parent_path())) return false;
  remove_stale_temporaries(file.parent_path());
  std::string tmp = file.string() + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());  // 0600
  if (fd < 0) return false;
  const bool ok = write_all(fd, data);
  if (::close(fd) != 0 || !ok || ::rename(tmp.c_str(), file.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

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
  std::error_code ec;
  const fs::path dir = fs::weakly_canonical(cache_dir, ec);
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
  const auto before = stamp_of(file);
  if (!before || static_cast<std::uint64_t>(before->size) > kHistoryCacheMaxBytes) return std::nullopt;
  auto mapped = MappedFile::open(file.string());
  if (!mapped || mapped->size() != static_cast<std::uint64_t>(before->size)) return std::nullopt;
  const unsigned char* p = mapped->data();
  const std::size_t size = mapped->size();
  auto owner = owner_chunk(p, size);
  if (!owner || *owner != common_dir) return std::nullopt;
  {
    std::lock_guard lock(verified_mutex);
    auto it = verified().find(file.string());
    const bool known = it != verified().end() && it->second == *before && stamp_of(file) == before;
    if (!known) {
      const Sha1Digest sum = sha1(p, size - kOidRawSize);
      if (std::memcmp(sum.data(), p + size - kOidRawSize, kOidRawSize) != 0) return std::nullopt;
      if (stamp_of(file) != before) return std::nullopt;  // replaced while being read
      verified()[file.string()] = *before;
    }
  }
  auto graph = CommitGraphFile::from_file(std::move(*mapped));
  // Our files hold levels; corrected dates would mean someone else's file.
  if (!graph || graph->uses_corrected_dates()) return std::nullopt;
  return graph;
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
  if (records.empty() || records.size() >= kNoParent) return false;

  std::sort(records.begin(), records.end(),
            [](const Record& a, const Record& b) { return git_oid_cmp(&a.id, &b.id) < 0; });
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (git_oid_equal(&records[i - 1].id, &records[i].id)) return false;  // a commit learned twice
  }
  auto position = [&records](const git_oid& id) -> std::uint32_t {
    auto it = std::lower_bound(records.begin(), records.end(), id,
                               [](const Record& r, const git_oid& x) { return git_oid_cmp(&r.id, &x) < 0; });
    if (it == records.end() || !git_oid_equal(&it->id, &id)) return kNoParent;
    return static_cast<std::uint32_t>(it - records.begin());
  };
  // Parent positions, then levels by an explicit depth-first walk (histories are deeper than
  // any stack).
  std::vector<std::uint32_t> parent_pos(parents.size());
  for (std::size_t i = 0; i < parents.size(); ++i) {
    parent_pos[i] = position(parents[i]);
    if (parent_pos[i] == kNoParent) return false;  // the set would not be closed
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
    put32(cdat, r.parent_count > 0 ? pp[0] : kNoParent);
    if (r.parent_count <= 1) {
      put32(cdat, kNoParent);
    } else if (r.parent_count == 2) {
      put32(cdat, pp[1]);
    } else {
      put32(cdat, kHighBit | static_cast<std::uint32_t>(edge.size() / 4));
      for (std::uint32_t i = 1; i < r.parent_count; ++i) put32(edge, pp[i] | (i + 1 == r.parent_count ? kHighBit : 0));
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
  std::uint64_t offset = kHeaderSize + (chunks.size() + 1) * kTocEntrySize;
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
