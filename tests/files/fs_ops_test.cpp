/*
 * Tests the file operations on a fresh temporary folder for each fixture test, plus the name
 * helpers on plain tables. `SetUp` makes a unique folder with `mkdtemp` and `TearDown` removes it
 * with everything inside. The fixture's helpers write and read raw bytes, check presence with
 * `lstat` and capture an entry identity before a change is made. The operation tests check several
 * rules. Create, mkdir and rename leave anything already at the name untouched and do not make
 * missing parents. Hard delete compares each target with the identity taken earlier, stops at the
 * first failure and reports how many targets it deleted.
 */
#include "files/fs_ops.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quor::files;

class FsOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` replaces the XXXXXX in place, so it needs the writable buffer of `tmpl`. A null
    // return fails the assertion before `dir_` is set.
    std::string tmpl = (fs::temp_directory_path() / "quor-fsops-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // This uses the `error_code` form, so a removal that fails does not throw out of `TearDown`.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path at(const std::string& rel) const { return dir_ / rel; }

  static void write(const fs::path& p, const std::string& bytes) {
    // Creating the parents first lets a nested path such as "tree/sub/deeper/x" be written in one
    // call; parents that already exist are fine.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // `lstat` does not follow links, so a dangling link counts as present and the tests can tell
  // whether a link itself was kept or removed.
  static bool present(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
  }
  static EntryIdentity id_of(const fs::path& p) {
    auto id = entry_identity(p);
    // On failure this records the error but still returns a default identity, so the calling test
    // carries on.
    EXPECT_TRUE(id.ok()) << p;
    return id ? *id : EntryIdentity{};
  }

  fs::path dir_;
};

// Escape bytes, C1 controls and DEL each become "?". A trailing slash is dropped and "/" stays
// "/". A name that is not UTF-8 makes the whole path come back with U+FFFD in place of the bad
// byte.
TEST(FsOpsNames, BasenameStrGivesPrintableLastComponent) {
  struct Case {
    std::string path, want;
  } cases[] = {
      {"/a/b.txt", "b.txt"},
      {"/a/dir/", "dir"},
      {"plain", "plain"},
      {"/", "/"},
      {"/a/esc\x1b[31mred", "esc?[31mred"},    // an escape never reaches the terminal
      {"/a/nel\xc2\x85x\x7f", "nel?x?"},       // C1 controls and DEL too
      {"/a/\xff.bin", "/a/\xef\xbf\xbd.bin"},  // not UTF-8: the whole path, repaired
  };
  for (const Case& c : cases) EXPECT_EQ(basename_str(c.path), c.want) << c.path;
}

TEST(FsOpsNames, QuoteNameEscapes) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"a b.txt", "\"a b.txt\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"l1\nl2\tx\r", "\"l1\\nl2\\tx\\r\""},
      {"\x1b[0m", "\"\\u{1b}[0m\""},
      {"\xff", "\"\xef\xbf\xbd\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_name(c.text), c.want) << c.text;
}

// A prefix that stops inside a component ("src2") does not count, and ".." is not resolved. A
// relative path is not within an absolute one, and any absolute path is within "/".
TEST(FsOpsNames, PathIsWithinComparesWholeComponents) {
  struct Case {
    const char* inner;
    const char* outer;
    bool want;
  } cases[] = {
      {"/a/src2", "/a/src", false}, {"/a/src/x", "/a/src", true}, {"/a/src", "/a/src", true},
      {"/a/src/", "/a/src", true},  {"/a", "/a/src", false},      {"/a/src/../src2", "/a/src", false},
      {"a/src", "/a/src", false},   {"/x/y", "/", true},
  };
  for (const Case& c : cases) { EXPECT_EQ(path_is_within(c.inner, c.outer), c.want) << c.inner << " in " << c.outer; }
}

// Whatever is already at a name — a file, a folder, a dangling link, a link to a file — no
// create and no rename may replace it or write through it.
TEST_F(FsOpsTest, NothingExistingIsEverReplaced) {
  // Each "link" kind points at this file, so a write through the link would change its "linked"
  // content.
  write(at("target-of-link"), "linked");
  struct Kind {
    const char* name;
    void (*make)(const fs::path&);
  } kinds[] = {
      {"file", [](const fs::path& p) { write(p, "precious"); }},
      {"folder", [](const fs::path& p) { write(p / "inner.txt", "inside"); }},
      {"dangling", [](const fs::path& p) { fs::create_symlink("ghost.txt", p); }},
      {"link", [](const fs::path& p) { fs::create_symlink("target-of-link", p); }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const fs::path taken = at(std::string("taken-") + k.name);
    k.make(taken);
    write(at("mover.txt"), "mover");
    // `symlink_status` reports the name itself rather than what a link points to, so this records
    // the kind that must survive all three refused calls.
    const auto before = fs::symlink_status(taken).type();

    auto created = run_create_file(taken);
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().message, "create \"taken-" + std::string(k.name) + "\": File exists");
    auto made = run_create_folder(taken);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().message, "mkdir \"taken-" + std::string(k.name) + "\": File exists");
    auto renamed = run_rename(at("mover.txt"), taken);
    ASSERT_FALSE(renamed.ok());
    EXPECT_EQ(renamed.error().message, "rename \"mover.txt\" → \"taken-" + std::string(k.name) + "\": File exists");

    EXPECT_EQ(fs::symlink_status(taken).type(), before);
    EXPECT_EQ(read(at("mover.txt")), "mover");
    EXPECT_EQ(read(at("target-of-link")), "linked");
    // The absence of "ghost.txt" shows that no create followed the dangling link to make its
    // target.
    EXPECT_FALSE(present(at("ghost.txt")));  // the dangling link's target was not created
  }
  EXPECT_EQ(read(at("taken-file")), "precious");
  EXPECT_EQ(read(at("taken-folder/inner.txt")), "inside");
}

TEST_F(FsOpsTest, CreatesEntriesButNeverMissingParents) {
  ASSERT_TRUE(run_create_file(at("notes.txt")).ok());
  EXPECT_TRUE(fs::is_regular_file(at("notes.txt")));
  EXPECT_EQ(fs::file_size(at("notes.txt")), 0u);
  ASSERT_TRUE(run_create_folder(at("docs")).ok());
  EXPECT_TRUE(fs::is_directory(at("docs")));

  // The error names only the last component, "child", and "missing" is never created along the
  // way.
  auto deep = run_create_folder(at("missing/child"));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().message, "mkdir \"child\": No such file or directory");
  EXPECT_FALSE(present(at("missing")));
  EXPECT_FALSE(run_create_file(at("missing/file.txt")).ok());
  EXPECT_FALSE(present(at("missing")));
}

TEST_F(FsOpsTest, NamesThatAreNotOneEntryAreRefused) {
  write(at("a.txt"), "a");
  for (std::string bad : {std::string("sub/"), std::string("."), std::string("..")}) {
    SCOPED_TRACE(bad);
    // The path is joined as a string so the trailing "/" and the bare "." and ".." reach the
    // functions exactly as written.
    const fs::path p = dir_.string() + "/" + bad;
    auto f = run_create_file(p);
    ASSERT_FALSE(f.ok());
    EXPECT_NE(f.error().message.find("not a valid name"), std::string::npos);
    EXPECT_FALSE(run_create_folder(p).ok());
    EXPECT_FALSE(run_rename(at("a.txt"), p).ok());
  }
  EXPECT_EQ(read(at("a.txt")), "a");
  EXPECT_FALSE(present(at("sub")));
}

TEST_F(FsOpsTest, RenameWorksOnNamesThatAreNotUtf8) {
  const std::string raw = "\xff\xfe-raw";
  write(at(raw), "bytes");
  ASSERT_TRUE(run_rename(at(raw), at("clean.txt")).ok());
  EXPECT_FALSE(present(at(raw)));
  EXPECT_EQ(read(at("clean.txt")), "bytes");
  ASSERT_TRUE(run_rename(at("clean.txt"), at(raw + ".2")).ok());
  EXPECT_EQ(read(at(raw + ".2")), "bytes");

  write(at("dir/inside.txt"), "in");
  ASSERT_TRUE(run_rename(at("dir"), at("moved")).ok());
  EXPECT_EQ(read(at("moved/inside.txt")), "in");
}

TEST_F(FsOpsTest, HardDeleteRemovesWholeTreeWithoutFollowingLinks) {
  write(at("keep/precious.txt"), "keep me");
  write(at("tree/a.txt"), "a");
  write(at("tree/.hidden"), "h");
  // A name that is not UTF-8 deep in the tree and a 0555 folder are both inside the tree that must
  // be deleted whole.
  write(at("tree/sub/deeper/\xff\xfe.bin"), "raw name");
  write(at("tree/ro/file"), "x");
  // These links point out of the tree. The kept file surviving shows that the delete removed the
  // links instead of following them.
  fs::create_symlink(at("keep"), at("tree/sub/link-to-dir"));
  fs::create_symlink(at("keep/precious.txt"), at("tree/link-to-file"));
  ::chmod(at("tree/ro").c_str(), 0555);
  fs::create_symlink(at("keep"), at("link-to-keep"));

  ASSERT_TRUE(run_hard_delete({{at("tree"), id_of(at("tree"))}}).ok());
  EXPECT_FALSE(present(at("tree")));
  // A link given as the target is removed itself; its folder is untouched.
  ASSERT_TRUE(run_hard_delete({{at("link-to-keep"), id_of(at("link-to-keep"))}}).ok());
  EXPECT_FALSE(present(at("link-to-keep")));
  EXPECT_EQ(read(at("keep/precious.txt")), "keep me");
}

TEST_F(FsOpsTest, HardDeleteRefusesAnEntryThatChangedSinceConfirmation) {
  // A file replaced by another under the same name (a different inode).
  write(at("a.txt"), "confirmed");
  write(at("other.txt"), "swapped in");
  const EntryIdentity confirmed = id_of(at("a.txt"));
  // Renaming over "a.txt" puts a different inode under the same name, so the identity taken just
  // before no longer matches.
  fs::rename(at("other.txt"), at("a.txt"));
  auto r = run_hard_delete({{at("a.txt"), confirmed}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "delete \"a.txt\": it changed since the deletion was confirmed; nothing was deleted");
  EXPECT_EQ(read(at("a.txt")), "swapped in");

  // A folder swapped for a link to another folder: the other folder is not emptied.
  write(at("dir/x.txt"), "x");
  write(at("elsewhere/y.txt"), "y");
  const EntryIdentity dir_id = id_of(at("dir"));
  // After the swap, "dir" is a link to "elsewhere". The delete must refuse rather than empty the
  // folder the link points to.
  fs::rename(at("dir"), at("dir-moved"));
  fs::create_symlink(at("elsewhere"), at("dir"));
  EXPECT_FALSE(run_hard_delete({{at("dir"), dir_id}}).ok());
  EXPECT_EQ(read(at("elsewhere/y.txt")), "y");
  EXPECT_TRUE(present(at("dir")));
}

TEST_F(FsOpsTest, HardDeleteStopsAtFirstFailureAndCounts) {
  write(at("a.txt"), "a");
  write(at("gone.txt"), "g");
  write(at("c.txt"), "c");
  // The identity is captured and then the file is removed, so the second of three targets fails.
  // The first is already gone and the third is left alone.
  const EntryIdentity gone = id_of(at("gone.txt"));
  fs::remove(at("gone.txt"));
  auto r =
      run_hard_delete({{at("a.txt"), id_of(at("a.txt"))}, {at("gone.txt"), gone}, {at("c.txt"), id_of(at("c.txt"))}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "delete \"gone.txt\": No such file or directory (1 of 3 deleted)");
  EXPECT_FALSE(present(at("a.txt")));
  EXPECT_TRUE(present(at("c.txt")));

  // A path that names no single entry ("sub/..") is never taken for its parent.
  write(at("sub/x"), "x");
  // "sub/.." resolves to `dir_`, whose own identity is given, yet the call is still refused and
  // "sub" survives.
  EXPECT_FALSE(run_hard_delete({{at("sub") / "..", id_of(dir_)}}).ok());
  EXPECT_TRUE(present(at("sub/x")));
}

}  // namespace
