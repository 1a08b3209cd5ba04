// The standalone matcher of the file-system watcher: a repository's root .gitignore and its
// exclude file, asked about single paths.
#include <gtest/gtest.h>

#include "walk/ignore.h"
#include "walk_fixture.h"

namespace quor::walk {
namespace {

using testing::TempTree;

TEST(IgnoreMatcher, DecidesPathsAndTheirParentsWithGitignoreBeforeExclude) {
  TempTree t;
  t.write(".gitignore", "build/\n*.log\n!keep.log\n!build/keep.txt\n/tmp\n");
  t.write(".git/info/exclude", "!x.log\nsecret\n");
  const auto m = IgnoreMatcher::from_files(t.path(), {".gitignore", ".git/info/exclude", "missing", ".git"});
  const std::string abs = t.path().native();
  const struct {
    const char* rel;
    bool is_dir;
    Match want;
  } cases[] = {
      {"build", true, Match::Ignore},
      {"build", false, Match::None},             // a file named build is not the folder
      {"build/keep.txt", false, Match::Ignore},  // its folder is ignored: "!" cannot help
      {"src/build/deep/a.c", false, Match::Ignore},
      {"src/a.log", false, Match::Ignore},
      {"x.log", false, Match::Ignore},  // .gitignore decides before the exclude file
      {"src/keep.log", false, Match::Whitelist},
      {"a/secret", false, Match::Ignore},
      {"secret/inner", false, Match::Ignore},  // the exclude file's folder match, as a parent
      {"tmp/a", false, Match::Ignore},
      {"src/tmp/a", false, Match::None},  // anchored to the base folder
      {"src/main.c", false, Match::None},
      {"./build/x", false, Match::Ignore},
      {"build/", true, Match::Ignore},
      {"", true, Match::None},
  };
  for (const auto& c : cases) { EXPECT_EQ(m.match(c.rel, c.is_dir), c.want) << c.rel; }
  // Absolute paths: below the base as if relative, elsewhere never ignored.
  EXPECT_EQ(m.match(abs + "/src/a.log", false), Match::Ignore);
  EXPECT_EQ(m.match(abs + "/build/x", false), Match::Ignore);
  EXPECT_EQ(m.match(abs, true), Match::None);
  EXPECT_EQ(m.match(abs + "x/a.log", false), Match::None);
  EXPECT_EQ(m.match("/elsewhere/a.log", false), Match::None);
}

TEST(IgnoreMatcher, NothingToReadIgnoresNothing) {
  TempTree t;
  const auto m = IgnoreMatcher::from_files(t.path(), {".gitignore", t.path()});
  EXPECT_FALSE(m.is_ignored("a/b.o", false));
  EXPECT_FALSE(IgnoreMatcher{}.is_ignored("x", true));
}

}  // namespace
}  // namespace quor::walk
