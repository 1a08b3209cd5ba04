// Replacing a working-tree file at once: the bytes land only when the file is still the one they
// were worked out from, never through a link, with its permission bits kept and no temporary file
// left behind.
#include "git/worktree_fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "gitfix/git_fixture.h"

namespace quor::git::worktree {
namespace {

namespace fs = std::filesystem;
using gitfix::TempRepo;

enum class Want : std::uint8_t { Written, Refused, Error };

struct ReplaceCase {
  const char* name;
  const char* rel;
  bool executable;
  // Prepares the tree; gives the stamp the caller read before working out the bytes.
  std::function<std::optional<FileStamp>(TempRepo&)> setup;
  Want want;
  const char* after_path;  // what to look at afterwards (relative to the tree)
  const char* after;       // its bytes then (nullptr: it must not exist)
  unsigned after_mode;     // its permission bits then (0: not checked)
};

std::optional<FileStamp> stamp_of_file(TempRepo& t, const char* rel) {
  return stamp_at(t.path().string(), rel, /*follow_leaf=*/false);
}

class ReplaceFile : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceFile, WritesOnlyTheFileItWasGiven) {
  const ReplaceCase& c = GetParam();
  TempRepo t(TempRepo::Options{.init = false});
  std::optional<FileStamp> expected = c.setup(t);
  auto r = replace_file(t.path().string(), c.rel, "new\n", expected, c.executable);
  switch (c.want) {
    case Want::Written:
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_TRUE(*r);
      break;
    case Want::Refused:
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_FALSE(*r);
      break;
    case Want::Error: EXPECT_FALSE(r); break;
  }
  const fs::path after = t.path() / c.after_path;
  if (c.after == nullptr) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(after)));
  } else {
    EXPECT_EQ(t.read(c.after_path), c.after);
  }
  if (c.after_mode != 0) {
    struct stat st {};
    ASSERT_EQ(::lstat(after.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after_mode);
  }
  for (const auto& e : fs::recursive_directory_iterator(t.root())) {
    EXPECT_EQ(e.path().filename().string().find(".quor-"), std::string::npos) << "left behind: " << e.path();
  }
}

const ReplaceCase kCases[] = {
    {"KeepsTheModeOfTheFile", "a/f.txt", false,
     [](TempRepo& t) {
       t.write("a/f.txt", "old\n");
       ::chmod((t.path() / "a/f.txt").c_str(), 0750);
       return stamp_of_file(t, "a/f.txt");
     },
     Want::Written, "a/f.txt", "new\n", 0750},
    {"MakesAMissingFileAndItsFolders", "x/y/f.sh", true, [](TempRepo&) { return std::optional<FileStamp>(); },
     Want::Written, "x/y/f.sh", "new\n", 0755},
    {"RefusesAFileChangedSinceItWasRead", "f.txt", false,
     [](TempRepo& t) {
       t.write("f.txt", "old\n");
       auto s = stamp_of_file(t, "f.txt");
       t.write("f.txt", "saved meanwhile\n");
       return s;
     },
     Want::Refused, "f.txt", "saved meanwhile\n", 0},
    {"RefusesAFileThatAppeared", "f.txt", false,
     [](TempRepo& t) {
       t.write("f.txt", "made meanwhile\n");
       return std::optional<FileStamp>();
     },
     Want::Refused, "f.txt", "made meanwhile\n", 0},
    {"RefusesAFileThatWentAway", "a/f.txt", false,
     [](TempRepo& t) {
       t.write("a/f.txt", "old\n");
       auto s = stamp_of_file(t, "a/f.txt");
       t.remove("a");
       return s;
     },
     Want::Refused, "a/f.txt", nullptr, 0},
    {"RefusesALinkAtThePath", "link", false,
     [](TempRepo& t) {
       t.write("target.txt", "target\n");
       t.symlink("target.txt", "link");
       return stamp_of_file(t, "link");
     },
     Want::Error, "target.txt", "target\n", 0},
    {"RefusesAPathBeyondALinkedFolder", "sub/f.txt", false,
     [](TempRepo& t) {
       t.write("elsewhere/f.txt", "outside\n");
       t.symlink("elsewhere", "sub");
       return stamp_at(t.path().string(), "elsewhere/f.txt", false);
     },
     Want::Error, "elsewhere/f.txt", "outside\n", 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceFile, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quor::git::worktree

namespace quor::git::worktree {
namespace {

// The index is read whole: a FIFO in its place is refused at once rather than waited on, and a
// link to a device reads as no regular file.
TEST(ReadWhole, OnlyARegularFileIsReadAndNothingBlocks) {
  TempRepo t(TempRepo::Options{.init = false});
  t.write("file", "bytes");
  ASSERT_EQ(::mkfifo((t.path() / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", t.path() / "zero");
  for (const char* name : {"fifo", "zero"}) {
    auto r = read_whole((t.path() / name).string());
    EXPECT_FALSE(r) << name;
  }
  auto missing = read_whole((t.path() / "missing").string());
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
  auto file = read_whole((t.path() / "file").string());
  ASSERT_TRUE(file && *file);
  EXPECT_EQ((*file)->data, "bytes");
}

}  // namespace
}  // namespace quor::git::worktree
