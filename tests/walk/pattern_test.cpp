// Ignore-file lines and git configuration values, each case checked against git itself on the
// same input.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "walk/git_places.h"
#include "walk/ignore.h"
#include "walk_fixture.h"

namespace quor::walk {
namespace {

using testing::TempTree;

// One ignore-file case. `lines` is the whole file text, with rules separated by newlines. `path`
// is relative to the folder holding that file. `is_dir` says whether the path names a folder.
// `ignored` is the answer that both IgnoreFile and git must give.
struct LineCase {
  const char* lines;
  std::string path;
  bool is_dir;
  bool ignored;
};

// Paths are chosen so that no parent folder matches: only the path's own lines decide.
const LineCase kLineCases[] = {
    {"*.o", "a.o", false, true},
    {"*.o", "d/e/a.o", false, true},
    {"*.o", "a.oo", false, false},
    {"/*.c", "a.c", false, true},
    {"/*.c", "d/a.c", false, false},
    {"doc/*.txt", "doc/a.txt", false, true},
    {"doc/*.txt", "doc/x/a.txt", false, false},
    {"doc/*.txt", "x/doc/a.txt", false, false},
    {"**/foo", "foo", false, true},
    {"**/foo", "a/b/foo", false, true},
    {"**/foo/bar", "foo/bar", false, true},
    {"**/foo/bar", "x/y/foo/bar", false, true},
    {"abc/**", "abc/x/y", false, true},
    {"abc/**", "xabc/x", false, false},
    {"a/**/b", "a/b", false, true},
    {"a/**/b", "a/x/y/b", false, true},
    {"a/**/b", "a/xb", false, false},
    {"a/**b", "a/xb", false, true},
    {"a/**b", "a/x/b", false, false},
    {"a**b", "d/axyb", false, true},
    {"**/**/f", "f", false, true},
    {"a/**/**/b", "a/x/b", false, true},
    {"**", "d/e/f", false, true},
    {"f?o", "fxo", false, true},
    {"f?o", "fo", false, false},
    {"[a-c]x", "bx", false, true},
    {"[a-c]x", "dx", false, false},
    {"[!a-c]x", "dx", false, true},
    {"[^a-c]x", "ax", false, false},
    {"[]]x", "]x", false, true},
    {"[a-]x", "-x", false, true},
    {"[\\]]y", "]y", false, true},
    {"[[:digit:]]n", "5n", false, true},
    {"[[:digit:]]n", "an", false, false},
    {"[[:bogus:]]n", "an", false, false},
    {"[abc", "[abc", false, false},
    {"\\#x", "#x", false, true},
    {"#x", "#x", false, false},
    {"\\!x", "!x", false, true},
    {"a\\*b", "a*b", false, true},
    {"a\\*b", "axb", false, false},
    {"x\\", "x\\", false, false},
    {"sp\\ ", "sp ", false, true},
    {"sp   ", "sp", false, true},
    {"tab\t", "tab\t", false, true},
    {"out/", "out", false, false},
    {"out/", "d/out", true, true},
    {"/top/", "top", true, true},
    {"/top/", "d/top", true, false},
    {"*.o\n!keep.o", "keep.o", false, false},
    {"*.o\n!keep.o", "x.o", false, true},
    {"!keep.o\n*.o", "keep.o", false, true},
    {"\xff*",
     "\xff"
     "a",
     false, true},
    {"?.bin", "\xc3\xa9.bin", false, false},
    {"??.bin", "\xc3\xa9.bin", false, true},
    {"A.txt", "a.txt", false, false},
    {"a.txt\r\n", "a.txt", false, true},
    {"\xEF\xBB\xBF"
     "bom",
     "bom", false, true},
};

// Each case is checked twice. The first check parses the lines with IgnoreFile. The second writes
// the same lines as the repository's .gitignore and asks git check-ignore, which exits with status
// 0 when the path is ignored.
TEST(IgnoreLines, MatchLikeGit) {
  TempTree t;
  // check-ignore needs a repository to read .gitignore from. One repository serves every case,
  // because each case overwrites .gitignore.
  t.git({"-c", "init.defaultBranch=main", "init", "-q"});
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(::testing::Message() << "lines \"" << c.lines << "\" path \"" << c.path << "\"");
    const IgnoreFile f = IgnoreFile::parse(c.lines);
    // Only Match::Ignore counts as ignored. A Whitelist result from a negated line, as in the
    // keep.o cases, counts as not ignored, the same as None.
    EXPECT_EQ(f.match(c.path, c.is_dir) == Match::Ignore, c.ignored);

    t.write(".gitignore", c.lines);
    // Only folder cases create anything on disk, so that git sees "d/out" as a folder and "out/"
    // can match it. The paths of the other cases never exist.
    if (c.is_dir) t.mkdir(c.path);
    const auto git = testing::run_git(t.path(), {"check-ignore", "-q", "--no-index", "--", c.path});
    EXPECT_EQ(git.status == 0, c.ignored) << "git disagrees with the table";
    // The folder is removed again so that it cannot make a later case's path a folder, or sit as a
    // parent that later lines match.
    if (c.is_dir) std::filesystem::remove_all(t.path() / c.path);
  }
}

// A negated line that matches gives Whitelist rather than None. This lets a caller tell a
// deliberate un-ignore apart from a path that no line mentions.
TEST(IgnoreLines, NegationIsReportedAsWhitelist) {
  const IgnoreFile f = IgnoreFile::parse("*.log\n!keep.log\n");
  EXPECT_EQ(f.match("keep.log", false), Match::Whitelist);
  EXPECT_EQ(f.match("a.log", false), Match::Ignore);
  EXPECT_EQ(f.match("a.txt", false), Match::None);
}

// "**" next to other characters is an ordinary "*", as git documents it. (git's own matcher
// lets "a**/b" reach into sub-folders because it compares the leading "a" separately first;
// the documented meaning is kept here.)
TEST(IgnoreLines, DoubleStarBesideLettersIsAPlainStar) {
  const IgnoreFile f = IgnoreFile::parse("a**/b\n");
  EXPECT_EQ(f.match("ax/b", false), Match::Ignore);
  EXPECT_EQ(f.match("a/x/b", false), Match::None);
  EXPECT_EQ(f.match("a/b", false), Match::Ignore);
}

// A pattern made to explode a naive backtracking matcher still answers at once.
TEST(IgnoreLines, ManyStarsDoNotBacktrackWithoutBound) {
  const IgnoreFile f = IgnoreFile::parse("/**/*a*a*a*a*a*a*a*a*a*a*a*a*b\n");
  // Ninety a's across two folders and no b, so there is no match. A matcher that retries every
  // split of every star would try a vast number of splits before saying so.
  EXPECT_EQ(f.match(std::string(30, 'a') + "/" + std::string(60, 'a'), false), Match::None);
  EXPECT_EQ(f.match("x/" + std::string(20, 'a') + "b", false), Match::Ignore);
}

// Nor does one with many "**/", each of which tries every folder boundary (found by the
// fuzzer: twelve of them against a path forty folders deep took hours).
TEST(IgnoreLines, ManyGlobstarsDoNotTryEveryCombination) {
  std::string line;
  for (int i = 0; i < 12; ++i) line += "**/";
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "a/";
  const IgnoreFile f = IgnoreFile::parse(line + "b\n");
  // The path ends in c, so there is no match. This is the case where every combination would be
  // tried before giving up.
  EXPECT_EQ(f.match(deep + "c", false), Match::None);
  EXPECT_EQ(f.match(deep + "b", false), Match::Ignore);
  EXPECT_EQ(f.match("b", false), Match::Ignore);
}

// One configuration case: the file text, and the core.excludesFile value git reports for it, or
// nullopt when git finds none.
struct ConfigCase {
  const char* text;
  std::optional<std::string> value;
};

// The table covers several behaviours. Section and key names match in any case. Quoted values may
// be followed by comments. Trailing space is trimmed and inner space kept. A backslash continues a
// line, and escapes work inside quotes. CRLF lines are accepted, and a key may sit on the section
// line. The last of several values wins. Subsections, other sections and commented-out lines give
// nothing.
const ConfigCase kConfigCases[] = {
    {"[core]\n\texcludesFile = ~/x\n", "~/x"},
    {"[Core]\nEXCLUDESFILE=a\n", "a"},
    {"[core]\nexcludesfile = \"a b\" # comment\n", "a b"},
    {"[core]\n  excludesfile = a ; comment\n", "a"},
    {"[core]\nexcludesfile = a   b  \n", "a   b"},
    {"[core]\nexcludesfile = a\\\nb\n", "ab"},
    {"[core]\nexcludesfile = \"a\\tb\"\n", "a\tb"},
    {"[core]\r\nexcludesfile = a\r\n", "a"},
    {"[core] excludesfile = same-line\n", "same-line"},
    {"[core]\nexcludesfile = a\n[core]\nexcludesfile = b\n", "b"},
    {"[core]\nexcludesfile = a\n[user]\nexcludesfile = b\n", "a"},
    {"[core \"sub\"]\nexcludesfile = a\n", std::nullopt},
    {"[user]\nexcludesfile = a\n", std::nullopt},
    {"# [core]\n; excludesfile = a\n", std::nullopt},
};

TEST(GitConfig, ExcludesFileValueLikeGit) {
  TempTree t;
  for (const ConfigCase& c : kConfigCases) {
    SCOPED_TRACE(::testing::Message() << "config \"" << c.text << "\"");
    EXPECT_EQ(excludes_file_from_config(c.text), c.value);

    // The config file lives in the temporary root, outside the tree, and each case rewrites it.
    const auto file = t.root() / "case.config";
    TempTree::write_at(file, c.text);
    // git config prints the value of a single key followed by a newline, and exits non-zero when
    // the key is absent. The two branches below check those two outcomes.
    const auto git = testing::run_git(t.root(), {"config", "--file", file.native(), "core.excludesFile"});
    if (c.value) {
      EXPECT_EQ(git.out, *c.value + "\n") << "git disagrees with the table";
    } else {
      EXPECT_NE(git.status, 0) << "git disagrees with the table";
    }
  }
}

// What git refuses to read at all gives no value rather than a half-parsed one.
TEST(GitConfig, MalformedFileGivesNoValue) {
  // These texts hold an unknown escape after a backslash, an unclosed quote, an unclosed section
  // header, and a line that is neither a section, a key nor a comment. Each one also holds an
  // excludesfile value that must not be returned.
  for (const char* text : {"[core]\nexcludesfile = a\\q\n", "[core]\nexcludesfile = \"a\n", "[core\nexcludesfile = a\n",
                           "[core]\nexcludesfile = a\n%bad\n"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(excludes_file_from_config(text), std::nullopt);
  }
}

}  // namespace
}  // namespace quor::walk
