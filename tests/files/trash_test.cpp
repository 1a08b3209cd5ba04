/*
 * Tests for the Trash: items moved into the home Trash with a `.trashinfo` file, percent-encoding
 * of `Path=`, numbered names on collisions, shortening of long names, cleanup after a failed move,
 * batches through `run_trash` that check each item's confirmed identity, where the home Trash
 * lies, which top-directory trash of another file system may be used, and items on a second
 * device. Each `TrashTest` runs in a temporary home whose `XDG_DATA_HOME` is `data` inside it, so
 * the Trash is `data/Trash` and the items live in `work`. Files are written and read through the
 * shared test helpers, and the results are checked with `lstat`, `realpath` and `regex`.
 */
#include "files/trash.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "../core/env_fixture.h"
#include "core/utf8.h"
#include "files/fs_ops.h"

namespace {

namespace fs = std::filesystem;
using namespace quor::files;
using quor::testing::read_file;
using quor::testing::write_file;

// `realpath` with a null buffer allocates the result, which is freed here; on failure the result
// is empty. `Path=` is compared against this resolved form.
std::string resolved(const fs::path& p) {
  char* r = ::realpath(p.c_str(), nullptr);
  std::string out = r ? r : "";
  ::free(r);
  return out;
}

// Uses `lstat`, so a link reports its own mode. The mask keeps the permission and special bits,
// and a failed call gives 0.
unsigned mode_of(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Records a test failure but still returns a default identity, so the test goes on.
EntryIdentity id_of(const fs::path& p) {
  auto id = entry_identity(p);
  EXPECT_TRUE(id.ok()) << p;
  return id ? *id : EntryIdentity{};
}

bool present(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// Stops quietly at the first error, so a missing folder counts as 0 entries.
std::size_t count_entries(const fs::path& dir) {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
  return n;
}

// HOME and XDG_DATA_HOME inside a temporary folder; the items to trash live in work().
class TrashTest : public ::testing::Test {
 protected:
  TrashTest() {
    // This puts the Trash at `home/data/Trash`, which is what `trash()` returns.
    home_.env().set("XDG_DATA_HOME", (home_.dir() / "data").string());
    fs::create_directories(work());
  }
  fs::path work() const { return home_.dir() / "work"; }
  fs::path trash() const { return home_.dir() / "data" / "Trash"; }
  std::string info(const std::string& name) const {
    // `<missing>` stands for an absent info file, so tests can compare against it.
    return read_file(trash() / "info" / (name + ".trashinfo")).value_or("<missing>");
  }

  quor::testing::TempHome home_;
};

TEST_F(TrashTest, MovesItemAndDescribesItInInfoFile) {
  // The name holds a space, a percent sign and ü in UTF-8, and each of these needs encoding in
  // `Path=`.
  const std::string name = "a b%\xc3\xbc.txt";
  write_file(work() / name, "content");
  const std::time_t before = std::time(nullptr);
  auto moved = move_to_trash(work() / name);
  ASSERT_TRUE(moved.ok()) << moved.error().message;
  EXPECT_EQ(moved->name, name);
  EXPECT_FALSE(present(work() / name));
  EXPECT_EQ(read_file(trash() / "files" / name), "content");
  // Each folder of the Trash must be created with mode 0700.
  for (const fs::path& d : {trash(), trash() / "files", trash() / "info"}) EXPECT_EQ(mode_of(d), 0700u) << d;

  // The folder part of the expected Path= needs no encoding (mkdtemp names are unreserved).
  const std::string dir = resolved(work());
  ASSERT_TRUE(std::regex_match(dir, std::regex("[A-Za-z0-9._~/-]+"))) << dir;
  std::smatch m;
  const std::string text = info(name);
  ASSERT_TRUE(std::regex_match(text, m, std::regex("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=(.*)\n"))) << text;
  // The escapes in the file name are ` ` → %20, `%` → %25 and ü → %C3%BC.
  EXPECT_EQ(m[1].str(), dir + "/a%20b%25%C3%BC.txt");
  struct tm local {};
  ASSERT_NE(::strptime(m[2].str().c_str(), "%Y-%m-%dT%H:%M:%S", &local), nullptr) << m[2];
  // `DeletionDate` carries no zone, so `mktime` is left to decide daylight saving for the local
  // time.
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);  // local time, as written
  // One second of slack on each side, because the date has only whole seconds.
  EXPECT_LE(before - 1, when);
  EXPECT_LE(when, std::time(nullptr) + 1);
}

TEST(TrashEncoding, PercentEncodesEverythingButUnreservedAndSlash) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"/a b", "/a%20b"},
      {"/100%", "/100%25"},
      {"/\xc3\xbc", "/%C3%BC"},
      {"/\xff\x01", "/%FF%01"},
      {"/keep-._~AZaz09/x", "/keep-._~AZaz09/x"},
      {"/#?&=+:@", "/%23%3F%26%3D%2B%3A%40"},
  };
  // Unreserved bytes and `/` stay as they are; every other byte, including invalid UTF-8 such as
  // FF, becomes %XX in upper-case hex.
  for (const Case& c : cases) EXPECT_EQ(trash_percent_encode(c.in), c.want) << c.in;
}

