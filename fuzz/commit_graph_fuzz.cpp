// libFuzzer entry point for the commit-graph reader (git/commit_graph_file.cpp): files under
// .git/objects/info that anyone who hands us a repository controls.
//
// The input becomes real files in a scratch object folder, read through the same `load` the
// history walk uses. The first byte chooses the form: one commit-graph file (the rest of the
// input), or a chain of up to four layers (each a 2-byte big-endian length and its bytes),
// each layer named, as git names it, after its own trailing checksum, so that layers taken
// from a real chain still find their bases. After a load, for the first commits:
//   - every position's id is found again by `find`, at a position holding the same id;
//   - a commit that reads as consistent has only parents that exist.
// Everything else (reads past a chunk, a layer or the mapping) is the sanitizers' to find.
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
#include <vector>

#include "git/commit_graph_file.h"

using namespace quor::git;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The scratch object folder, in memory where there is a tmpfs; removed, with what is in it,
// when the fuzzer exits.
const std::string& scratch() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/quor-commit-graph-fuzz-XXXXXX";
    char tmpl_shm[] = "/dev/shm/quor-commit-graph-fuzz-XXXXXX";
    const char* made = ::mkdtemp(tmpl_shm);
    if (!made) made = ::mkdtemp(tmpl);
    check(made != nullptr);
    const std::string d = made;
    check(::mkdir((d + "/info").c_str(), 0700) == 0);
    check(::mkdir((d + "/info/commit-graphs").c_str(), 0700) == 0);
    static std::string at_exit;
    at_exit = d;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(at_exit, ec);
    });
    return d;
  }();
  return dir;
}

void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  check(fd >= 0);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    check(n > 0);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

std::string hex_name(const std::uint8_t* layer, std::size_t size) {
  std::string out;
  char b[3];
  for (std::size_t i = 0; i < kOidRawSize; ++i) {
    const unsigned c = size >= kOidRawSize ? layer[size - kOidRawSize + i] : 0;
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

void exercise(const CommitGraphFile& g) {
  const std::uint32_t n = std::min<std::uint32_t>(g.size(), 2048);
  CommitGraphFile::Entry e;
  for (std::uint32_t pos = 0; pos < n; ++pos) {
    const unsigned char* oid = g.oid_at(pos);
    const auto found = g.find(oid);
    check(found && *found < g.size() && std::memcmp(g.oid_at(*found), oid, kOidRawSize) == 0);
    if (g.read(pos, e)) {
      for (std::uint32_t parent : e.parents) check(parent < g.size());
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
  const std::string& objects = scratch();
  const std::string single = objects + "/info/commit-graph";
  const std::string chain = objects + "/info/commit-graphs/commit-graph-chain";
  std::vector<std::string> written;
  if ((data[0] & 1) == 0) {
    write_file(single, data + 1, size - 1);
    written.push_back(single);
  } else {
    std::size_t i = 1;
    const std::size_t layers = size > 1 ? data[i++] % 4 + 1 : 1;
    std::string list;
    for (std::size_t l = 0; l < layers && i < size; ++l) {
      std::size_t len = i + 1 < size ? (std::size_t{data[i]} << 8 | data[i + 1]) : 0;
      i += 2;
      len = i <= size ? std::min(len, size - i) : 0;
      const std::string name = hex_name(data + i, len);
      const std::string path = objects + "/info/commit-graphs/graph-" + name + ".graph";
      write_file(path, data + std::min(i, size), len);
      written.push_back(path);
      list += name + "\n";
      i += len;
    }
    write_file(chain, reinterpret_cast<const std::uint8_t*>(list.data()), list.size());
    written.push_back(chain);
  }
  if (auto g = CommitGraphFile::load(objects)) exercise(*g);
  for (const std::string& p : written) ::unlink(p.c_str());
  return 0;
}
