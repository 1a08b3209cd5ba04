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

std::vector<std::string> dir_entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

ino_t inode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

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

TEST(PrefsSerialize, ByteOrderAndEveryLineTerminated) {
  Map m{{"z", "9"}, {"a", "1"}, {"\xC3\xA9", "e"}, {"B", "2"}};
  EXPECT_EQ(serialize(m), "B=2\na=1\nz=9\n\xC3\xA9=e\n");
  EXPECT_EQ(serialize({}), "");
}

TEST(PrefsSerialize, LeavesOutEntriesThatWouldNotReadBack) {
  struct Case {
    std::string key, value;
    bool ok;
  };
  const Case cases[] = {
      {"k", "v", true},          {"k", "a=b", true},       {"", "", true},
      {"k=x", "v", false},       {"k", "a\nb=c", false},   {"k\n", "v", false},
      {"k", "a\rb", false},      {"k", "\xff", false},     {"\xC0\x80", "v", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(storable(c.key, c.value), c.ok) << c.key << "=" << c.value;
    EXPECT_EQ(serialize({{c.key, c.value}}).empty(), !c.ok) << c.key << "=" << c.value;
  }
}

TEST(PrefsPath, CreatesTheConfigDirectoryUnderHome) {
  TempHome home;
  auto p = prefs_path();
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, home.prefs_file());
  EXPECT_TRUE(fs::is_directory(home.config_dir()));
  EXPECT_FALSE(fs::exists(*p));  // computing the path creates no file
}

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
      {"unset", std::nullopt},
      {"empty", ""},
      {"relative", "relative/home"},
      {"missing", missing.string()},
      {"a file", file_home.string()},
      {".config is a file", config_is_file.string()},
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

TEST(PrefsStore, SetKeepsOtherKeysAndRewritesSorted) {
  TempHome home;
  write_file(home.prefs_file(), "z=9\n a = 1 \r\na=1\n# junk\n");
  set("b", "1");
  EXPECT_EQ(read_file(home.prefs_file()), "a=1\nb=1\nz=9\n");
  set("a", "x=y");
  EXPECT_EQ(get("a"), "x=y");
  EXPECT_THAT(read_all(), ElementsAre(Pair("a", "x=y"), Pair("b", "1"), Pair("z", "9")));
}

TEST(PrefsStore, SetCreatesTheFileAndLeavesNoTemporaries) {
  TempHome home;
  set("diff.mode", "full_file");
  set("diff.layout", "unified");
  EXPECT_EQ(read_file(home.prefs_file()), "diff.layout=unified\ndiff.mode=full_file\n");
  EXPECT_THAT(dir_entries(home.config_dir()), ElementsAre("prefs"));
}

TEST(PrefsStore, GetBoolIsExactlyTrue) {
  TempHome home;
  write_file(home.prefs_file(), "a=true\nb=True\nc=1\nd=\ne= true \nf=yes\ng=TRUE\n");
  const std::pair<const char*, bool> cases[] = {{"a", true},  {"b", false}, {"c", false},
                                                {"d", false}, {"e", true},  {"f", false},
                                                {"g", false}, {"missing", false}};
  for (auto [key, want] : cases) EXPECT_EQ(get_bool(key), want) << key;
}

TEST(PrefsStore, UnreadableFileIsNeitherReadNorOverwritten) {
  TempHome home;
  const std::string invalid = "diff.layout=side_by_side\nname=caf\xE9\n";
  write_file(home.prefs_file(), invalid);
  EXPECT_TRUE(read_all().empty());
  EXPECT_FALSE(get("diff.layout"));
  set("diff.mode", "compact");
  write_all({{"x", "1"}});
  migrate_legacy_prefs();
  EXPECT_EQ(read_file(home.prefs_file()), invalid);
}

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
    ASSERT_EQ(fut.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(fut.get());
    EXPECT_TRUE(fs::is_fifo(home.prefs_file()));
  }
}

