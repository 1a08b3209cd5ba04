// Opening, HEAD and upstream queries, and the three single-path mutations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "git_test_util.h"

namespace quor::git {
namespace {

namespace fs = std::filesystem;
using gitfix::TempRepo;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::open;
using AB = std::optional<std::pair<std::size_t, std::size_t>>;

// Opening from a subdirectory of the work tree finds the repository above it.
TEST(OpenRepo, DiscoversUpwardAndReportsTheLibraryMessageOutsideARepository) {
  TempRepo r;
  r.write("deep/er/file.txt", "x\n");
  auto repo = open_repo(r.path() / "deep" / "er");
  ASSERT_TRUE(repo) << repo.error().message;
  // workdir comes back with a trailing separator, which path / "" appends.
  EXPECT_EQ(repo->workdir(), std::make_optional(r.path() / ""));
  EXPECT_EQ(repo->workdir_name(), "repo");

  // No repository is created here, so the search finds none and the error message is passed
  // through.
  TempRepo empty(TempRepo::Options{.init = false});
  auto none = open_repo(empty.path());
  ASSERT_FALSE(none);
  EXPECT_THAT(none.error().message, HasSubstr("could not find repository"));
}

// workdir_name is the last component of the work tree when that is valid UTF-8, and otherwise
// "repo", as it is for a bare repository.
TEST(OpenRepo, WorkdirNameIsTheLastComponentOrRepo) {
  TempRepo r;
  fs::create_directories(r.root() / "näme");
  ASSERT_EQ(r.run_git_in(r.root() / "näme", {"init", "-q"}).exit_code, 0);
  auto named = open_repo(r.root() / "näme");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->workdir_name(), "näme");

  // "\xff" cannot appear in UTF-8, so the name falls back to "repo" while the repository still
  // opens.
  fs::create_directories(r.root() / "bad\xff");
  ASSERT_EQ(r.run_git_in(r.root() / "bad\xff", {"init", "-q"}).exit_code, 0);
  auto bad = open_repo(r.root() / "bad\xff");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->workdir_name(), "repo");

  // A bare repository has no work tree, so workdir is nullopt.
  TempRepo bare(TempRepo::Options{.bare = true});
  auto b = open(bare);
  EXPECT_EQ(b.workdir_name(), "repo");
  EXPECT_EQ(b.workdir(), std::nullopt);
}

// The same handle is queried after git moves HEAD, so each read must show HEAD as it is on disk at
// the time of the call.
TEST(Head, BranchNameAndHeadOidOnABranchAndDetached) {
  TempRepo r;
  r.write("a", "1\n");
  std::string first = r.commit_all("one");
  r.write("a", "2\n");
  std::string second = r.commit_all("two");
  auto repo = open(r);
  EXPECT_EQ(repo.branch_name(), "main");
  EXPECT_EQ(repo.head_oid(), second);

  r.git("checkout", "-q", "--detach", first);
  // While detached, the branch name is "HEAD" and ahead_behind gives nullopt.
  EXPECT_EQ(repo.branch_name(), "HEAD");
  EXPECT_EQ(repo.head_oid(), first);
  EXPECT_EQ(repo.ahead_behind(), std::nullopt);

  // A branch name with a slash and a non-ASCII letter comes back unchanged.
  r.git("checkout", "-q", "-b", "feature/ü");
  EXPECT_EQ(repo.branch_name(), "feature/ü");
}

// ahead_behind gives the (ahead, behind) counts of HEAD against its upstream, or nullopt when
// there is none.
TEST(Head, AheadBehindAgainstAnUpstream) {
  TempRepo r;
  r.write("a", "0\n");
  r.commit_all("base");
  EXPECT_EQ(open(r).ahead_behind(), std::nullopt) << "no upstream yet";
  r.make_bare_remote();
  r.git("push", "-q", "-u", "origin", "main");

  struct Step {
    const char* what;
    std::vector<std::vector<std::string>> commands;  // git commands; "commit" makes a commit
    AB expected;
  };
  const Step steps[] = {
      {"in sync", {}, AB{{0, 0}}},
      {"ahead 2", {{"commit"}, {"commit"}}, AB{{2, 0}}},
      {"pushed", {{"push", "-q"}}, AB{{0, 0}}},
      {"behind 2", {{"reset", "-q", "--hard", "HEAD~2"}}, AB{{0, 2}}},
      {"diverged", {{"commit"}}, AB{{1, 2}}},
  };
  // n numbers the commits, so that each one writes different content and none is empty.
  int n = 0;
  // The steps run in order on one repository, each starting where the last stopped. After two
  // commits are pushed, resetting back two leaves main two behind, and one more commit makes it
  // one ahead and two behind.
  for (const Step& s : steps) {
    for (const auto& c : s.commands) {
      if (c[0] == "commit") {
        r.write("a", std::to_string(++n) + "\n");
        r.commit_all("c" + std::to_string(n));
      } else {
        r.git_args(c);
      }
    }
    EXPECT_EQ(open(r).ahead_behind(), s.expected) << s.what;
  }
}

