// The index file reader against index files built byte by byte: the forms git writes, and
// files made to be expensive.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <string>
#include <vector>

#include "git/index_file.h"
#include "git/sha1.h"
#include "git_test_util.h"

namespace quor::git {
namespace {

using gitfix::TempRepo;
using ::testing::HasSubstr;

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// An index file as git writes it: `version` 2 or 4 (4: each path given as the number of bytes
// to strip from the previous one and the bytes to append), extensions appended as they are,
// and the checksum (or index.skipHash's zeros).
struct IndexBytes {
  std::uint32_t version = 2;
  struct Entry {
    std::string path;             // v2: the path; v4: what is appended
    std::uint32_t strip = 0;      // v4 only
    std::uint32_t full_size = 0;  // v4: the expanded path's size, for the name bits
  };
  std::vector<Entry> entries;
  std::string extensions;
  bool skip_hash = false;

  std::string bytes() const {
    std::string out = "DIRC" + be32(version) + be32(static_cast<std::uint32_t>(entries.size()));
    for (const Entry& e : entries) {
      const std::size_t start = out.size();
      out += std::string(24, '\0') + be32(0100644) + std::string(12, '\0');
      out += std::string(20, '\x11');  // any id
      const std::size_t size = version == 4 ? e.full_size : e.path.size();
      const std::uint32_t name_bits = size < 0xFFF ? static_cast<std::uint32_t>(size) : 0xFFF;
      out += {static_cast<char>(name_bits >> 8), static_cast<char>(name_bits)};
      if (version == 4) {
        std::uint32_t n = e.strip;  // single-byte offsets are enough here
        out += static_cast<char>(n);
        out += e.path;
        out += '\0';
      } else {
        out += e.path;
        out += std::string(8 - (out.size() - start) % 8, '\0');
      }
    }
    out += extensions;
    if (skip_hash) return out + std::string(20, '\0');
    auto digest = sha1(out.data(), out.size());
    return out.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  }
};

// Entries whose paths each extend the one before by a byte: "a", "aa", "aaa", ...
IndexBytes growing(std::size_t count) {
  IndexBytes x;
  x.version = 4;
  x.skip_hash = true;
  for (std::size_t i = 0; i < count; ++i) x.entries.push_back({"a", 0, static_cast<std::uint32_t>(i + 1)});
  return x;
}

// A first path of `length` bytes, then entries that each change its last two bytes (in
// ascending order): every entry takes 66 bytes in the file and `length` bytes expanded.
IndexBytes long_and_sliding(std::size_t length, std::size_t count) {
  IndexBytes x;
  x.version = 4;
  x.skip_hash = true;
  const auto size = static_cast<std::uint32_t>(length);
  x.entries.push_back({std::string(length - 2, 'p') + "!!", 0, size});
  for (std::size_t i = 1; i < count; ++i) {
    x.entries.push_back({{static_cast<char>('!' + i / 90), static_cast<char>('!' + i % 90)}, 2, size});
  }
  return x;
}

TEST(IndexFile, ReadsTheFormsGitWrites) {
  IndexBytes v2;
  v2.entries = {{"a.txt"}, {"dir/b.txt"}, {std::string(PATH_MAX, 'x')}};
  IndexBytes v4;
  v4.version = 4;
  v4.skip_hash = true;
  v4.entries = {{"dir/a.txt", 0, 9}, {"b.txt", 5, 9}, {"sub/c", 9, 5}};
  for (const auto& [what, x, paths] :
       {std::tuple{"version 2", v2, std::vector<std::string>{"a.txt", "dir/b.txt", std::string(PATH_MAX, 'x')}},
        std::tuple{"version 4", v4, std::vector<std::string>{"dir/a.txt", "dir/b.txt", "sub/c"}}}) {
    auto parsed = IndexFile::parse(x.bytes());
    ASSERT_TRUE(parsed) << what << ": " << parsed.error().message;
    std::vector<std::string> got;
    for (const IndexEntry& e : parsed->entries()) {
      got.emplace_back(parsed->path(e));
      // Every path may go to C as it is.
      EXPECT_EQ(parsed->path(e).data()[parsed->path(e).size()], '\0') << what;
    }
    EXPECT_EQ(got, paths) << what;
  }
}

// A small file must not make the reader hold paths without bound: too long a path, or paths
// that expand far beyond the file, are damage in git's words.
TEST(IndexFile, PathsBeyondTheBoundsAreDamage) {
  IndexBytes long_v2;
  long_v2.entries = {{std::string(PATH_MAX + 1, 'x')}};
  IndexBytes long_v4;
  long_v4.version = 4;
  long_v4.entries = {{std::string(PATH_MAX + 1, 'x'), 0, PATH_MAX + 1}};
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"a version 2 path longer than PATH_MAX", long_v2.bytes(), "index file corrupt: path longer than 4096 bytes"},
      {"a version 4 path longer than PATH_MAX", long_v4.bytes(), "index file corrupt: path longer than 4096 bytes"},
      {"version 4 paths growing a byte per entry", growing(5000).bytes(),
       "index file corrupt: paths expand beyond the file's size"},
      {"version 4 paths of 4000 bytes, two bytes apart", long_and_sliding(4000, 2000).bytes(),
       "index file corrupt: paths expand beyond the file's size"},
  };
  for (const Case& c : cases) {
    auto parsed = IndexFile::parse(c.bytes);
    ASSERT_FALSE(parsed) << c.what;
    EXPECT_EQ(parsed.error().message, c.message) << c.what;
  }
  // Below the bounds the same shapes read.
  for (const auto& x : {growing(300), long_and_sliding(400, 100)}) {
    auto parsed = IndexFile::parse(x.bytes());
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(parsed->entries().size(), x.entries.size());
  }
}

