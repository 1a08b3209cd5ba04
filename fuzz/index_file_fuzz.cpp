// libFuzzer entry point for the index file reader (git/index_file.cpp): bytes from a
// repository's .git/index, which anyone who hands us a repository controls.
//
// The first byte chooses how the rest becomes a file: as it is, with index.skipHash's zero
// checksum appended, or with its real SHA-1 appended; without the last two the fuzzer would
// rarely get past the checksum. After a parse:
//   - a refusal is git's "index file corrupt: ..." (or a file the reader does not support);
//   - every path of a readable file is non-empty, at most PATH_MAX bytes, NUL-terminated
//     where it lies, and the entries are in git's order (path bytes, then stage);
//   - all paths together stay within the bound that keeps a small file from costing
//     gigabytes (eight times the file's size, plus one path);
//   - the cache tree answers for every folder of every entry.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "git/index_file.h"
#include "git/sha1.h"

using namespace quor::git;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 1: bytes.append(20, '\0'); break;
    case 2: {
      const Sha1Digest digest = sha1(bytes.data(), bytes.size());
      bytes.append(reinterpret_cast<const char*>(digest.data()), digest.size());
      break;
    }
    default: break;
  }
  const std::size_t file_size = bytes.size();
  auto parsed = IndexFile::parse(std::move(bytes));
  if (!parsed) {
    check(std::string_view(parsed.error().message).starts_with("index file corrupt: "));
    return 0;
  }
  if (!parsed->supported()) return 0;
  std::size_t total = 0;
  std::string_view previous;
  int previous_stage = -1;
  for (const IndexEntry& e : parsed->entries()) {
    const std::string_view path = parsed->path(e);
    check(!path.empty() && path.size() <= PATH_MAX);
    check(path.data()[path.size()] == '\0');
    if (previous_stage >= 0) {
      const int c = previous.compare(path);
      check(c < 0 || (c == 0 && previous_stage < e.stage()));
    }
    previous = path;
    previous_stage = e.stage();
    total += path.size();
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
      (void)parsed->cached_tree(path.substr(0, slash));
    }
  }
  (void)parsed->cached_tree("");
  check(total <= 8 * file_size + PATH_MAX);
  return 0;
}
