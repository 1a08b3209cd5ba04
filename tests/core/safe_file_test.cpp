/*
 * Tests for the safe_file helpers: writes into a directory handle that replace whatever sits at
 * the name without following links or leaving temporaries, opening sub-folders below a base
 * without following links, file modes, link removal, capped non-blocking reads, temporary-name
 * recognition and stale-temporary cleanup. Each fixture test starts from a fresh mkdtemp root
 * holding the "git" folder and, beside it, a "victim" file whose content must stay "precious\n",
 * so any write that escaped through a link would show there. The parameterised tests reset or
 * snapshot the folder per case so one case cannot hide another's leftovers.
 */
#include "core/safe_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "env_fixture.h"

namespace quor::safe_file {
namespace {

namespace fs = std::filesystem;
// Under its own name because, inside this namespace, read_file means safe_file::read_file; a
// nullopt result compares unequal to any expected string.
std::optional<std::string> slurp(const fs::path& p) { return quor::testing::read_file(p); }
using quor::testing::write_file;

// A scratch folder, and beside it (outside) a file that must never change.
struct SafeFile : ::testing::Test {
  fs::path root;
  fs::path dir;
  fs::path outside;

  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place inside tmpl's buffer, so after the assert tmpl holds
    // the created folder's path.
    std::string tmpl = (fs::temp_directory_path() / "quor-safe-file-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    dir = root / "git";
    fs::create_directories(dir);
    outside = root / "victim";
    write_file(outside, "precious\n");
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(root, ec);
  }
  // Sorted so comparisons do not depend on directory iteration order.
  std::vector<std::string> names(const fs::path& d) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(d)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(SafeFile, AWriteNeverGoesThroughALinkAndLeavesNoTemporary) {
  struct Case {
    const char* name;
    std::function<void(SafeFile&)> plant;
  };
  const std::vector<Case> cases = {
      {"a link at the name is replaced", [](SafeFile& s) { fs::create_symlink(s.outside, s.dir / "MSG"); }},
      {"a dangling link at the name is replaced",
       [](SafeFile& s) { fs::create_symlink(s.root / "made-by-us", s.dir / "MSG"); }},
      {"links at the old temporary names are ignored",
       [](SafeFile& s) {
         fs::create_symlink(s.outside, s.dir / "MSG.tmp");
         fs::create_symlink(s.outside, s.dir / ".MSG.tmp");
       }},
      {"a FIFO at the name is replaced", [](SafeFile& s) { ASSERT_EQ(::mkfifo((s.dir / "MSG").c_str(), 0600), 0); }},
      {"a regular file is replaced", [](SafeFile& s) { write_file(s.dir / "MSG", "old"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Recreated empty per case so a MSG or link planted by an earlier case cannot mask this one.
    fs::remove_all(dir);
    fs::create_directories(dir);
    c.plant(*this);
    // The expected listing is this snapshot plus MSG if it was absent; any other extra name would
    // be a temporary left behind.
    const std::vector<std::string> before = names(dir);
    auto d = open_dir(dir);
    ASSERT_TRUE(d) << d.error().message;
    ASSERT_TRUE(write_file(*d, "MSG", "new text\n"));
    EXPECT_EQ(slurp(outside), "precious\n");
    // A dangling link's target must not be created by writing through it.
    EXPECT_FALSE(fs::exists(root / "made-by-us"));
    // symlink_status inspects the entry itself, so a link still sitting at MSG would fail here
    // instead of reporting its target.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "MSG")));
    EXPECT_EQ(slurp(dir / "MSG"), "new text\n");
    std::vector<std::string> after = names(dir);
    std::vector<std::string> want = before;
    if (std::find(want.begin(), want.end(), "MSG") == want.end()) want.push_back("MSG");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(after, want) << "no temporary left behind";
  }
}

TEST_F(SafeFile, FoldersBelowTheBaseAreNeverFollowedAndAreMadePrivate) {
  fs::create_directories(root / "elsewhere");
  fs::create_symlink(root / "elsewhere", dir / "linked");
  // Asking to create does not make a link acceptable: both the creating and the plain open are
  // refused.
  auto linked = open_dir(dir, {"linked"}, Create::Yes);
  EXPECT_FALSE(linked);
  auto linked_read = open_dir(dir, {"linked"});
  EXPECT_FALSE(linked_read);

  fs::create_symlink(root / "nowhere", dir / "dangling");
  EXPECT_FALSE(open_dir(dir, {"dangling"}, Create::Yes));
  EXPECT_FALSE(fs::exists(root / "nowhere")) << "a dangling link's target was made";

  write_file(dir / "plain", "x");
  EXPECT_FALSE(open_dir(dir, {"plain"}, Create::Yes));
  // Each element is one name component; a slash or ".." would leave the folder the handle stands
  // for.
  EXPECT_FALSE(open_dir(dir, {"a/b"}, Create::Yes));
  EXPECT_FALSE(open_dir(dir, {".."}, Create::Yes));

  // Without Create::Yes a missing folder is an error, and nothing is made.
  EXPECT_FALSE(open_dir(dir, {"made", "deeper"})) << "made without being asked";
  auto made = open_dir(dir, {"made", "deeper"}, Create::Yes);
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(made->path(), dir / "made" / "deeper");
  for (const fs::path& p : {dir / "made", dir / "made" / "deeper"}) {
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // Mask 077 selects the group and other permission bits; every created folder must have none.
    EXPECT_EQ(st.st_mode & 077, 0U) << p;
  }
  ASSERT_TRUE(write_file(*made, "f", "in place"));
  EXPECT_EQ(slurp(dir / "made" / "deeper" / "f"), "in place");
  EXPECT_TRUE(fs::is_empty(root / "elsewhere"));

  // The base itself is trusted as given: a link to it is followed.
  fs::create_symlink(dir, root / "base-link");
  // Only components below the base are checked for links; the base path is resolved as given.
  auto via_link = open_dir(root / "base-link", {"made"});
  EXPECT_TRUE(via_link);
}

TEST_F(SafeFile, AReplacedFileKeepsItsModeAndANewOneGetsTheAskedMode) {
  write_file(dir / "private", "old");
  fs::permissions(dir / "private", fs::perms::owner_read | fs::perms::owner_write);
  auto d = open_dir(dir);
  ASSERT_TRUE(d);
  // The file was set to 0600, so the asked 0644 must not widen it on replacement.
  ASSERT_TRUE(write_file(*d, "private", "new", WriteOptions{.mode = 0644, .durable = true}));
  EXPECT_EQ(fs::status(dir / "private").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(write_file(*d, "fresh", "new", WriteOptions{.mode = 0600}));
  EXPECT_EQ(fs::status(dir / "fresh").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(dir / "folder");
  // A folder at the name fails instead of being replaced, and a name with a slash is refused.
  EXPECT_FALSE(write_file(*d, "folder", "x")) << "a folder is not replaced";
  EXPECT_FALSE(write_file(*d, "a/b", "x"));
}

TEST_F(SafeFile, RemovingTakesTheLinkNotItsTarget) {
  fs::create_symlink(outside, dir / "DRAFT");
  auto d = open_dir(dir);
  ASSERT_TRUE(d);
  ASSERT_TRUE(remove_file(*d, "DRAFT"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "DRAFT")));
  EXPECT_EQ(slurp(outside), "precious\n");
  // The name is already gone, yet removal still reports success.
  EXPECT_TRUE(remove_file(*d, "DRAFT")) << "nothing there is no failure";
}

TEST_F(SafeFile, ReadsTakeOnlyRegularFilesWithinTheCapWithoutBlocking) {
  write_file(dir / "small", "twelve bytes");
  write_file(dir / "big", std::string(4097, 'x'));
  fs::create_symlink(outside, dir / "link");
  fs::create_symlink("/dev/zero", dir / "zero");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: a blocking open would hang
  fs::create_directories(dir / "folder");
  {
    // A sparse file of a gigabyte: refused by its size, without reading it.
    const int fd = ::open((dir / "sparse").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // One shift of 30 gives a gigabyte of holes; refusing it quickly shows the size check happens
    // before reading.
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
    ::close(fd);
  }
  struct Case {
    const char* name;
    ReadStatus want;
    const char* bytes;
  };
  const std::vector<Case> cases = {
      {"small", ReadStatus::Ok, "twelve bytes"}, {"big", ReadStatus::TooLarge, ""},
      {"link", ReadStatus::NotRegular, ""},      {"zero", ReadStatus::NotRegular, ""},
      {"fifo", ReadStatus::NotRegular, ""},      {"folder", ReadStatus::NotRegular, ""},
      {"sparse", ReadStatus::TooLarge, ""},      {"missing", ReadStatus::Missing, ""},
  };
  auto d = open_dir(dir);
  ASSERT_TRUE(d);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handle-relative overload and the path overload must give identical status and bytes.
    for (const ReadResult& r : {read_file(*d, c.name, 4096), read_file(dir / c.name, 4096)}) {
      EXPECT_EQ(r.status, c.want) << describe(r.status);
      EXPECT_EQ(r.bytes, c.bytes);
    }
  }
  // "big" is 4097 bytes: refused with a cap of 4096 but read whole with 4097, so a file exactly at
  // the cap passes.
  EXPECT_EQ(read_file(*d, "big", 4097).bytes.size(), 4097U) << "exactly the cap is allowed";
  // A missing parent folder counts as Missing too.
  EXPECT_EQ(read_file(root / "nowhere" / "file", 10).status, ReadStatus::Missing);
  EXPECT_FALSE(open_regular(*d, "fifo"));
  EXPECT_FALSE(open_regular(*d, "link"));
  EXPECT_TRUE(open_regular(*d, "small"));
}

TEST(SafeFileNames, TemporariesAreRecognisedByTheirWholeShape) {
  struct Case {
    const char* name;
    bool temporary;
  };
  // A temporary is a dot, a non-empty name, ".tmp." and three numeric fields: two fields, a
  // non-digit field, an empty field or no leading dot all fail.
  const Case cases[] = {
      {".COMMIT_DRAFT.tmp.123.0.4567", true},
      {".x.graph.tmp.1.2.3", true},
      {"COMMIT_DRAFT.tmp.1.2.3", false},
      {".COMMIT_DRAFT.tmp.1.2", false},
      {".COMMIT_DRAFT.tmp.1.2.x", false},
      {".tmp.1.2.3", false},
      {".a.tmp.1..3", false},
      {"COMMIT_DRAFT", false},
      {".a.graph.XXXXXX", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_temporary_name(c.name), c.temporary) << c.name;
}

TEST_F(SafeFile, StaleTemporariesGoAndEverythingElseStays) {
  auto d = open_dir(dir);
  ASSERT_TRUE(d);
  auto age = [&](const fs::path& p, long seconds_ago) {
    // Both access and modification times are set back; AT_SYMLINK_NOFOLLOW ages a link itself
    // rather than the victim it points to.
    const struct timespec t[2] = {{::time(nullptr) - seconds_ago, 0}, {::time(nullptr) - seconds_ago, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << p;
  };
  write_file(dir / ".c.tmp.1.2.3", "old");
  age(dir / ".c.tmp.1.2.3", 7200);
  write_file(dir / ".c.tmp.1.2.4", "being written now");
  write_file(dir / "c", "the file itself, old");
  age(dir / "c", 7200);
  fs::create_symlink(outside, dir / ".d.tmp.1.2.3");
  age(dir / ".d.tmp.1.2.3", 7200);
  // Only .c.tmp.1.2.3 is temporary-shaped, older than an hour and a regular file: .c.tmp.1.2.4 is
  // fresh, c has no temporary shape, and the aged link stays, so the count is 1.
  EXPECT_EQ(remove_stale_temporaries(*d, std::chrono::hours(1)), 1U);
  EXPECT_EQ(names(dir), (std::vector<std::string>{".c.tmp.1.2.4", ".d.tmp.1.2.3", "c"}));
  EXPECT_EQ(slurp(outside), "precious\n");
}

}  // namespace
}  // namespace quor::safe_file