TEST(Head, UpstreamIsFoundThroughBranchConfigAndFetchRefspecs) {
  TempRepo r;
  r.write("a", "0\n");
  r.commit_all("base");
  r.git("branch", "base");
  r.write("a", "1\n");
  r.commit_all("one");
  r.make_bare_remote("mirror");
  r.git("config", "--replace-all", "remote.mirror.fetch", "+refs/heads/*:refs/remotes/elsewhere/*");
  r.git("fetch", "-q", "mirror");  // nothing there yet
  // mirror's main gets the base commit, which is one commit behind the local main.
  r.git("push", "-q", "mirror", "base:main");
  r.git("fetch", "-q", "mirror");

  struct Case {
    const char* what;
    const char* remote;
    const char* merge;
    AB expected;
  };
  const Case cases[] = {
      {"remote-tracking ref named by the fetch refspec", "mirror", "refs/heads/main", AB{{1, 0}}},
      {"local branch as upstream", ".", "refs/heads/base", AB{{1, 0}}},
      {"merge ref no refspec maps", "mirror", "refs/tags/none", std::nullopt},
      {"mapped ref does not exist", "mirror", "refs/heads/absent", std::nullopt},
      {"unknown remote", "nowhere", "refs/heads/main", std::nullopt},
  };
  // Each case rewrites branch.main's remote and merge and opens a fresh handle. "." names the
  // repository itself, so the upstream is the local branch base.
  for (const Case& c : cases) {
    r.git("config", "branch.main.remote", c.remote);
    r.git("config", "branch.main.merge", c.merge);
    EXPECT_EQ(open(r).ahead_behind(), c.expected) << c.what;
  }
}

// ---- stage / unstage / restore -------------------------------------------------------------

struct Lists {
  std::vector<FileEntry> staged, unstaged;
};

// Reads the status through a fresh handle, seeing the repository as it is on disk now.
Lists lists(const TempRepo& r) {
  auto s = open(r).get_status();
  return {s.staged, s.unstaged};
}

class Mutations : public ::testing::Test {
 protected:
  // Every test starts from one commit of three files, all clean.
  void SetUp() override {
    r.write("mod.txt", "a\nb\n");
    r.write("keep.txt", "k\n");
    r.write("del.txt", "d\n");
    r.commit_all("base");
  }
  TempRepo r;
};

TEST_F(Mutations, StageModifiedDeletedAndUntracked) {
  r.write("mod.txt", "a\nB\n");
  r.remove("del.txt");
  r.write("new.txt", "n\n");
  auto repo = open(r);
  // Modified, deleted and untracked files each go through stage_file.
  for (const char* p : {"mod.txt", "del.txt", "new.txt"}) ASSERT_TRUE(repo.stage_file(p)) << p;
  auto l = lists(r);
  // Staged entries are listed in path order.
  EXPECT_THAT(l.staged, ElementsAre(fe("del.txt", FileStatus::Deleted, 0, 1), fe("mod.txt", FileStatus::Modified, 1, 1),
                                    fe("new.txt", FileStatus::Added, 1, 0)));
  EXPECT_THAT(l.unstaged, IsEmpty());
}

// A link is staged as the link it is, whether or not its target exists: a dangling link is
// still on disk, so staging it must not record its deletion.
TEST_F(Mutations, StagingALinkStagesTheLinkItself) {
  // Both targets are missing, so the link dangles before and after it is pointed elsewhere.
  r.symlink("missing-target", "link");
  r.commit_all("link");
  r.remove("link");
  r.symlink("other-missing-target", "link");
  auto repo = open(r);
  ASSERT_TRUE(repo.stage_file("link"));
  auto l = lists(r);
  EXPECT_THAT(l.staged, ElementsAre(fe("link", FileStatus::Modified, 1, 1)));
  EXPECT_THAT(l.unstaged, IsEmpty());
}