TEST(PrefsStore, RefusesValuesThatWouldCorruptTheFile) {
  TempHome home;
  set("a", "1");
  set("quickopen.mru", "ok\nevil=1");
  set("k=v", "x");
  set("bad", "\xFF");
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
  const std::string before = *read_file(home.prefs_file());

  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  set("quickopen.mru", std::string(4096, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(read_file(home.prefs_file()), before);
  EXPECT_THAT(dir_entries(home.config_dir()), ElementsAre("prefs"));
}

TEST(PrefsStore, ReadOnlyDirectoryKeepsTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  TempHome home;
  set("a", "1");
  fs::permissions(home.config_dir(), fs::perms::owner_read | fs::perms::owner_exec);
  set("a", "2");
  fs::permissions(home.config_dir(), fs::perms::owner_all);
  EXPECT_EQ(read_file(home.prefs_file()), "a=1\n");
  EXPECT_THAT(dir_entries(home.config_dir()), ElementsAre("prefs"));
}

TEST(PrefsStore, RewriteKeepsModeAndSymlink) {
  TempHome home;
  const fs::path real = home.dir() / "dotfiles" / "quor-prefs";
  write_file(real, "a=1\n");
  fs::create_directories(home.config_dir());
  fs::create_symlink(real, home.prefs_file());
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);

  set("b", "2");
  EXPECT_TRUE(fs::is_symlink(home.prefs_file()));
  EXPECT_EQ(read_file(real), "a=1\nb=2\n");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// --- migration -------------------------------------------------------------------------

TEST(PrefsMigrate, LegacyKeysInTheCurrentFile) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"layout moves", "layout=side_by_side\n", "diff.layout=side_by_side\n"},
      {"existing diff.layout wins", "diff.layout=unified\nlayout=side_by_side\n",
       "diff.layout=unified\n"},
      {"mode moves", "mode=full_file\nz=1\n", "diff.mode=full_file\nz=1\n"},
      {"existing diff.mode wins", "mode=full_file\ndiff.mode=compact\n", "diff.mode=compact\n"},
      {"both", "layout=unified\nmode=compact\n", "diff.layout=unified\ndiff.mode=compact\n"},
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
  const Case cases[] = {
      {"into a missing file", std::nullopt,
       " tree_mode = true \r\nother=x\ncommit_diff_mode=full_file\nnoise\n",
       "commit.diff_mode=full_file\nstatus.tree_mode=true\n"},
      {"current keys win", "status.tree_mode=false\n",
       "tree_mode=true\ncommit_diff_layout=side_by_side\ncommit_files_tree_mode=true\n",
       "commit.diff_layout=side_by_side\ncommit.files_tree_mode=true\nstatus.tree_mode=false\n"},
      {"nothing useful still rewrites", "b=1\na=2\n", "other=x\n", "a=2\nb=1\n"},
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
  const ino_t ino = inode_of(home.prefs_file());
  migrate_legacy_prefs();
  migrate_legacy_prefs();
  EXPECT_EQ(read_file(home.prefs_file()), "z=1\na=2\n");
  EXPECT_EQ(inode_of(home.prefs_file()), ino);

  TempHome empty_home;
  migrate_legacy_prefs();
  EXPECT_FALSE(fs::exists(empty_home.prefs_file()));
}

TEST(PrefsMigrate, UnreadableLegacyFileStays) {
  TempHome home;
  write_file(home.prefs_file(), "z=1\na=2\n");
  write_file(home.config_dir() / "git.prefs", "tree_mode=\xFF\n");
  migrate_legacy_prefs();
  EXPECT_EQ(read_file(home.prefs_file()), "z=1\na=2\n");
  EXPECT_TRUE(fs::exists(home.config_dir() / "git.prefs"));
}

TEST(PrefsMigrate, LegacyFileSurvivesWhenItsContentCannotBeSaved) {
  TempHome home;
  write_file(home.config_dir() / "git.prefs", "tree_mode=true\n");
  fs::create_directories(home.prefs_file());  // the rewrite cannot succeed
  migrate_legacy_prefs();
  EXPECT_EQ(read_file(home.config_dir() / "git.prefs"), "tree_mode=true\n");
}

}  // namespace
}  // namespace quor::prefs