TEST_F(TrashTest, CollisionsGetNumberedNamesAndNothingIsReplaced) {
  for (const char* from : {"x", "y", "z"}) write_file(work() / from / "same.txt", from);
  write_file(work() / "x" / ".bashrc", "1");
  write_file(work() / "y" / ".bashrc", "2");
  // An item in files/ without its info file (left by something else) is kept as it is.
  write_file(trash() / "files" / "old.txt", "stale");
  write_file(work() / "old.txt", "new");

  struct Case {
    fs::path path;
    std::string want;
  } cases[] = {
      {work() / "x" / "same.txt", "same.txt"},   {work() / "y" / "same.txt", "same.2.txt"},
      {work() / "z" / "same.txt", "same.3.txt"}, {work() / "x" / ".bashrc", ".bashrc"},
      {work() / "y" / ".bashrc", ".bashrc.2"},   {work() / "old.txt", "old.2.txt"},
  };
  // A number goes before the last extension (`same.txt` → `same.2.txt`, then `same.3.txt`).
  // `.bashrc` counts as having no extension, so it gets `.bashrc.2`. The stale `old.txt` still
  // occupies its name, so the new item becomes `old.2.txt`.
  for (const Case& c : cases) {
    auto moved = move_to_trash(c.path);
    ASSERT_TRUE(moved.ok()) << moved.error().message;
    EXPECT_EQ(moved->name, c.want);
    // `Path=` starts with the resolved folder the item came from.
    EXPECT_NE(info(c.want).find("Path=" + resolved(c.path.parent_path()) + "/"), std::string::npos);
  }
  EXPECT_EQ(read_file(trash() / "files" / "same.3.txt"), "z");
  EXPECT_EQ(read_file(trash() / "files" / "old.txt"), "stale");
  EXPECT_EQ(read_file(trash() / "files" / "old.2.txt"), "new");
  // The stale item keeps its place and is given no info file.
  EXPECT_FALSE(present(trash() / "info" / "old.txt.trashinfo"));
}

TEST_F(TrashTest, LongNamesAreShortenedToFitTheInfoFile) {
  // 246 + 4 = 250 bytes, and adding `.trashinfo` (10 bytes) gives 260, over the 255 limit. The
  // wide name is 248 + 3 = 251 bytes.
  const std::string ascii = std::string(246, 'a') + ".txt";
  std::string wide;
  for (int i = 0; i < 124; ++i) wide += "\xc3\xa9";  // 248 bytes of two-byte characters
  wide += ".md";
  for (const std::string& name : {ascii, wide}) {
    write_file(work() / name, "long");
    auto moved = move_to_trash(work() / name);
    ASSERT_TRUE(moved.ok()) << moved.error().message;
    EXPECT_LE(moved->name.size() + std::string(".trashinfo").size(), 255u);
    // Shortening must not cut a two-byte character in half.
    EXPECT_TRUE(quor::utf8::is_valid(moved->name));
    EXPECT_EQ(read_file(trash() / "files" / moved->name), "long");
    EXPECT_NE(info(moved->name), "<missing>");
  }
}

TEST_F(TrashTest, FailedMoveRemovesItsInfoFile) {
  // The Trash lies inside the folder being trashed: the rename cannot happen.
  home_.env().set("XDG_DATA_HOME", (work() / "inner" / "data").string());
  write_file(work() / "inner" / "file.txt", "x");
  auto moved = move_to_trash(work() / "inner");
  ASSERT_FALSE(moved.ok());
  // The info folder is left empty: an info file written for the attempt must be removed when the
  // rename fails.
  EXPECT_EQ(count_entries(work() / "inner" / "data" / "Trash" / "info"), 0u);
  EXPECT_EQ(read_file(work() / "inner" / "file.txt"), "x");

  // Something already in the Trash is refused.
  write_file(work() / "inner" / "data" / "Trash" / "files" / "t.txt", "t");
  auto again = move_to_trash(work() / "inner" / "data" / "Trash" / "files" / "t.txt");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message, "it is already in the Trash");
}