TEST_F(Mutations, StageKeepsIndexChangesMadeElsewhereAfterTheHandleLoadedIt) {
  r.write("mod.txt", "a\nB\n");
  r.write("keep.txt", "K\n");
  auto ui = open(r);
  (void)ui.get_status();  // the handle now holds an index in memory
  // keep.txt is staged by git after the handle read the index; staging mod.txt must not write back
  // the handle's older index and lose that entry.
  r.git("add", "keep.txt");
  ASSERT_TRUE(ui.stage_file("mod.txt"));
  auto l = lists(r);
  EXPECT_THAT(l.staged,
              ElementsAre(fe("keep.txt", FileStatus::Modified, 1, 1), fe("mod.txt", FileStatus::Modified, 1, 1)));
}

TEST_F(Mutations, UnstageGivesBackHeadsEntryOrLeavesTheIndex) {
  r.write("mod.txt", "a\nB\n");
  r.write("new.txt", "n\n");
  r.git("add", "-A");
  auto repo = open(r);
  // mod.txt is in HEAD, so its entry goes back to HEAD's. new.txt is not, so its entry is removed
  // and it shows as untracked.
  ASSERT_TRUE(repo.unstage_file("mod.txt"));
  ASSERT_TRUE(repo.unstage_file("new.txt"));
  auto l = lists(r);
  EXPECT_THAT(l.staged, IsEmpty());
  EXPECT_THAT(l.unstaged,
              ElementsAre(fe("mod.txt", FileStatus::Modified, 1, 1), fe("new.txt", FileStatus::Untracked, 1, 0)));
  EXPECT_EQ(r.read("mod.txt"), "a\nB\n") << "working tree untouched";
}

// As a pattern, "a*b" would match axb, and "!mod.txt" could read as an exclusion. Unstaging both
// must touch only the files so named, leaving axb, keep.txt and mod.txt staged.
TEST_F(Mutations, UnstageTakesThePathLiterally) {
  r.write("a*b", "1\n");
  r.write("axb", "1\n");
  r.write("!mod.txt", "1\n");
  r.commit_all("patterns");
  for (const char* p : {"a*b", "axb", "!mod.txt", "mod.txt", "keep.txt"}) r.write(p, "changed\n");
  r.git("add", "-A");
  auto repo = open(r);
  ASSERT_TRUE(repo.unstage_file("a*b"));
  ASSERT_TRUE(repo.unstage_file("!mod.txt"));
  std::vector<std::string> staged;
  for (const auto& e : lists(r).staged) staged.push_back(e.path);
  EXPECT_THAT(staged, ElementsAre("axb", "keep.txt", "mod.txt"));
}

// Without HEAD, unstaging removes the entry and the file shows as untracked.
TEST(Unstage, WithoutCommitsRemovesThePathFromTheIndex) {
  TempRepo r;
  r.write("a.txt", "1\n");
  r.write("b.txt", "1\n");
  r.git("add", ".");
  ASSERT_TRUE(open(r).unstage_file("a.txt"));
  auto l = lists(r);
  EXPECT_THAT(l.staged, ElementsAre(fe("b.txt", FileStatus::Added, 1, 0)));
  EXPECT_THAT(l.unstaged, ElementsAre(fe("a.txt", FileStatus::Untracked, 1, 0)));
}

TEST_F(Mutations, UnstageRemovesAConflictedPathsHigherStages) {
  r.git("checkout", "-q", "-b", "side");
  r.write("mod.txt", "side\n");
  r.commit_all("side");
  r.git("checkout", "-q", "main");
  r.write("mod.txt", "main\n");
  r.commit_all("main");
  // The merge stops with a conflict, so git exits nonzero and leaves mod.txt unmerged.
  ASSERT_NE(r.run_git({"merge", "side"}).exit_code, 0);
  // After unstaging, no unmerged entries remain and the index matches HEAD for mod.txt.
  ASSERT_TRUE(open(r).unstage_file("mod.txt"));
  EXPECT_EQ(r.git("ls-files", "--unmerged"), "");
  EXPECT_THAT(lists(r).staged, IsEmpty());
}

