// Working-tree status against real repositories made with the git command.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "git/libgit.h"
#include "git_test_util.h"

namespace quor::git {
namespace {

using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using gitfix::TempRepo;
using testing::open;

TEST(Status, StagedThenEditedAgainIsInBothListsWithEachDiffsCounts) {
  TempRepo r;
  r.write("a.txt", "1\n2\n3\n");
  r.commit_all("base");
  r.write("a.txt", "1\n2\n3\n4\n");
  r.git("add", "a.txt");
  r.write("a.txt", "1\nX\n3\n4\n5\n");

  auto s = open(r).get_status();
  EXPECT_THAT(s.staged, ElementsAre(fe("a.txt", FileStatus::Modified, 1, 0)));
  EXPECT_THAT(s.unstaged, ElementsAre(fe("a.txt", FileStatus::Modified, 2, 1)));
}

TEST(Status, KindsAndCountsOfEveryChangeKind) {
  TempRepo r;
  r.write("mod.txt", "a\nb\n");
  r.write("gone.txt", "x\ny\nz\n");
  r.write("staged_gone.txt", "1\n");
  r.commit_all("base");
  r.write("mod.txt", "a\nB\nc\n");
  r.remove("gone.txt");
  r.git("rm", "-q", "staged_gone.txt");
  r.write("new.txt", "n1\nn2\n");
  r.git("add", "new.txt");
  r.write("untracked/deep/u.txt", "u\n");

  auto s = open(r).get_status();
  EXPECT_THAT(s.staged, ElementsAre(fe("new.txt", FileStatus::Added, 2, 0),
                                    fe("staged_gone.txt", FileStatus::Deleted, 0, 1)));
  EXPECT_THAT(s.unstaged, ElementsAre(fe("gone.txt", FileStatus::Deleted, 0, 3),
                                      fe("mod.txt", FileStatus::Modified, 2, 1),
                                      fe("untracked/deep/u.txt", FileStatus::Untracked, 1, 0)));
}

TEST(Status, StagedRenameIsListedOnceUnderTheNewPathAsWholeFileAdded) {
  TempRepo r;
  r.write("old.txt", "1\n2\n3\n");
  r.commit_all("base");
  r.git("mv", "old.txt", "new.txt");

  auto repo = open(r);
  auto s = repo.get_status();
  EXPECT_THAT(s.staged, ElementsAre(fe("new.txt", FileStatus::Renamed, 3, 0)));
  EXPECT_THAT(s.unstaged, IsEmpty());

  // Edited after the rename: the working-tree change belongs to the new name.
  r.write("new.txt", "1\n2\n3\n4\n");
  s = repo.get_status();
  EXPECT_THAT(s.staged, ElementsAre(fe("new.txt", FileStatus::Renamed, 3, 0)));
  EXPECT_THAT(s.unstaged, ElementsAre(fe("new.txt", FileStatus::Modified, 1, 0)));
}

TEST(Status, RepositoryWithoutCommits) {
  TempRepo r;
  r.write("a.txt", "1\n2\n");
  r.write("sub/b.txt", "1\n");
  r.git("add", ".");
  r.write("c.txt", "c\n");

  auto repo = open(r);
  auto s = repo.get_status();
  EXPECT_THAT(s.staged, ElementsAre(fe("a.txt", FileStatus::Added, 2, 0),
                                    fe("sub/b.txt", FileStatus::Added, 1, 0)));
  EXPECT_THAT(s.unstaged, ElementsAre(fe("c.txt", FileStatus::Untracked, 1, 0)));
  EXPECT_EQ(repo.branch_name(), "(detached)");
  EXPECT_EQ(repo.ahead_behind(), std::nullopt);
  EXPECT_EQ(repo.head_oid(), std::nullopt);
}

TEST(Status, UntrackedLineCounts) {
  struct Case {
    const char* name;
    std::string content;
    std::uint32_t lines;
  };
  const std::string block(9000, 'x');  // lines longer than the 8 KiB read buffer
  const Case cases[] = {
      {"empty", "", 0},
      {"one_line", "a\n", 1},
      {"no_final_newline", "a\nb\nc", 3},
      {"only_newlines", "\n\n", 2},
      {"crlf", "a\r\nb\r\n", 2},
      {"binary", "ab\0cd\n"s, 0},
      {"nul_after_first_block", block + "\n" + block + "\n\0\n"s, 0},
      {"long_lines", block + "\n" + block + "\n" + block, 3},
  };
  TempRepo r;
  r.commit_all("empty");
  for (const Case& c : cases) r.write(c.name, c.content);
  auto s = open(r).get_status();
  ASSERT_EQ(s.unstaged.size(), std::size(cases));
  for (const Case& c : cases) {
    auto it = std::find_if(s.unstaged.begin(), s.unstaged.end(),
                           [&](const FileEntry& e) { return e.path == c.name; });
    ASSERT_NE(it, s.unstaged.end()) << c.name;
    EXPECT_EQ(*it, fe(c.name, FileStatus::Untracked, c.lines, 0)) << c.name;
  }
}

TEST(Status, UntrackedLinkToAFifoCountsZeroWithoutBlocking) {
  TempRepo r;
  r.commit_all("empty");
  ASSERT_EQ(::mkfifo((r.root() / "fifo").c_str(), 0600), 0);
  r.symlink((r.root() / "fifo").string(), "to_fifo");
  auto s = open(r).get_status();
  EXPECT_THAT(s.unstaged, ElementsAre(fe("to_fifo", FileStatus::Untracked, 0, 0)));
}

// A file that became a link is a change the user must be able to see and stage.
TEST(Status, TypeChangeIsListedAsModified) {
  TempRepo r;
  r.write("f", "content\n");
  r.write("other", "o\n");
  r.commit_all("base");
  r.remove("f");
  r.symlink("other", "f");
  auto s = open(r).get_status();
  EXPECT_THAT(s.staged, IsEmpty());
  EXPECT_THAT(s.unstaged, ElementsAre(fe("f", FileStatus::Modified, 1, 1)));
  r.git("add", "f");
  s = open(r).get_status();
  EXPECT_THAT(s.staged, ElementsAre(fe("f", FileStatus::Modified, 1, 1)));
  EXPECT_THAT(s.unstaged, IsEmpty());
}

TEST(Status, ConflictedPathIsListedInChangesAgainstOurs) {
  TempRepo r;
  r.write("c.txt", "base\n");
  r.write("clean.txt", "1\n");
  r.commit_all("base");
  r.git("checkout", "-q", "-b", "side");
  r.write("c.txt", "side\n");
  r.commit_all("side");
  r.git("checkout", "-q", "main");
  r.write("c.txt", "main\n");
  r.write("clean.txt", "1\n2\n");
  r.commit_all("main");
  r.write("clean.txt", "1\n2\n3\n");
  ASSERT_NE(r.run_git({"merge", "side"}).exit_code, 0);

  // The working file holds the conflict markers: against "ours" ("main\n") four lines were
  // added around it.
  auto s = open(r).get_status();
  EXPECT_THAT(s.staged, IsEmpty());
  EXPECT_THAT(s.unstaged, ElementsAre(fe("c.txt", FileStatus::Conflicted, 4, 0),
                                      fe("clean.txt", FileStatus::Modified, 1, 0)));
  EXPECT_EQ(status_letter(FileStatus::Conflicted), "UU");
  r.git("add", "c.txt");  // resolved
  s = open(r).get_status();
  EXPECT_THAT(s.staged, ElementsAre(fe("c.txt", FileStatus::Modified, 4, 0)));
}

TEST(Status, PathsWithSpacesAndNonAsciiAreReportedVerbatim) {
  TempRepo r;
  r.write("dir with space/naïve file.txt", "1\n");
  r.commit_all("base");
  r.write("dir with space/naïve file.txt", "1\n2\n");
  r.write("中文 目录/文件.md", "a\nb\n");
  auto s = open(r).get_status();
  EXPECT_THAT(s.unstaged, ElementsAre(fe("dir with space/naïve file.txt", FileStatus::Modified, 1, 0),
                                      fe("中文 目录/文件.md", FileStatus::Untracked, 2, 0)));
}

TEST(Status, NamesThatAreNotUtf8AreSkippedAndTheRestListed) {
  TempRepo r;
  r.write("tracked\xff.txt", "1\n");
  r.write("ok.txt", "1\n");
  r.commit_all("base");
  r.write("tracked\xff.txt", "1\n2\n");
  r.write("ok.txt", "1\n2\n");
  r.write("untracked\xfe.txt", "u\n");
  r.write("dir\xc3/inside.txt", "u\n");
  auto s = open(r).get_status();
  EXPECT_THAT(s.staged, IsEmpty());
  EXPECT_THAT(s.unstaged, ElementsAre(fe("ok.txt", FileStatus::Modified, 1, 0)));
}

TEST(Status, StagedRenameToANameThatIsNotUtf8IsListedWithReplacement) {
  TempRepo r;
  r.write("plain.txt", "1\n");
  r.commit_all("base");
  r.git("mv", "plain.txt", "bad\xff.txt");
  auto s = open(r).get_status();
  EXPECT_THAT(s.staged, ElementsAre(fe("bad\xEF\xBF\xBD.txt", FileStatus::Renamed, 1, 0)));
}

TEST(Status, ListsAreSortedBytewise) {
  TempRepo r;
  r.write("zold.txt", "1\n");
  r.commit_all("base");
  r.git("mv", "zold.txt", "0new.txt");  // the library orders this one by its old name
  r.write("m.txt", "1\n");
  r.git("add", "m.txt");
  for (const char* p : {"Ã¤", "B", "a.txt", "a/b", "a-b", "_x"}) r.write(p, "1\n");
  auto s = open(r).get_status();
  std::vector<std::string> staged, unstaged;
  for (const auto& e : s.staged) staged.push_back(e.path);
  for (const auto& e : s.unstaged) unstaged.push_back(e.path);
  EXPECT_THAT(staged, ElementsAre("0new.txt", "m.txt"));
  EXPECT_THAT(unstaged, ElementsAre("B", "_x", "a-b", "a.txt", "a/b", "Ã¤"));
}

TEST(Status, SeesIndexWritesMadeThroughAnotherHandle) {
  TempRepo r;
  r.write("a.txt", "1\n");
  r.commit_all("base");
  r.write("a.txt", "1\n2\n");
  auto worker = open(r);
  EXPECT_THAT(worker.get_status().staged, IsEmpty());  // index now loaded in this handle

  auto ui = open(r);
  ASSERT_TRUE(ui.stage_file("a.txt"));
  EXPECT_THAT(worker.get_status().staged, ElementsAre(fe("a.txt", FileStatus::Modified, 1, 0)));
  ASSERT_TRUE(ui.unstage_file("a.txt"));
  EXPECT_THAT(worker.get_status().staged, IsEmpty());
}

TEST(Status, SnapshotCarriesBranchAndUpstreamCounts) {
  TempRepo r;
  r.write("a.txt", "1\n");
  r.commit_all("base");
  r.make_bare_remote();
  r.git("push", "-q", "-u", "origin", "main");
  r.write("a.txt", "2\n");
  auto snap = compute_status_snapshot(open(r));
  EXPECT_EQ(snap.branch, "main");
  EXPECT_EQ(snap.ahead_behind, std::make_optional(std::pair<std::size_t, std::size_t>{0, 0}));
  EXPECT_THAT(snap.unstaged, ElementsAre(fe("a.txt", FileStatus::Modified, 1, 1)));
  EXPECT_THAT(snap.staged, IsEmpty());
}

// The counts come from diffs limited to the changed paths; they must be exactly those of the
// whole-repository diffs (HEAD->index, index->workdir, default options).
TEST(Status, CountsEqualThoseOfWholeRepositoryDiffs) {
  TempRepo r;
  for (const char* p : {"a", "a.txt", "d/a", "d/a/b", "d/ab", "bin.dat", "typed", "gone", "old"}) {
    r.write(std::string(p) == "d/a" ? "d/a0" : p, std::string(p) + "\n1\n2\n3\n");
  }
  r.write("bin.dat", "x\0y\n"s);
  r.commit_all("base");
  r.write("a", "a\nchanged\n2\n3\nmore\n");
  r.git("add", "a");
  r.write("a", "a\nchanged again\n");
  r.write("d/a/b", "d/a/b\n");
  r.write("d/ab", "new first\nd/ab\n1\n2\n3\n");
  r.git("add", "d/ab");
  r.write("bin.dat", "x\0z\n"s);
  r.remove("typed");
  r.symlink("a.txt", "typed");
  r.remove("gone");
  r.git("mv", "old", "renamed");
  r.write("renamed", "edited\n");

  auto repo = open(r);
  auto s = repo.get_status();
  git_object* tree = nullptr;
  ASSERT_EQ(git_revparse_single(&tree, repo.handle(), "HEAD^{tree}"), 0);
  ObjectPtr tree_owner(tree);
  git_diff *staged_raw = nullptr, *unstaged_raw = nullptr;
  ASSERT_EQ(git_diff_tree_to_index(&staged_raw, repo.handle(), reinterpret_cast<git_tree*>(tree),
                                   nullptr, nullptr), 0);
  ASSERT_EQ(git_diff_index_to_workdir(&unstaged_raw, repo.handle(), nullptr, nullptr), 0);
  DiffPtr staged_diff(staged_raw), unstaged_diff(unstaged_raw);
  LineCounts staged = collect_diff_line_counts(staged_diff.get());
  LineCounts unstaged = collect_diff_line_counts(unstaged_diff.get());

  auto expect_counts = [](const std::vector<FileEntry>& list, const LineCounts& counts) {
    for (const FileEntry& e : list) {
      if (e.status == FileStatus::Untracked) continue;
      auto it = counts.find(e.path);
      auto want = it == counts.end() ? std::pair<std::uint32_t, std::uint32_t>{0, 0} : it->second;
      EXPECT_EQ(std::make_pair(e.additions, e.deletions), want) << e.path;
    }
  };
  EXPECT_EQ(s.staged.size(), 3u);
  EXPECT_EQ(s.unstaged.size(), 6u);  // a, bin.dat, d/a/b, gone, renamed, typed
  expect_counts(s.staged, staged);
  expect_counts(s.unstaged, unstaged);
}

TEST(Status, BareRepositoryHasEmptyLists) {
  TempRepo r(TempRepo::Options{.bare = true});
  auto repo = open(r);
  auto s = repo.get_status();
  EXPECT_THAT(s.staged, IsEmpty());
  EXPECT_THAT(s.unstaged, IsEmpty());
}

}  // namespace
}  // namespace quor::git
