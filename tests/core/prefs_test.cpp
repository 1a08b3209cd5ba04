/*
 * Tests for the preferences store: the key=value text format, a Document that edits the text line
 * by line, the file-backed get/set/flush store under HOME, legacy-key migration and the history
 * cache location. The store tests run inside a TempHome scratch home. They write the prefs file
 * directly, call the API, and then inspect the file's bytes, the directory listing, inodes and
 * permissions. Values given to set are checked only after flush, although get sees them at once.
 * Files the store cannot parse, files that are too large, and a directory or FIFO in the file's
 * place are expected to stay untouched.
 */
#include "core/prefs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "env_fixture.h"

namespace quor::prefs {
namespace {

namespace fs = std::filesystem;
using quor::testing::read_file;
using quor::testing::TempHome;
using quor::testing::write_file;
using ::testing::ElementsAre;
using ::testing::Pair;

// The names are sorted so that ElementsAre checks do not depend on directory iteration order.
// These checks show that no stray files remain next to prefs.
std::vector<std::string> dir_entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Returns 0 when stat fails. Comparing inodes before and after a call shows whether the file was
// replaced or left in place.
ino_t inode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The cases show each line split at its first '=', with both sides trimmed of ASCII and Unicode
// white space and of a trailing CR. Lines without '=' are dropped, and a later line for a key
// overrides an earlier one. So "a=b=c" gives key a with value "b=c".
TEST(PrefsParse, LinesAreSplitTrimmedAndDeduplicated) {
  struct Case {
    const char* name;
    std::string text;
    Map want;
  };
  const Case cases[] = {
      {"crlf and padding", " diff.layout = side_by_side \r\n", {{"diff.layout", "side_by_side"}}},
      {"first = splits", "a=b=c\n", {{"a", "b=c"}}},
      {"comment without = is skipped", "# note\nx=1\n", {{"x", "1"}}},
      {"last occurrence wins", "k=1\nk=2\nk = 3\n", {{"k", "3"}}},
      {"empty key and value", "=\n", {{"", ""}}},
      {"no final line feed", "a=1\nb=2", {{"a", "1"}, {"b", "2"}}},
      {"blank lines", "\n\r\n\na=1\n\n", {{"a", "1"}}},
      {"unicode white space trimmed", "\u3000k\u00A0=\tv\u2003\n", {{"k", "v"}}},
      {"inner spaces kept", "quickopen.mru = a b\tc d \n", {{"quickopen.mru", "a b\tc d"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.want) << c.name;
}

// Keys come out in byte order: "B" (0x42) comes before "a" and "z", and é, whose first byte is
// 0xC3, comes last. An empty map gives an empty string, not a lone line feed.
TEST(PrefsSerialize, ByteOrderAndEveryLineTerminated) {
  Map m{{"z", "9"}, {"a", "1"}, {"\xC3\xA9", "e"}, {"B", "2"}};
  EXPECT_EQ(serialize(m), "B=2\na=1\nz=9\n\xC3\xA9=e\n");
  EXPECT_EQ(serialize({}), "");
}

// An entry is rejected when its key contains '=', when either side contains a line break, or when
// either side is invalid UTF-8 (a lone 0xFF or the overlong C0 80). Serialize drops such entries,
// so a one-entry map serializes to nothing exactly when storable is false.
TEST(PrefsSerialize, LeavesOutEntriesThatWouldNotReadBack) {
  struct Case {
    std::string key, value;
    bool ok;
  };
  const Case cases[] = {
      {"k", "v", true},    {"k", "a=b", true},   {"", "", true},       {"k=x", "v", false},      {"k", "a\nb=c", false},
      {"k\n", "v", false}, {"k", "a\rb", false}, {"k", "\xff", false}, {"\xC0\x80", "v", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(storable(c.key, c.value), c.ok) << c.key << "=" << c.value;
    EXPECT_EQ(serialize({{c.key, c.value}}).empty(), !c.ok) << c.key << "=" << c.value;
  }
}

// Asking for the path creates ~/.config but not the prefs file itself.
TEST(PrefsPath, CreatesTheConfigDirectoryUnderHome) {
  TempHome home;
  auto p = prefs_path();
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, home.prefs_file());
  EXPECT_TRUE(fs::is_directory(home.config_dir()));
  EXPECT_FALSE(fs::exists(*p));  // computing the path creates no file
}

// Every HOME here is unusable: unset, empty, relative, nonexistent, a plain file, or a home whose
// .config is a file. Each must give no path, and set, migrate and reads must then do nothing. The
// checks after the loop confirm that nothing was created and that the blocking .config file still
// holds its old content.
TEST(PrefsPath, UnusableHomeMeansNoStoreAndNoSideEffects) {
  TempHome scratch;
  const fs::path missing = scratch.dir() / "no" / "such" / "home";
  const fs::path file_home = scratch.dir() / "plain-file";
  write_file(file_home, "x");
  const fs::path config_is_file = scratch.dir() / "h2";
  write_file(config_is_file / ".config", "not a directory");

  struct Case {
    const char* name;
    std::optional<std::string> home;
  };
  const Case cases[] = {
      {"unset", std::nullopt},        {"empty", ""},
      {"relative", "relative/home"},  {"missing", missing.string()},
      {"a file", file_home.string()}, {".config is a file", config_is_file.string()},
  };
  for (const auto& c : cases) {
    quor::testing::ScopedEnv env;
    env.set("HOME", c.home);
    EXPECT_FALSE(prefs_path()) << c.name;
    set("diff.layout", "side_by_side");
    migrate_legacy_prefs();
    EXPECT_TRUE(read_all().empty()) << c.name;
    EXPECT_FALSE(get("diff.layout")) << c.name;
    EXPECT_FALSE(get_bool("diff.layout")) << c.name;
  }
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_FALSE(fs::exists("relative"));
  EXPECT_EQ(read_file(config_is_file / ".config"), "not a directory");
}

// Set rewrites only the last line of its key and keeps that line's ending. A new key is appended
// using the ending of the line before it, with a line feed added first if the last line was
// unterminated. An equal or unstorable value changes nothing and returns false. Erase removes
// every line of the key. Rename drops earlier lines of the old key and rewrites its last line in
// place.
TEST(PrefsDocument, AnEditTouchesOnlyTheLineOfItsKey) {
  struct Case {
    const char* name;
    std::string before;
    std::function<bool(Document&)> edit;
    bool changed;
    std::string after;
  };
  // This local lambda hides prefs::set inside this test. It builds an edit that copies the two
  // pointers into the returned lambda.
  auto set = [](const char* k, const char* v) { return [=](Document& d) { return d.set(k, v); }; };
  const Case cases[] = {
      {"replaced in place", "# mine\n\nz=9\n a = 1 \nq=x\n", set("a", "2"), true, "# mine\n\nz=9\na=2\nq=x\n"},
      {"appended after the rest", "z=9\n# end", set("b", "1"), true, "z=9\n# end\nb=1\n"},
      {"into nothing", "", set("b", "1"), true, "b=1\n"},
      {"the line that counts", "k=1\n# k\nk=2\n", set("k", "3"), true, "k=1\n# k\nk=3\n"},
      {"crlf kept", "a=1\r\nb=2\r\n", set("a", "5"), true, "a=5\r\nb=2\r\n"},
      {"new line ends like the others", "a=1\r\n", set("c", "3"), true, "a=1\r\nc=3\r\n"},
      {"unterminated last line", "a=1", set("a", "2"), true, "a=2"},
      {"same value: nothing", "# x\n a = 1\n", set("a", "1"), false, "# x\n a = 1\n"},
      {"unstorable: nothing", "a=1\n", set("a", "x\ny=2"), false, "a=1\n"},
      {"erase every line of a key", "a=1\nb=2\na=3\n", [](Document& d) { return d.erase("a"); }, true, "b=2\n"},
      {"rename in place", "x=0\nmode=full\n# c\nmode=compact\nz=1\n",
       [](Document& d) { return d.rename_key("mode", "diff.mode"); }, true, "x=0\n# c\ndiff.mode=compact\nz=1\n"},
  };
  for (const auto& c : cases) {
    Document d(c.before);
    EXPECT_EQ(c.edit(d), c.changed) << c.name;
    EXPECT_EQ(d.text(), c.after) << c.name;
    // The parsed entries must always match a parse of the edited text, so the map and the text
    // never drift apart.
    EXPECT_EQ(d.entries(), parse(c.after)) << c.name;
  }
}

// Only the line for "a" is rewritten, trimmed to "a=2" but keeping its CRLF. The comment, the
// blank line and the unknown key stay where they were, and "b" is appended. read_all comes back in
// key order.
TEST(PrefsStore, SetKeepsCommentsBlankLinesUnknownKeysAndTheirOrder) {
  TempHome home;
  write_file(home.prefs_file(), "# my settings\nz=9\n\n a = 1 \r\nunknown.key=x\n");
  set("b", "1");
  set("a", "2");
  // Values set before this call are only guaranteed to be on disk once flush has returned.
  ASSERT_TRUE(flush());
  EXPECT_EQ(read_file(home.prefs_file()), "# my settings\nz=9\n\na=2\r\nunknown.key=x\nb=1\n");
  EXPECT_THAT(read_all(), ElementsAre(Pair("a", "2"), Pair("b", "1"), Pair("unknown.key", "x"), Pair("z", "9")));
}

TEST(PrefsStore, SetCreatesTheFileAndLeavesNoTemporaries) {
  TempHome home;
  set("diff.mode", "full_file");
  set("diff.layout", "unified");
  EXPECT_EQ(get("diff.mode"), "full_file");  // at once, whether or not it is on disk yet
  ASSERT_TRUE(flush());
  EXPECT_EQ(read_file(home.prefs_file()), "diff.mode=full_file\ndiff.layout=unified\n");
  // The directory holds only prefs afterwards, so nothing used along the way is left behind.
  EXPECT_THAT(dir_entries(home.config_dir()), ElementsAre("prefs"));
}

// Reads come from memory, but a file changed from outside is read again, and a write keeps
// what was changed from outside since.
TEST(PrefsStore, ChangesFromOutsideAreSeenAndKept) {
  TempHome home;
  set("a", "1");
  ASSERT_TRUE(flush());
  write_file(home.prefs_file(), "a=1\nc=3\n");
  EXPECT_EQ(get("c"), "3");
  // Appending keeps the same inode, yet the new line must still be seen. So an outside change has
  // to be noticed even when the file was not replaced.
  std::ofstream(home.prefs_file(), std::ios::app) << "d=4\n";  // in place, same inode
  EXPECT_EQ(get("d"), "4");
  set("b", "2");
  ASSERT_TRUE(flush());
  EXPECT_EQ(read_file(home.prefs_file()), "a=1\nc=3\nd=4\nb=2\n");
  // Once the file is gone, earlier values are no longer returned from memory.
  fs::remove(home.prefs_file());
  EXPECT_FALSE(get("a"));
}

// Only the exact text "true" after trimming counts, which is why "e= true " is true. "True",
// "TRUE", "1", "yes", an empty value and a missing key are all false.
TEST(PrefsStore, GetBoolIsExactlyTrue) {
  TempHome home;
  write_file(home.prefs_file(), "a=true\nb=True\nc=1\nd=\ne= true \nf=yes\ng=TRUE\n");
  const std::pair<const char*, bool> cases[] = {{"a", true}, {"b", false}, {"c", false}, {"d", false},
                                                {"e", true}, {"f", false}, {"g", false}, {"missing", false}};
  for (auto [key, want] : cases) EXPECT_EQ(get_bool(key), want) << key;
}

TEST(PrefsStore, UnreadableFileIsNeitherReadNorOverwritten) {
  TempHome home;
  // The lone 0xE9 byte is invalid UTF-8, so the whole file is rejected, even its valid first line.
  // Set, write_all and migrate must then leave its bytes exactly as they were.
  const std::string invalid = "diff.layout=side_by_side\nname=caf\xE9\n";
  write_file(home.prefs_file(), invalid);
  EXPECT_TRUE(read_all().empty());
  EXPECT_FALSE(get("diff.layout"));
  set("diff.mode", "compact");
  write_all({{"x", "1"}});
  migrate_legacy_prefs();
  EXPECT_EQ(read_file(home.prefs_file()), invalid);
}

// A directory and then a FIFO stand where the prefs file should be. Reads must come back empty and
// writes must not disturb what is there.
TEST(PrefsStore, DirectoryOrFifoInPlaceOfTheFile) {
  {
    TempHome home;
    fs::create_directories(home.prefs_file() / "inner");
    EXPECT_TRUE(read_all().empty());
    set("a", "1");
    EXPECT_TRUE(fs::is_directory(home.prefs_file() / "inner"));
    EXPECT_THAT(dir_entries(home.config_dir()), ElementsAre("prefs"));
  }
  {
    TempHome home;
    fs::create_directories(home.config_dir());
    ASSERT_EQ(::mkfifo(home.prefs_file().c_str(), 0600), 0);
    // A reader blocking on the FIFO would hang start-up; run it where a hang shows as a failure.
    auto fut = std::async(std::launch::async, [] {
      auto m = read_all();
      set("a", "1");
      return m.empty();
    });
    // Ready within five seconds means that neither read_all nor set blocked waiting on the FIFO.
    ASSERT_EQ(fut.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(fut.get());
    EXPECT_TRUE(fs::is_fifo(home.prefs_file()));
  }
}

// Set drops the entries with a line feed in the value, with '=' in the key, or with an invalid
// byte, so only "a=1" reaches the file. write_all likewise writes "a" and silently drops "b".
TEST(PrefsStore, RefusesValuesThatWouldCorruptTheFile) {
  TempHome home;
  set("a", "1");
  set("quickopen.mru", "ok\nevil=1");
  set("k=v", "x");
  set("bad", "\xFF");
  ASSERT_TRUE(flush());
  EXPECT_EQ(read_file(home.prefs_file()), "a=1\n");
  write_all({{"a", "2"}, {"b", "x\ny"}});
  EXPECT_EQ(read_file(home.prefs_file()), "a=2\n");
}

// A failed rewrite (here: the file-size limit, standing in for a full disk) must leave the
// old file whole and no temporary behind. Works as root, unlike permission bits.
TEST(PrefsStore, FailedRewriteKeepsTheOldFile) {
  TempHome home;
  set("a", "1");
  set("b", "2");
  ASSERT_TRUE(flush());
  const std::string before = *read_file(home.prefs_file());

  // With the file-size limit at 16 bytes, a larger write raises SIGXFSZ, which would end the
  // process unless it is ignored. With the signal ignored, the write fails with an error instead.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  set("quickopen.mru", std::string(4096, 'x'));
  // The limit and the handler are restored before any assertion runs, so a failing ASSERT cannot
  // leave them in place for later tests.
  const bool flushed = flush();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, old_handler);

  // flush is expected to report true even here. The file and directory checks below are what show
  // that the old content survived.
  ASSERT_TRUE(flushed);
  EXPECT_EQ(read_file(home.prefs_file()), before);
  EXPECT_THAT(dir_entries(home.config_dir()), ElementsAre("prefs"));
}

TEST(PrefsStore, ReadOnlyDirectoryKeepsTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  TempHome home;
  set("a", "1");
  ASSERT_TRUE(flush());
  // Without write permission on the directory, no file can be created or renamed in it.
  // Permissions are restored before the checks so the scratch home can be cleaned up.
  fs::permissions(home.config_dir(), fs::perms::owner_read | fs::perms::owner_exec);
  set("a", "2");
  ASSERT_TRUE(flush());
  fs::permissions(home.config_dir(), fs::perms::owner_all);
  EXPECT_EQ(read_file(home.prefs_file()), "a=1\n");
  EXPECT_THAT(dir_entries(home.config_dir()), ElementsAre("prefs"));
}

TEST(PrefsStore, RewriteKeepsTheModeOfAFile) {
  TempHome home;
  write_file(home.prefs_file(), "a=1\n");
  fs::permissions(home.prefs_file(), fs::perms::owner_read | fs::perms::owner_write);
  set("b", "2");
  ASSERT_TRUE(flush());
  EXPECT_EQ(read_file(home.prefs_file()), "a=1\nb=2\n");
  // A file the user set to mode 0600 keeps that mode after it is rewritten.
  EXPECT_EQ(fs::status(home.prefs_file()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// A link in the file's place is read, but a write replaces the link itself: whatever it
// points at is never rewritten.
TEST(PrefsStore, ALinkIsReplacedNeverWrittenThrough) {
  TempHome home;
  const fs::path real = home.dir() / "elsewhere" / "important.conf";
  const std::string content = "# not ours\n\nsetting = keep\na=1\n";
  write_file(real, content);
  fs::create_directories(home.config_dir());
  // prefs is made a symlink to a file outside the config directory.
  fs::create_symlink(real, home.prefs_file());

  EXPECT_EQ(get("a"), "1");
  set("b", "2");
  ASSERT_TRUE(flush());
  EXPECT_EQ(read_file(real), content);
  EXPECT_FALSE(fs::is_symlink(home.prefs_file()));
  // The link's target is unchanged. prefs becomes a regular file holding the target's content plus
  // the new line.
  EXPECT_EQ(read_file(home.prefs_file()), content + "b=2\n");
}

// Over 1 MiB the file is not read at all, never rewritten, and the warning is handed out
// once; at 1 MiB exactly it is an ordinary file.
TEST(PrefsStore, AFileOver1MiBIsIgnoredWithOneWarning) {
  struct Case {
    std::size_t size;
    bool read;
  };
  // Exactly 1 MiB is accepted and one byte more is refused.
  for (const Case c : {Case{1024 * 1024, true}, Case{1024 * 1024 + 1, false}}) {
    SCOPED_TRACE(c.size);
    TempHome home;
    // The text "a=1\n#" (5 bytes) is padded with 'x' up to size - 1, and a line feed ends it. The
    // file is then exactly c.size bytes, with "a=1" as its only entry and the rest one long
    // comment line.
    std::string text = "a=1\n#";
    text.resize(c.size - 1, 'x');
    text += '\n';
    write_file(home.prefs_file(), text);
    EXPECT_EQ(get("a"), c.read ? std::optional<std::string>("1") : std::nullopt);
    set("b", "2");
    ASSERT_TRUE(flush());
    EXPECT_EQ(get("b"), c.read ? std::optional<std::string>("2") : std::nullopt);
    // The warning is handed out only for the oversized file, and a second take returns false.
    EXPECT_EQ(take_too_large_warning(), !c.read);
    EXPECT_FALSE(take_too_large_warning());
    // The oversized file still has its original size, so the flush did not rewrite it.
    if (!c.read) { EXPECT_EQ(fs::file_size(home.prefs_file()), c.size); }
  }
}

// --- migration -------------------------------------------------------------------------

TEST(PrefsMigrate, LegacyKeysInTheCurrentFile) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  // The key "layout" becomes diff.layout and "mode" becomes diff.mode, renamed on their own lines.
  // When the new key already exists, the old line is removed and the existing value wins.
  const Case cases[] = {
      {"layout moves", "layout=side_by_side\n", "diff.layout=side_by_side\n"},
      {"existing diff.layout wins", "diff.layout=unified\nlayout=side_by_side\n", "diff.layout=unified\n"},
      {"mode moves", "mode=full_file\nz=1\n", "diff.mode=full_file\nz=1\n"},
      {"existing diff.mode wins", "mode=full_file\ndiff.mode=compact\n", "diff.mode=compact\n"},
      {"both", "layout=unified\nmode=compact\n", "diff.layout=unified\ndiff.mode=compact\n"},
      {"in place, the rest kept", "# c\r\nmode=full_file\r\n\r\nz=1", "# c\r\ndiff.mode=full_file\r\n\r\nz=1"},
  };
  for (const auto& c : cases) {
    TempHome home;
    write_file(home.prefs_file(), c.before);
    migrate_legacy_prefs();
    EXPECT_EQ(read_file(home.prefs_file()), c.after) << c.name;
  }
}

TEST(PrefsMigrate, LegacyFileIsFoldedInAndDeleted) {
  struct Case {
    const char* name;
    std::optional<std::string> current;  // nullopt: no prefs file yet
    std::string legacy;
    std::string after;
  };
  // From git.prefs, tree_mode maps to status.tree_mode and the commit_* keys map to commit.* keys.
  // Unknown keys and lines without '=' are dropped, and keys already in prefs win. The keys that
  // are added appear in key order, not legacy order. In every case git.prefs is deleted, even when
  // it had nothing usable.
  const Case cases[] = {
      {"into a missing file", std::nullopt, " tree_mode = true \r\nother=x\ncommit_diff_mode=full_file\nnoise\n",
       "commit.diff_mode=full_file\nstatus.tree_mode=true\n"},
      {"current keys win", "# mine\nstatus.tree_mode=false\n",
       "tree_mode=true\ncommit_diff_layout=side_by_side\ncommit_files_tree_mode=true\n",
       "# mine\nstatus.tree_mode=false\ncommit.diff_layout=side_by_side\ncommit.files_tree_mode=true\n"},
      {"nothing useful leaves the file as it is", "b=1\na=2\n", "other=x\n", "b=1\na=2\n"},
      {"together with layout", "layout=unified\n", "tree_mode=false\n",
       "diff.layout=unified\nstatus.tree_mode=false\n"},
  };
  for (const auto& c : cases) {
    TempHome home;
    if (c.current) write_file(home.prefs_file(), *c.current);
    write_file(home.config_dir() / "git.prefs", c.legacy);
    migrate_legacy_prefs();
    EXPECT_EQ(read_file(home.prefs_file()), c.after) << c.name;
    EXPECT_FALSE(fs::exists(home.config_dir() / "git.prefs")) << c.name;
  }
}

TEST(PrefsMigrate, NothingToMigrateWritesNothing) {
  TempHome home;
  // Unsorted on purpose: any rewrite would sort it (and replace the inode).
  write_file(home.prefs_file(), "z=1\na=2\n");
  // Two runs with nothing to migrate must keep the same bytes and the same inode.
  const ino_t ino = inode_of(home.prefs_file());
  migrate_legacy_prefs();
  migrate_legacy_prefs();
  EXPECT_EQ(read_file(home.prefs_file()), "z=1\na=2\n");
  EXPECT_EQ(inode_of(home.prefs_file()), ino);

  TempHome empty_home;
  // A home with no prefs files gets no new file.
  migrate_legacy_prefs();
  EXPECT_FALSE(fs::exists(empty_home.prefs_file()));
}

TEST(PrefsMigrate, UnreadableLegacyFileStays) {
  TempHome home;
  write_file(home.prefs_file(), "z=1\na=2\n");
  // The 0xFF byte makes git.prefs unreadable, so both files are left as they were.
  write_file(home.config_dir() / "git.prefs", "tree_mode=\xFF\n");
  migrate_legacy_prefs();
  EXPECT_EQ(read_file(home.prefs_file()), "z=1\na=2\n");
  EXPECT_TRUE(fs::exists(home.config_dir() / "git.prefs"));
}

TEST(PrefsMigrate, LegacyFileSurvivesWhenItsContentCannotBeSaved) {
  TempHome home;
  write_file(home.config_dir() / "git.prefs", "tree_mode=true\n");
  // prefs is a directory, so the folded-in values cannot be saved, and git.prefs must therefore be
  // kept.
  fs::create_directories(home.prefs_file());  // the rewrite cannot succeed
  migrate_legacy_prefs();
  EXPECT_EQ(read_file(home.config_dir() / "git.prefs"), "tree_mode=true\n");
}

// The history cache lives under the user's cache directory, never in a relative or missing
// place, and nothing is created just by asking where it is.
TEST(HistoryCacheDir, XdgCacheHomeThenHomeThenNone) {
  TempHome home;
  const std::filesystem::path h = home.dir();
  struct Case {
    const char* name;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::optional<std::filesystem::path> want;
  };
  // XDG_CACHE_HOME is used only when it is absolute; when it is empty or relative the path falls
  // back to HOME/.cache. A relative or nonexistent HOME gives no directory at all. Each result
  // ends in quor/history.
  const Case cases[] = {
      {"XDG_CACHE_HOME", "/var/cache/u", h.string(), std::filesystem::path("/var/cache/u/quor/history")},
      {"empty XDG", "", h.string(), h / ".cache" / "quor" / "history"},
      {"relative XDG", "cache", h.string(), h / ".cache" / "quor" / "history"},
      {"HOME only", std::nullopt, h.string(), h / ".cache" / "quor" / "history"},
      {"relative HOME", std::nullopt, "home", std::nullopt},
      {"missing HOME", std::nullopt, (h / "gone").string(), std::nullopt},
      {"neither", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    quor::testing::ScopedEnv env;
    env.set("XDG_CACHE_HOME", c.xdg);
    env.set("HOME", c.home);
    EXPECT_EQ(history_cache_dir(), c.want) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(h / ".cache")) << "nothing is created";
}

}  // namespace
}  // namespace quor::prefs