// Discarding an unstaged entry gives the working file its index version back (as
// `git restore` does): a partly staged file keeps its staged change, and nothing shows reversed.
TEST_F(Mutations, RestoreBringsBackTheIndexVersion) {
  r.write("mod.txt", "staged\n");
  r.git("add", "mod.txt");
  r.write("mod.txt", "worktree\n");
  r.remove("del.txt");              // unstaged Deleted: recreated
  r.write("untracked.txt", "u\n");  // not in the index: deleted
  r.write("added.txt", "a\n");
  r.git("add", "added.txt");
  r.write("added.txt", "a\nmore\n");  // added, then edited: back to the added version

  auto repo = open(r);
  // One call restores four paths, each of a different kind.
  ASSERT_TRUE(repo.restore_paths({"mod.txt", "del.txt", "untracked.txt", "added.txt"}));
  EXPECT_EQ(r.read("mod.txt"), "staged\n");
  EXPECT_EQ(r.read("del.txt"), "d\n");
  EXPECT_FALSE(r.exists("untracked.txt"));
  EXPECT_EQ(r.read("added.txt"), "a\n");
  auto l = lists(r);
  // mod.txt's staged change against HEAD is kept.
  EXPECT_THAT(l.staged,
              ElementsAre(fe("added.txt", FileStatus::Added, 1, 0), fe("mod.txt", FileStatus::Modified, 1, 2)));
  EXPECT_THAT(l.unstaged, IsEmpty());
}

TEST_F(Mutations, StagedDiscardsUnstageThenRestore) {
  r.write("mod.txt", "staged\n");
  r.git("add", "mod.txt");
  r.write("mod.txt", "edited again\n");
  // git mv stages the deletion of keep.txt and the addition of renamed.txt.
  r.git("mv", "keep.txt", "renamed.txt");
  auto repo = open(r);
  // Only renamed.txt of the rename is named. Its staged addition and its working file go, while
  // the staged deletion of keep.txt stays.
  ASSERT_TRUE(repo.discard_paths({"mod.txt", "renamed.txt"}, /*staged=*/true));
  // mod.txt loses both its staged and its working change and holds HEAD's content again.
  EXPECT_EQ(r.read("mod.txt"), "a\nb\n");
  EXPECT_FALSE(r.exists("renamed.txt"));
  auto l = lists(r);
  EXPECT_THAT(l.staged, ElementsAre(fe("keep.txt", FileStatus::Deleted, 0, 1)));
  EXPECT_THAT(l.unstaged, IsEmpty());
}

TEST_F(Mutations, RestoreTakesThePathLiterally) {
  r.write("a*", "orig\n");
  r.write("ab", "orig\n");
  r.commit_all("patterns");
  r.write("a*", "changed\n");
  r.write("ab", "changed\n");
  // "a*" is taken as one file name, so ab keeps its change.
  ASSERT_TRUE(open(r).restore_file("a*"));
  EXPECT_EQ(r.read("a*"), "orig\n");
  EXPECT_EQ(r.read("ab"), "changed\n");
}

TEST_F(Mutations, RestoreErrors) {
  auto repo = open(r);
  auto missing = repo.restore_file("no-such-file");
  ASSERT_FALSE(missing);
  // A missing path reports the system's message for that error.
  EXPECT_EQ(missing.error().message, "No such file or directory");

  r.write("../outside.txt", "precious\n");  // lands in the fixture's temp root
  // A path leading out of the work tree fails, and the file it names outside stays.
  auto escape = repo.restore_file("../outside.txt");
  EXPECT_FALSE(escape);
  EXPECT_TRUE(fs::exists(r.root() / "outside.txt"));
}

TEST(Restore, WithoutCommitsAStagedDiscardDeletesTheWorkingFile) {
  TempRepo r;
  r.write("a.txt", "1\n");
  r.write("b.txt", "1\n");
  r.git("add", ".");
  r.write("b.txt", "2\n");
  auto repo = open(r);
  // The unstaged discard returns b.txt to its index version.
  ASSERT_TRUE(repo.discard_paths({"b.txt"}, /*staged=*/false));
  EXPECT_EQ(r.read("b.txt"), "1\n");
  // With no HEAD to go back to, a staged discard removes a.txt from both the index and the working
  // tree.
  ASSERT_TRUE(repo.discard_paths({"a.txt"}, /*staged=*/true));
  EXPECT_FALSE(r.exists("a.txt"));
  EXPECT_THAT(lists(r).staged, ElementsAre(fe("b.txt", FileStatus::Added, 1, 0)));
}

// Staging and restoring need a work tree; a bare repository reports "no workdir" for each.
TEST(Mutate, BareRepositoryRefusesWorkingTreeOperations) {
  TempRepo bare(TempRepo::Options{.bare = true});
  auto repo = open(bare);
  auto staged = repo.stage_file("a");
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().message, "no workdir");
  auto restored = repo.restore_file("a");
  ASSERT_FALSE(restored);
  EXPECT_EQ(restored.error().message, "no workdir");
}

}  // namespace
}  // namespace quor::git