// A version 4 entry that ends where the checksum begins: its path must not be read out of the
// checksum, nor the next entry from beyond the file (found by the fuzzer: a heap overflow).
TEST(IndexFile, AVersion4EntryNeverReadsIntoTheChecksum) {
  // One entry: read out of the checksum, its path was an empty one. Two: the second was read
  // from past the end of the file (the sanitizer's finding).
  for (std::uint32_t count : {1u, 2u}) {
    std::string raw = "DIRC" + be32(4) + be32(count);
    raw += std::string(24, '\0') + be32(0100644) + std::string(12, '\0') + std::string(20, '\x11');
    raw += {'\0', '\x01'};         // flags: a name of one byte, which the file no longer holds
    raw += std::string(20, '\0');  // index.skipHash's checksum
    auto parsed = IndexFile::parse(std::string(raw.data(), raw.size()));
    ASSERT_FALSE(parsed) << count;
    EXPECT_EQ(parsed.error().message, "index file corrupt: bad path prefix") << count;
  }
}

// The cache tree only saves time: one that would cost memory out of proportion (a deep chain
// of folders, each naming all its parents) is dropped, and the entries still read.
TEST(IndexFile, AnOversizedCacheTreeIsDropped) {
  auto tree_ext = [](std::size_t depth) {
    std::string body;
    for (std::size_t i = 0; i < depth; ++i) {
      body += (i == 0 ? std::string() : std::string("d")) + '\0' + "1 1\n" + std::string(20, '\x22');
    }
    return "TREE" + be32(static_cast<std::uint32_t>(body.size())) + body;
  };
  for (const auto& [depth, kept] : {std::pair{20, true}, std::pair{1500, false}}) {
    IndexBytes x;
    x.entries = {{"a.txt"}};
    x.extensions = tree_ext(depth);
    auto parsed = IndexFile::parse(x.bytes());
    ASSERT_TRUE(parsed) << depth << ": " << parsed.error().message;
    EXPECT_EQ(parsed->entries().size(), 1u);
    EXPECT_EQ(parsed->cached_tree("") != nullptr, kept) << depth;
  }
}

// Through the status: the crafted file is reported, not read.
TEST(IndexFile, TheStatusOfACraftedIndexIsAnError) {
  TempRepo r;
  r.write("a.txt", "1\n");
  r.commit_all("base");
  std::ofstream(r.path() / ".git/index", std::ios::binary | std::ios::trunc) << growing(5000).bytes();
  StatusCache cache;
  auto got = testing::open(r).read_status(cache);
  ASSERT_FALSE(got);
  EXPECT_THAT(got.error().message, HasSubstr("index file corrupt"));
}

}  // namespace
}  // namespace quor::git