TEST_F(TrashTest, RunTrashStopsAtFirstFailureAndCounts) {
  write_file(work() / "a.txt", "a");
  write_file(work() / "c.txt", "c");
  // The missing entry has a default identity. The batch stops there, so `a.txt` is moved, `c.txt`
  // is not, and the message counts 1 of 3.
  auto r = run_trash({{work() / "a.txt", id_of(work() / "a.txt")},
                      {work() / "missing.txt", {}},
                      {work() / "c.txt", id_of(work() / "c.txt")}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "trash \"missing.txt\": No such file or directory (1 of 3 moved to the Trash)");
  EXPECT_TRUE(present(trash() / "files" / "a.txt"));
  EXPECT_TRUE(present(work() / "c.txt"));
}

TEST_F(TrashTest, AnEntryReachedThroughASwappedFolderIsNotMoved) {
  // Confirmed: work/dir/secret.txt. Then dir is moved away and a link to a folder outside
  // put in its place, holding a file of the same name.
  const fs::path outside = home_.dir() / "outside";
  write_file(work() / "dir" / "secret.txt", "confirmed");
  write_file(outside / "secret.txt", "outside");
  const EntryIdentity confirmed = id_of(work() / "dir" / "secret.txt");
  fs::rename(work() / "dir", work() / "dir-moved");
  // The same path now reaches a different file through the link.
  fs::create_directory_symlink(outside, work() / "dir");

  auto r = run_trash({{work() / "dir" / "secret.txt", confirmed}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message,
            "trash \"secret.txt\": it changed since the move to the Trash was confirmed; nothing was moved");
  EXPECT_EQ(read_file(outside / "secret.txt"), "outside");
  EXPECT_FALSE(present(trash() / "files" / "secret.txt"));
  EXPECT_FALSE(present(trash() / "info" / "secret.txt.trashinfo"));

  // The check is repeated right before the rename, through the folder it renames from.
  const fs::path resolved_dir = resolved(work() / "dir-moved");
  // Here the path goes through the real folder, but the expected identity is the outside file's,
  // so the identities differ and the move is refused.
  auto direct =
      move_into_trash(fs::path(resolved_dir) / "secret.txt", TrashDir{trash(), {}}, id_of(outside / "secret.txt"));
  ASSERT_FALSE(direct.ok());
  EXPECT_EQ(read_file(work() / "dir-moved" / "secret.txt"), "confirmed");

  // Once the folder is back, the confirmed entry goes.
  fs::remove(work() / "dir");
  fs::rename(work() / "dir-moved", work() / "dir");
  // With the original folder back in place, the confirmed identity matches and the move succeeds.
  ASSERT_TRUE(run_trash({{work() / "dir" / "secret.txt", confirmed}}).ok());
  EXPECT_EQ(read_file(trash() / "files" / "secret.txt"), "confirmed");
}

TEST_F(TrashTest, HomeTrashLocation) {
  struct Case {
    std::optional<std::string> xdg;
    fs::path want;
  } cases[] = {
      {"/elsewhere/data", "/elsewhere/data/Trash"},
      {std::nullopt, home_.dir() / ".local/share/Trash"},
      {"relative/data", home_.dir() / ".local/share/Trash"},  // not absolute: ignored
  };
  for (const Case& c : cases) {
    quor::testing::ScopedEnv env;
    env.set("XDG_DATA_HOME", c.xdg);
    // The first case is absolute and used; the second is unset and the third relative, and both
    // fall back to `~/.local/share/Trash`.
    auto p = home_trash_path();
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(*p, c.want);
  }
}

// The trash of another file system's top folder: which folder is trusted, and the relative
// Path= written there.
TEST_F(TrashTest, TopDirectoryTrashIsOnlyUsedWhenSafe) {
  const std::string uid = std::to_string(::getuid());
  struct Case {
    const char* what;
    void (*prepare)(const fs::path& top, const std::string& uid);
    // `want` is a path relative to `top`; empty means `top_dir_trash` must refuse.
    std::string want;  // relative to top; "" = refused
  } cases[] = {
      {"nothing there", [](const fs::path&, const std::string&) {}, ".Trash-" + uid},
      {"sticky .Trash",
       [](const fs::path& top, const std::string&) {
         fs::create_directory(top / ".Trash");
         ::chmod((top / ".Trash").c_str(), 01777);
       },
       ".Trash/" + uid},
      {"not sticky",
       [](const fs::path& top, const std::string&) {
         fs::create_directory(top / ".Trash");
         ::chmod((top / ".Trash").c_str(), 0777);
       },
       ".Trash-" + uid},
      {".Trash is a link",
       [](const fs::path& top, const std::string&) {
         fs::create_directory(top / "sticky");
         ::chmod((top / "sticky").c_str(), 01777);
         fs::create_directory_symlink(top / "sticky", top / ".Trash");
       },
       ".Trash-" + uid},
      {".Trash-uid is a link",
       [](const fs::path& top, const std::string& u) {
         fs::create_directory(top / "mine");
         fs::create_directory_symlink(top / "mine", top / (".Trash-" + u));
       },
       ""},
  };
  // Only a real, sticky `.Trash` gives `.Trash/<uid>`. If `.Trash` is missing, not sticky or a
  // link, `.Trash-<uid>` is used instead. If `.Trash-<uid>` is itself a link, the top directory is
  // refused.
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path top = home_.dir() / ("top" + std::to_string(i++));
    fs::create_directories(top);
    c.prepare(top, uid);
    auto t = top_dir_trash(top);
    if (c.want.empty()) {
      EXPECT_FALSE(t.ok());
      continue;
    }
    ASSERT_TRUE(t.ok()) << t.error().message;
    EXPECT_EQ(t->root, top / c.want);
    // Whichever trash folder is chosen, it is created with mode 0700.
    EXPECT_EQ(mode_of(t->root), 0700u);

    write_file(top / "sub dir" / "f.txt", "f");
    auto moved = move_into_trash(fs::path(resolved(top / "sub dir")) / "f.txt", *t);
    ASSERT_TRUE(moved.ok()) << moved.error().message;
    EXPECT_EQ(read_file(t->root / "files" / "f.txt"), "f");
    // In a top-directory trash, `Path=` is relative to the top: `sub dir/f.txt` becomes
    // `sub%20dir/f.txt`.
    EXPECT_NE(read_file(t->root / "info" / "f.txt.trashinfo")->find("\nPath=sub%20dir/f.txt\n"), std::string::npos);
  }
}

// A real second file system when the machine has one (/dev/shm): the item goes to that
// file system's top-directory trash, never to the home trash by copying.
TEST_F(TrashTest, ItemOnAnotherDeviceGoesToItsTopDirectoryTrash) {
  struct stat shm, home;
  // The test is skipped unless `/dev/shm` exists, is writable and lies on a different device from
  // the temporary home.
  if (::stat("/dev/shm", &shm) != 0 || ::access("/dev/shm", W_OK) != 0 || ::stat(home_.dir().c_str(), &home) != 0 ||
      shm.st_dev == home.st_dev) {
    GTEST_SKIP() << "no writable /dev/shm on another device";
  }
  // Records whether this user's trash already existed, so cleanup does not remove a shared folder
  // it did not create.
  const bool had_trash = present("/dev/shm/.Trash-" + std::to_string(::getuid()));
  std::string tmpl = "/dev/shm/quor-trash-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  write_file(dir / "item.txt", "shm");
  auto moved = move_to_trash(dir / "item.txt");
  ASSERT_TRUE(moved.ok()) << moved.error().message;
  const fs::path root = moved->trash_root;
  EXPECT_TRUE(path_is_within(root, "/dev/shm")) << root;
  EXPECT_FALSE(present(trash() / "files" / moved->name));
  EXPECT_EQ(read_file(root / "files" / moved->name), "shm");
  const auto text = read_file(root / "info" / (moved->name + ".trashinfo")).value_or("");
  // `Path=` is relative to `/dev/shm`: the temporary folder's name followed by `/item.txt`.
  EXPECT_NE(text.find("\nPath=" + dir.filename().string() + "/item.txt\n"), std::string::npos) << text;

  std::error_code ec;
  fs::remove(root / "files" / moved->name, ec);
  fs::remove(root / "info" / (moved->name + ".trashinfo"), ec);
  fs::remove_all(dir, ec);
  if (!had_trash) {  // leave the shared folder as it was found (rmdir only removes it empty)
    // Children first, then the root; each `rmdir` succeeds only if the folder is empty.
    for (const fs::path& d : {root / "files", root / "info", root}) ::rmdir(d.c_str());
  }
}

}  // namespace
