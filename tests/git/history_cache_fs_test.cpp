// The checks the history cache makes of a file it has open: which files and folders count as
// the user's alone, and which opened things have a stamp at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "git/history_cache_fs.h"

namespace quor::git {
namespace {

namespace fs = std::filesystem;

struct CacheFsDir : ::testing::Test {
  fs::path root;
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "quor-cache-fs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // An fd on `p`, closed when the test ends.
  struct Fd {
    int fd = -1;
    explicit Fd(const fs::path& p) : fd(::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~Fd() {
      if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
  };
};

TEST_F(CacheFsDir, OnlyWhatNobodyElseMayWriteIsTheUsers) {
  struct Case {
    const char* name;
    bool folder;
    mode_t mode;
    bool alone;
  } cases[] = {
      {"file, owner only", false, 0600, true},         {"file, readable by all", false, 0644, true},
      {"file, group may write", false, 0620, false},   {"file, others may write", false, 0602, false},
      {"folder, owner only", true, 0700, true},        {"folder, group may write", true, 0770, true},
      {"folder, others may write", true, 0707, false},
  };
  for (const Case& c : cases) {
    const fs::path p = root / c.name;
    if (c.folder) fs::create_directory(p);
    else std::ofstream(p) << "x";
    ASSERT_EQ(::chmod(p.c_str(), c.mode), 0) << c.name;
    Fd f(p);
    ASSERT_GE(f.fd, 0) << c.name;
    EXPECT_EQ(history_cache_fs::owned_by_user_alone(f.fd, c.folder), c.alone) << c.name;
  }
  EXPECT_FALSE(history_cache_fs::owned_by_user_alone(-1, false));
}

TEST_F(CacheFsDir, OnlyARegularFileHasAStampAndAReplacedOneHasAnother) {
  const fs::path file = root / "cache.graph";
  std::ofstream(file) << "twelve bytes";
  Fd first(file);
  const auto stamp = history_cache_fs::regular_file_stamp(first.fd);
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->size, 12u);
  EXPECT_EQ(history_cache_fs::regular_file_stamp(first.fd), stamp);

  // Same size, new file renamed over the old one (as the cache is written): not the same file.
  std::ofstream(root / "next") << "twelve BYTES";
  fs::rename(root / "next", file);
  Fd second(file);
  const auto replaced = history_cache_fs::regular_file_stamp(second.fd);
  ASSERT_TRUE(replaced);
  EXPECT_NE(*replaced, *stamp);

  Fd folder(root);
  EXPECT_FALSE(history_cache_fs::regular_file_stamp(folder.fd));
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
  Fd fifo(root / "fifo");
  ASSERT_GE(fifo.fd, 0);
  EXPECT_FALSE(history_cache_fs::regular_file_stamp(fifo.fd));
}

}  // namespace
}  // namespace quor::git
