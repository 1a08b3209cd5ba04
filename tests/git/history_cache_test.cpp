// The history cache file on its own: where it may live, whose it must be, and what a file
// that cannot be a cache costs before it is turned down.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "git/history_cache.h"
#include "git/sha1.h"

namespace quor::git {
namespace {

namespace fs = std::filesystem;

const std::string kOwner = "/somewhere/repo/.git";

// A little history: commit i has commit i-1 as its parent.
std::vector<LearnedCommit> history(int n) {
  std::vector<LearnedCommit> out;
  for (int i = 0; i < n; ++i) {
    LearnedCommit c;
    const Sha1Digest id = sha1(&i, sizeof i);
    git_oid_fromraw(&c.id, id.data());
    if (i > 0) c.parents.push_back(out.back().id);
    c.time = 1'600'000'000 + i;
    out.push_back(c);
  }
  return out;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct HistoryCacheFile : ::testing::Test {
  fs::path root;
  fs::path cache;  // <root>/cache/quor/history, as the program lays it out
  fs::path elsewhere;

  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "quor-history-cache-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    cache = root / "cache" / "quor" / "history";
    elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path file_in(const fs::path& dir) const { return history_cache_file(dir, kOwner, "/somewhere/repo"); }
};

TEST_F(HistoryCacheFile, WrittenOwnerOnlyAndReadBack) {
  const fs::path file = file_in(cache);
  ASSERT_EQ(file.parent_path(), fs::weakly_canonical(root) / "cache" / "quor" / "history");
  ASSERT_TRUE(write_history_cache(file, kOwner, nullptr, history(50)));
  auto g = load_history_cache(file, kOwner);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->size(), 50U);
  EXPECT_FALSE(load_history_cache(file, "/another/repo/.git"));
  struct stat st {};
  for (const fs::path& p : {cache.parent_path(), cache}) {
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700U) << p;
  }
}

// Our folders are never followed: a link at quor or at history is neither written through nor
// cleaned through, and a cache found through one is not read.
TEST_F(HistoryCacheFile, ALinkedCacheFolderIsNeverFollowed) {
  // What the link's target holds: a cache that would be read, and an hour-old temporary.
  const fs::path planted = file_in(root / "planted" / "quor" / "history");
  ASSERT_TRUE(write_history_cache(planted, kOwner, nullptr, history(10)));
  for (const char* link_at : {"history", "quor"}) {
    SCOPED_TRACE(link_at);
    fs::remove_all(root / "cache");
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    const bool at_history = std::string(link_at) == "history";
    fs::create_directories(at_history ? cache.parent_path() : cache.parent_path().parent_path());
    const fs::path link = at_history ? cache : cache.parent_path();
    fs::create_symlink(elsewhere, link);
    const fs::path target_dir = at_history ? elsewhere : elsewhere / "history";
    fs::create_directories(target_dir);
    fs::copy_file(planted, target_dir / planted.filename());
    const fs::path stale = target_dir / (std::string(40, 'a') + ".graph.Ab12Cd");
    std::ofstream(stale) << "x";
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(2));

    const fs::path file = file_in(cache);
    EXPECT_FALSE(load_history_cache(file, kOwner)) << "read through the link";
    EXPECT_FALSE(write_history_cache(file, kOwner, nullptr, history(20)));
    EXPECT_TRUE(fs::exists(stale)) << "cleaned through the link";
    EXPECT_EQ(slurp(target_dir / planted.filename()), slurp(planted)) << "written through the link";
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

// A cache anybody else may write could say anything: it is not read, and not written there.
TEST_F(HistoryCacheFile, ACacheOrFolderWritableByOthersIsIgnored) {
  const fs::path file = file_in(cache);
  ASSERT_TRUE(write_history_cache(file, kOwner, nullptr, history(30)));
  ASSERT_TRUE(load_history_cache(file, kOwner));
  struct Case {
    const char* name;
    fs::path path;
    fs::perms mode;
    bool loads;
  };
  const auto own = fs::perms::owner_read | fs::perms::owner_write;
  const auto own_dir = fs::perms::owner_all;
  const Case cases[] = {
      {"file writable by the group", file, own | fs::perms::group_write, false},
      {"file writable by anybody", file, own | fs::perms::others_write, false},
      {"file readable by all", file, own | fs::perms::group_read | fs::perms::others_read, true},
      {"folder writable by anybody", cache, own_dir | fs::perms::others_write | fs::perms::others_exec, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::permissions(c.path, c.mode);
    EXPECT_EQ(load_history_cache(file, kOwner).has_value(), c.loads);
    fs::permissions(c.path, c.path == file ? own : own_dir);
    EXPECT_TRUE(load_history_cache(file, kOwner));
  }
  if (::geteuid() != 0) return;  // another owner needs root to make
  ASSERT_EQ(::chown(file.c_str(), 12345, 12345), 0);
  EXPECT_FALSE(load_history_cache(file, kOwner));
}

// A file that cannot be a cache is turned down by its size before anything is hashed, and a
// file found wanting by its checksum is not hashed again until it changes.
TEST_F(HistoryCacheFile, AFileIsMeasuredBeforeItIsHashedAndARejectionIsRemembered) {
  const fs::path file = file_in(cache);
  ASSERT_TRUE(write_history_cache(file, kOwner, nullptr, history(40)));
  const std::string good = slurp(file);
  auto put = [&](const std::string& bytes) {
    // A new file each time, as a writer's rename makes it.
    const fs::path tmp = cache / "next";
    std::ofstream(tmp, std::ios::binary | std::ios::trunc) << bytes;
    fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write);
    fs::rename(tmp, file);
  };
  auto hashes = [&](const std::function<void()>& f) {
    const std::size_t before = history_cache_checksums_computed();
    f();
    return history_cache_checksums_computed() - before;
  };

  // A sparse gigabyte behind a real cache's first bytes: its commit count says 3 kB.
  put(good);
  {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
    ::close(fd);
  }
  EXPECT_EQ(hashes([&] { EXPECT_FALSE(load_history_cache(file, kOwner)); }), 0U);

  // More octopus bytes than commits, or a chunk of no cache: turned down by the chunk table.
  struct Case {
    const char* name;
    std::function<std::string()> bytes;
  };
  const Case unmeasured[] = {
      {"one byte more", [&] { return good + "x"; }},
      {"one byte less", [&] { return good.substr(0, good.size() - 1); }},
  };
  for (const Case& c : unmeasured) {
    SCOPED_TRACE(c.name);
    put(c.bytes());
    EXPECT_EQ(hashes([&] { EXPECT_FALSE(load_history_cache(file, kOwner)); }), 0U);
  }

  // The right size and a wrong checksum: hashed once, then known by its size and times.
  std::string flipped = good;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x10);
  put(flipped);
  EXPECT_EQ(hashes([&] { EXPECT_FALSE(load_history_cache(file, kOwner)); }), 1U);
  EXPECT_EQ(hashes([&] { EXPECT_FALSE(load_history_cache(file, kOwner)); }), 0U);
  // Replaced by a good file: hashed once and used, then known as good.
  put(good);
  EXPECT_EQ(hashes([&] { EXPECT_TRUE(load_history_cache(file, kOwner)); }), 1U);
  EXPECT_EQ(hashes([&] { EXPECT_TRUE(load_history_cache(file, kOwner)); }), 0U);
}

}  // namespace
}  // namespace quor::git
