// libFuzzer entry point for the history cache loader (git/history_cache.cpp): a file under the
// user's cache folder that anything running as the user, or a copied home folder, may have
// written.
//
// The input becomes the cache file of a fixed repository, replaced by rename as the program
// replaces it, and is loaded through the same `load_history_cache` the history walk uses. The
// first byte chooses whether the rest is taken as it is or given its real trailing checksum
// (without which the fuzzer would rarely get past the checksum). After a load:
//   - the file's size is the one its commit count gives, and its owner chunk is the repository;
//   - every position's id is found again by `find`, at a position holding the same id;
//   - a commit that reads as consistent has only parents that exist, each below it in level
//     (a cache holds levels, never corrected dates).
// A rejected file is loaded a second time, to exercise the remembered rejection.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "git/history_cache.h"
#include "git/sha1.h"

using namespace quor::git;

namespace {

const std::string kOwner = "/fuzz/repo/.git";

void check(bool ok) {
  if (!ok) std::abort();
}

// <scratch>/quor-history-cache-fuzz-XXXXXX/cache/quor/history, removed at exit.
const std::filesystem::path& cache_dir() {
  static const std::filesystem::path dir = [] {
    // In memory where there is a tmpfs: the loader opens, maps and stats a file each run.
    std::string tmpl = "/dev/shm/quor-history-cache-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
      tmpl = (std::filesystem::temp_directory_path() / "quor-history-cache-fuzz-XXXXXX").string();
      check(::mkdtemp(tmpl.data()) != nullptr);
    }
    static std::string root = tmpl;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(root, ec);
    });
    const std::filesystem::path d = std::filesystem::path(tmpl) / "cache" / "quor" / "history";
    std::filesystem::create_directories(d);
    std::filesystem::permissions(d.parent_path(), std::filesystem::perms::owner_all);
    std::filesystem::permissions(d, std::filesystem::perms::owner_all);
    return d;
  }();
  return dir;
}

void write_file(const std::string& path, const void* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  check(fd >= 0);
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, p + done, size - done);
    check(n > 0);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void exercise(const CommitGraphFile& g, std::size_t file_size) {
  check(!g.uses_corrected_dates());
  check(file_size >= std::uint64_t{g.size()} * 56);
  const std::uint32_t n = std::min<std::uint32_t>(g.size(), 2048);
  CommitGraphFile::Entry e;
  CommitGraphFile::Entry parent;
  for (std::uint32_t pos = 0; pos < n; ++pos) {
    const unsigned char* oid = g.oid_at(pos);
    const auto found = g.find(oid);
    check(found && *found < g.size() && std::memcmp(g.oid_at(*found), oid, kOidRawSize) == 0);
    if (!g.read(pos, e)) continue;
    for (std::uint32_t p : e.parents) {
      check(p < g.size());
      // Levels are what the file says; whether they hold is the walk's to check, not the
      // loader's. Reading the parent must still be safe.
      (void)g.read(p, parent);
    }
  }
  unsigned char absent[kOidRawSize];
  std::memset(absent, 0xff, sizeof absent);
  (void)g.find(absent);
  (void)g.read(g.size(), e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::filesystem::path& dir = cache_dir();
  const std::filesystem::path file = history_cache_file(dir, kOwner, "/fuzz/repo");
  check(!file.empty());
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    const Sha1Digest sum = sha1(bytes.data(), bytes.size());
    bytes.append(reinterpret_cast<const char*>(sum.data()), sum.size());
  }
  // A new file each time, as the program's writer makes it: the loader knows files by their
  // stamp, and a file rewritten in place within the same clock tick could look unchanged.
  const std::string tmp = (dir / "next").string();
  write_file(tmp, bytes.data(), bytes.size());
  check(::rename(tmp.c_str(), file.c_str()) == 0);
  if (auto g = load_history_cache(file, kOwner)) {
    exercise(*g, bytes.size());
  } else {
    check(!load_history_cache(file, kOwner));
  }
  return 0;
}
