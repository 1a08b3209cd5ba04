// Working-tree, commit and range diffs of one file, and the changed-file list of a diff.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "git/libgit.h"
#include "git_test_util.h"

namespace quor::git {
namespace {

using namespace std::string_literals;
using gitfix::TempRepo;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::open;

// "line N\n" for each N from `from` to `to`, both included.
std::string numbered(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

// HEAD has 1,2,3; the index has 1,X,3; the working tree adds a fourth line. Staged is HEAD against
// the index; unstaged is the index against the working tree, hence "-1,3 +1,4".
TEST(Diff, StagedAndUnstagedDirections) {
  TempRepo r;
  r.write("a.txt", "1\n2\n3\n");
  r.commit_all("base");
  r.write("a.txt", "1\nX\n3\n");
  r.git("add", "a.txt");
  r.write("a.txt", "1\nX\n3\n4\n");
  auto repo = open(r);

  auto staged = repo.get_diff("a.txt", true, 3);
  ASSERT_TRUE(staged);
  EXPECT_EQ(staged->path, "a.txt");
  ASSERT_EQ(staged->hunks.size(), 1u);
  EXPECT_EQ(staged->hunks[0].header, "@@ -1,3 +1,3 @@");
  EXPECT_THAT(staged->hunks[0].lines, ElementsAre(ctx("1", 1, 1), del("2", 2), add("X", 2), ctx("3", 3, 3)));

  auto unstaged = repo.get_diff("a.txt", false, 3);
  ASSERT_TRUE(unstaged);
  ASSERT_EQ(unstaged->hunks.size(), 1u);
  EXPECT_EQ(unstaged->hunks[0].header, "@@ -1,3 +1,4 @@");
  EXPECT_THAT(unstaged->hunks[0].lines, ElementsAre(ctx("1", 1, 1), ctx("X", 2, 2), ctx("3", 3, 3), add("4", 4)));
}

TEST(Diff, AbsentWhenThereIsNoTextualChange) {
  TempRepo r;
  r.write("same.txt", "1\n");
  r.write("only_wt.txt", "1\n");
  r.write("bin.dat", "a\0b\n"s);
  r.commit_all("base");
  r.write("only_wt.txt", "2\n");
  r.write("bin.dat", "a\0c\n"s);
  r.write("bad\xff.bin", "\xff\xfe\n");
  auto repo = open(r);
  struct Case {
    const char* path;
    bool staged;
  };
  // Each case gives no diff: an unchanged file in either direction, a change that is only in the
  // working tree when staged is asked for, a path that does not exist, and a path that is not
  // valid UTF-8.
  for (Case c : {Case{"same.txt", false}, Case{"same.txt", true}, Case{"only_wt.txt", true}, Case{"missing.txt", false},
                 Case{"bad\xff.bin", false}}) {
    EXPECT_EQ(repo.get_diff(c.path, c.staged, 3), std::nullopt) << c.path << " " << c.staged;
  }
}

// What git says beside the lines: a change of mode (alone, or with lines), and a staged rename
// with its old name, its lines against the old file's and git's own similarity figure.
TEST(Diff, ModeChangesAndStagedRenamesAsGitShowsThem) {
  TempRepo r;
  std::string base;
  for (int i = 1; i <= 30; ++i) base += "line " + std::to_string(i) + " of some text\n";
  std::string crlf;
  for (int i = 1; i <= 30; ++i) crlf += "row " + std::to_string(i) + "\r\n";
  const std::string long_line(300, 'x');
  r.write("mode.sh", "echo\n");
  r.write("both.sh", "a\n");
  r.write("small.txt", base);
  r.write("crlf.txt", crlf);
  r.write("long.txt", long_line + "\n" + base);
  r.write("same.txt", base);
  r.commit_all("base");
  // Mode changes only. mode.sh keeps its content; both.sh also gets new content below.
  ASSERT_EQ(::chmod((r.path() / "mode.sh").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((r.path() / "both.sh").c_str(), 0755), 0);
  r.write("both.sh", "b\n");
  struct Rename {
    const char* from;
    const char* to;
    std::string content;
  } renames[] = {
      {"small.txt", "small2.txt", "changed\n" + base.substr(0, base.size() - 20)},
      {"crlf.txt", "crlf2.txt", "first\r\n" + crlf},
      {"long.txt", "long2.txt", long_line + "y\n" + base},
      {"same.txt", "same2.txt", base},
  };
  for (const Rename& n : renames) {
    r.git("mv", n.from, n.to);
    r.write(n.to, n.content);
    r.git("add", n.to);
  }
  auto repo = open(r);

  auto mode = repo.get_diff("mode.sh", false, 3);
  ASSERT_TRUE(mode);
  EXPECT_EQ(mode->old_mode, 0100644u);
  EXPECT_EQ(mode->new_mode, 0100755u);
  EXPECT_TRUE(mode->hunks.empty());
  auto both = repo.get_diff("both.sh", false, 3);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->new_mode, 0100755u);
  EXPECT_EQ(both->hunks.size(), 1u);

  const std::string names = r.git("diff", "--cached", "-M", "--name-status");
  for (const Rename& n : renames) {
    SCOPED_TRACE(n.to);
    auto d = repo.get_diff(n.to, true, 3);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->old_path, n.from);
    const auto at = names.find(std::string("\t") + n.from + "\t" + n.to + "\n");
    ASSERT_NE(at, std::string::npos) << names;
    // rfind finds the status letter before the tab. The three characters after it are the score:
    // "R087" gives 87, "R100" gives 100.
    EXPECT_EQ(d->similarity, std::stoi(names.substr(names.rfind('R', at) + 1, 3))) << names;
    // true if there are no hunks or any line is not Added. A hunk made only of Added lines would
    // mean the new file was compared with nothing.
    bool against_old = d->hunks.empty();
    for (const auto& h : d->hunks)
      for (const auto& l : h.lines) against_old = against_old || l.kind != LineKind::Added;
    EXPECT_TRUE(against_old) << "the lines are against the old file's, not all new";
  }
}

// Changes that cannot be shown as lines say why, rather than looking like no change at all.
TEST(Diff, BinaryChangesAreFlagged) {
  TempRepo r;
  r.write("bin.dat", "a\0b\n"s);
  r.commit_all("base");
  r.write("bin.dat", "a\0c\n"s);
  r.git("add", "bin.dat");
  r.write("bin.dat", "a\0d\n"s);
  r.write("new.bin", "x\0y"s);
  auto repo = open(r);
  // A staged and an unstaged binary change and an untracked binary file each come back flagged
  // binary, not too large, and with no hunks.
  for (auto [path, staged] : {std::pair{"bin.dat", true}, std::pair{"bin.dat", false}, std::pair{"new.bin", false}}) {
    auto d = repo.read_diff(path, staged, 3);
    ASSERT_TRUE(d && *d) << path << " " << staged;
    EXPECT_TRUE((*d)->binary) << path;
    EXPECT_FALSE((*d)->too_large) << path;
    EXPECT_THAT((*d)->hunks, IsEmpty()) << path;
  }
}

// A conflicted file is diffed against "ours", so its conflict markers show.
TEST(Diff, ConflictedFileShowsItsMarkersAgainstOurs) {
  TempRepo r;
  r.write("c.txt", "base\n");
  r.commit_all("base");
  r.git("checkout", "-q", "-b", "side");
  r.write("c.txt", "side\n");
  r.commit_all("side");
  r.git("checkout", "-q", "main");
  r.write("c.txt", "main\n");
  r.commit_all("main");
  // The merge must stop on the conflict, leaving markers in c.txt.
  ASSERT_NE(r.run_git({"merge", "side"}).exit_code, 0);
  auto d = open(r).read_diff("c.txt", false, 3);
  ASSERT_TRUE(d && *d);
  ASSERT_EQ((*d)->hunks.size(), 1u);
  EXPECT_THAT((*d)->hunks[0].lines, ElementsAre(add("<<<<<<< HEAD", 1), ctx("main", 1, 2), add("=======", 3),
                                                add("side", 4), add(">>>>>>> side", 5)));
}

TEST(Diff, UntrackedFileIsOneAddedHunk) {
  struct Case {
    const char* name;
    std::string content;
    std::optional<std::vector<std::string>> lines;  // absent: no diff
  };
  // Untracked files lose the "\r" of "\r\n", but a lone "\r" stays inside its line. An empty file
  // gives one hunk with no lines. A file that is not valid UTF-8 gives no diff at all.
  const Case cases[] = {
      {"crlf.txt", "a\r\nb\r\n", std::vector<std::string>{"a", "b"}},
      {"no_final_newline.txt", "a\nb", std::vector<std::string>{"a", "b"}},
      {"blank_lines.txt", "\n\nx\n", std::vector<std::string>{"", "", "x"}},
      {"lone_cr.txt", "a\rb\n", std::vector<std::string>{"a\rb"}},
      {"empty.txt", "", std::vector<std::string>{}},
      {"new dir/sub/nested.txt", "x\n", std::vector<std::string>{"x"}},
      {"latin1.txt", "caf\xe9\n", std::nullopt},
  };
  TempRepo r;
  // Makes HEAD before the files are written, so every case is untracked.
  r.commit_all("empty");
  for (const Case& c : cases) r.write(c.name, c.content);
  auto repo = open(r);
  for (const Case& c : cases) {
    auto d = repo.get_diff(c.name, false, 3);
    if (!c.lines) {
      EXPECT_EQ(d, std::nullopt) << c.name;
      continue;
    }
    ASSERT_TRUE(d) << c.name;
    ASSERT_EQ(d->hunks.size(), 1u);
    // The header counts the new lines, for example "+1,2" for two lines, and is marked "(new
    // file)".
    EXPECT_EQ(d->hunks[0].header, "@@ -0,0 +1," + std::to_string(c.lines->size()) + " @@ (new file)");
    std::vector<DiffLine> expected;
    for (size_t i = 0; i < c.lines->size(); ++i) expected.push_back(add((*c.lines)[i], i + 1));
    EXPECT_EQ(d->hunks[0].lines, expected) << c.name;
  }
}

TEST(Diff, StagedNewFileWithoutCommitsIsDiffedAgainstTheEmptyTree) {
  TempRepo r;
  r.write("a.txt", "x\ny\n");
  r.git("add", "a.txt");
  // The repository has no commit, so the staged side is compared with the empty tree.
  auto d = open(r).get_diff("a.txt", true, 3);
  ASSERT_TRUE(d);
  ASSERT_EQ(d->hunks.size(), 1u);
  EXPECT_EQ(d->hunks[0].header, "@@ -0,0 +1,2 @@");
  EXPECT_THAT(d->hunks[0].lines, ElementsAre(add("x", 1), add("y", 2)));
}

TEST(Diff, TrackedTextKeepsCarriageReturnsAndReplacesInvalidBytes) {
  TempRepo r;
  r.write("crlf.txt", "a\r\nb\r\n");
  r.write("latin1.txt", "caf\xe9\n");
  r.commit_all("base");
  r.write("crlf.txt", "a\r\nB\r\n");
  r.write("latin1.txt", "th\xe9\n");
  auto repo = open(r);
  auto crlf = repo.get_diff("crlf.txt", false, 3);
  ASSERT_TRUE(crlf);
  // Tracked files keep the "\r" at the end of each line.
  EXPECT_THAT(crlf->hunks[0].lines, ElementsAre(ctx("a\r", 1, 1), del("b\r", 2), add("B\r", 2)));
  auto latin = repo.get_diff("latin1.txt", false, 3);
  ASSERT_TRUE(latin);
  // The invalid byte is replaced by U+FFFD on both the old and the new line.
  EXPECT_THAT(latin->hunks[0].lines, ElementsAre(del("caf\uFFFD", 1), add("th\uFFFD", 1)));
}

// git's "\ No newline at end of file" is no line of its own: it marks the line before it.
TEST(Diff, AMissingNewlineAtTheEndMarksItsLine) {
  auto last = [](DiffLine l) {
    l.no_newline = true;
    return l;
  };
  struct Case {
    const char* before;
    const char* after;
    std::vector<DiffLine> lines;
  };
  const Case cases[] = {
      {"1\n2", "1\n3", {ctx("1", 1, 1), last(del("2", 2)), last(add("3", 2))}},
      {"a\nb", "a\nb\n", {ctx("a", 1, 1), last(del("b", 2)), add("b", 2)}},  // only a newline added
      {"a\nb\n", "a\nb", {ctx("a", 1, 1), del("b", 2), last(add("b", 2))}},  // only a newline removed
      {"x\ny", "z\ny", {del("x", 1), add("z", 1), last(ctx("y", 2, 2))}},
  };
  for (const Case& c : cases) {
    TempRepo r;
    r.write("a.txt", c.before);
    r.commit_all("base");
    r.write("a.txt", c.after);
    auto d = open(r).get_diff("a.txt", false, 3);
    ASSERT_TRUE(d) << c.before;
    ASSERT_EQ(d->hunks.size(), 1u) << c.before;
    EXPECT_EQ(d->hunks[0].lines, c.lines) << c.before << " -> " << c.after;
  }
}

TEST(Diff, PatternCharactersInAPathSelectOnlyThatFile) {
  TempRepo r;
  // As patterns, "a*b.txt" would match axb.txt, "a?.txt" would match ab.txt, and "[a].txt" would
  // match a.txt. Every file is changed both staged and unstaged, so matching too much would yield
  // extra hunks.
  for (const char* p : {"a*b.txt", "axb.txt", "a?.txt", "ab.txt", "[a].txt", "a.txt"}) { r.write(p, "old\n"); }
  r.commit_all("base");
  const char* all[] = {"a*b.txt", "axb.txt", "a?.txt", "ab.txt", "[a].txt", "a.txt"};
  for (const char* p : all) r.write(p, "new\n");
  r.git("add", "-A");
  for (const char* p : all) r.write(p, "newer\n");
  auto repo = open(r);
  for (const char* p : {"a*b.txt", "a?.txt", "[a].txt"}) {
    auto staged = repo.get_diff(p, true, 3);
    auto unstaged = repo.get_diff(p, false, 3);
    ASSERT_TRUE(staged && unstaged) << p;
    ASSERT_EQ(staged->hunks.size(), 1u) << p;
    ASSERT_EQ(unstaged->hunks.size(), 1u) << p;
    EXPECT_THAT(staged->hunks[0].lines, ElementsAre(del("old", 1), add("new", 1))) << p;
    EXPECT_THAT(unstaged->hunks[0].lines, ElementsAre(del("new", 1), add("newer", 1))) << p;
  }
}

TEST(Diff, ContextLineCountShapesTheHunks) {
  struct Case {
    const char* what;
    int total_lines;
    std::vector<int> changed;  // 1-based lines replaced by "changed"
    std::uint32_t context;
    size_t hunks;
    size_t first_hunk_lines;
  };
  // With changes at the first and last line, context 3 on 30 lines gives two hunks; the first
  // holds a deletion, an addition and 3 context lines, 5 in all. With context 9999, 20000 lines
  // leave a gap of 19998 = 2×9999, so one hunk: 19998 + 4 = 20002. With 20001 lines the gap is
  // 19999, so the hunks split and the first holds 2 + 9999 = 10001 lines.
  const Case cases[] = {
      {"compact: far apart changes", 30, {1, 30}, 3, 2, 5},
      {"full file: one hunk over everything", 30, {1, 30}, 9999, 1, 32},
      {"full file: gap of 19,998 joins", 20000, {1, 20000}, 9999, 1, 20002},
      {"full file: gap of 19,999 splits", 20001, {1, 20001}, 9999, 2, 10001},
  };
  for (const Case& c : cases) {
    TempRepo r;
    std::string base = numbered(1, c.total_lines);
    r.write("f.txt", base);
    r.commit_all("base");
    std::string changed;
    for (int i = 1; i <= c.total_lines; ++i) {
      bool hit = std::find(c.changed.begin(), c.changed.end(), i) != c.changed.end();
      changed += hit ? "changed\n" : "line " + std::to_string(i) + "\n";
    }
    r.write("f.txt", changed);
    auto d = open(r).get_diff("f.txt", false, c.context);
    ASSERT_TRUE(d) << c.what;
    EXPECT_EQ(d->hunks.size(), c.hunks) << c.what;
    EXPECT_EQ(d->hunks[0].lines.size(), c.first_hunk_lines) << c.what;
  }
}

class History : public ::testing::Test {
 protected:
  // f.txt gains one line per commit; other.txt exists from the root commit on and never changes.
  void SetUp() override {
    r.write("f.txt", "1\n");
    r.write("other.txt", "o\n");
    c1 = r.commit_all("root");
    r.write("f.txt", "1\n2\n");
    c2 = r.commit_all("two");
    r.write("f.txt", "1\n2\n3\n");
    c3 = r.commit_all("three");
  }
  TempRepo r;
  std::string c1, c2, c3;
};

TEST_F(History, CommitDiffAgainstFirstParentAndRootAgainstEmptyTree) {
  auto repo = open(r);
  auto root = repo.get_commit_file_diff(c1, "f.txt", 3);
  ASSERT_TRUE(root);
  // The root commit is compared with the empty tree. A count of one is left out of the header:
  // "+1", not "+1,1".
  EXPECT_EQ(root->hunks[0].header, "@@ -0,0 +1 @@");
  EXPECT_THAT(root->hunks[0].lines, ElementsAre(add("1", 1)));

  auto mid = repo.get_commit_file_diff(c2, "f.txt", 3);
  ASSERT_TRUE(mid);
  EXPECT_THAT(mid->hunks[0].lines, ElementsAre(ctx("1", 1, 1), add("2", 2)));

  // other.txt is unchanged in c2, so there is no diff.
  EXPECT_EQ(repo.get_commit_file_diff(c2, "other.txt", 3), std::nullopt);
  for (const std::string& bad : {"zz"s, ""s, std::string(40, 'g'), std::string(41, 'a'), std::string(40, '0')}) {
    EXPECT_EQ(repo.get_commit_file_diff(bad, "f.txt", 3), std::nullopt) << bad;
  }
}

TEST_F(History, RangeDiffSpansFromTheOldestsParentToTheNewest) {
  auto repo = open(r);
  // c1 is the root, so the range starts from the empty tree and all three lines are Added.
  auto from_root = repo.get_range_file_diff(c1, c3, "f.txt", 3);
  ASSERT_TRUE(from_root);
  EXPECT_THAT(from_root->hunks[0].lines, ElementsAre(add("1", 1), add("2", 2), add("3", 3)));

  auto tail = repo.get_range_file_diff(c2, c3, "f.txt", 3);
  ASSERT_TRUE(tail);
  EXPECT_THAT(tail->hunks[0].lines, ElementsAre(ctx("1", 1, 1), add("2", 2), add("3", 3)));

  // An unknown end id gives nullopt, not an error.
  EXPECT_EQ(repo.get_range_file_diff(c2, "nope", "f.txt", 3), std::nullopt);
}

// A tree-to-tree diff of two commits, optionally with rename detection.
std::vector<FileEntry> files_between(const GitRepo& repo, const std::string& a, const std::string& b, bool renames) {
  // INCLUDE_TYPECHANGE reports a file that became a symbolic link as one changed entry. Without
  // it, libgit2 shows a deletion and an addition.
  git_diff_options opts;
  git_diff_options_init(&opts, GIT_DIFF_OPTIONS_VERSION);
  opts.flags |= GIT_DIFF_INCLUDE_TYPECHANGE;
  git_object *ta = nullptr, *tb = nullptr;
  EXPECT_EQ(git_revparse_single(&ta, repo.handle(), (a + "^{tree}").c_str()), 0);
  EXPECT_EQ(git_revparse_single(&tb, repo.handle(), (b + "^{tree}").c_str()), 0);
  // These own the two trees, and DiffPtr owns the diff, so all are released when the function
  // returns. The casts hold because "^{tree}" peels each commit to its tree.
  ObjectPtr old_tree(ta), new_tree(tb);
  git_diff* raw = nullptr;
  EXPECT_EQ(git_diff_tree_to_tree(&raw, repo.handle(), reinterpret_cast<git_tree*>(ta), reinterpret_cast<git_tree*>(tb),
                                  &opts),
            0);
  DiffPtr diff(raw);
  // Without find_similar, a rename stays a deletion plus an addition.
  if (renames) { EXPECT_EQ(git_diff_find_similar(diff.get(), nullptr), 0); }
  return collect_files_from_diff(diff.get());
}

TEST(CollectFiles, KindsSortedAndNonUtf8Skipped) {
  TempRepo r;
  r.write("mod.txt", "1\n");
  r.write("gone.txt", "g\n");
  r.write("move_me.txt", "a fairly long line so that rename detection is sure\n");
  r.write("type", "t\n");
  std::string a = r.commit_all("a");
  r.write("mod.txt", "2\n");
  r.remove("gone.txt");
  r.git("mv", "move_me.txt", "Moved.txt");
  r.remove("type");
  r.symlink("mod.txt", "type");
  r.write("added.txt", "n\n");
  r.write("bad\xff.txt", "n\n");
  std::string b = r.commit_all("b");
  auto repo = open(r);

  // Sorted by byte value, so "Moved.txt" comes before lowercase names. The file replaced by a
  // symbolic link shows as Modified, and the non-UTF-8 name is left out.
  EXPECT_THAT(files_between(repo, a, b, true),
              ElementsAre(fe("Moved.txt", FileStatus::Renamed), fe("added.txt", FileStatus::Added),
                          fe("gone.txt", FileStatus::Deleted), fe("mod.txt", FileStatus::Modified),
                          fe("type", FileStatus::Modified)));
  // Without rename detection, the move shows as Moved.txt added and move_me.txt deleted.
  EXPECT_THAT(files_between(repo, a, b, false),
              ElementsAre(fe("Moved.txt", FileStatus::Added), fe("added.txt", FileStatus::Added),
                          fe("gone.txt", FileStatus::Deleted), fe("mod.txt", FileStatus::Modified),
                          fe("move_me.txt", FileStatus::Deleted), fe("type", FileStatus::Modified)));
  // A commit compared with itself has no changed files.
  EXPECT_THAT(files_between(repo, b, b, false), IsEmpty());
}

}  // namespace
}  // namespace quor::git
