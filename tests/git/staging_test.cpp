// Batch stage, unstage, restore and discard against real repositories: git's own status is
// the judge of what the index holds, and nothing outside the working tree may change.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "git/libgit.h"
#include "git/status_engine.h"
#include "git_test_util.h"

namespace quor::git {
namespace {

namespace fs = std::filesystem;
using gitfix::TempRepo;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::open;

// Reads the whole file as raw bytes, so snapshots of the index or of outside files taken before
// and after an operation compare exactly, byte for byte.
std::string staging_slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Staging, ThousandFilesStagedUnstagedAndDiscardedInOneBatchEach) {
  TempRepo r;
  std::vector<std::string> modified, untracked;
  for (int i = 0; i < 500; ++i) {
    // i % 7 spreads the 500 tracked files over seven folders; for example, i = 8 gives
    // dir1/m8.txt. Each batch therefore touches many files in each folder.
    modified.push_back("dir" + std::to_string(i % 7) + "/m" + std::to_string(i) + ".txt");
    r.write(modified.back(), "base\n");
  }
  r.commit_all("base");
  // Every committed file gets the same edit, so all 500 show as modified in the working tree.
  for (const auto& p : modified) r.write(p, "base\nedited\n");
  for (int i = 0; i < 500; ++i) {
    // i % 5 spreads 500 files that never existed at HEAD over five new folders; for example, i = 7
    // gives new2/u7.txt.
    untracked.push_back("new" + std::to_string(i % 5) + "/u" + std::to_string(i) + ".txt");
    r.write(untracked.back(), "u\n");
  }
  std::vector<std::string> all = modified;
  all.insert(all.end(), untracked.begin(), untracked.end());

  auto repo = open(r);
  // A single call stages all 1000 paths, with modified and untracked paths mixed in one batch.
  ASSERT_TRUE(repo.stage_paths(all));
  auto porcelain = r.git("status", "--porcelain", "-uall");
  EXPECT_EQ(std::count(porcelain.begin(), porcelain.end(), '\n'), 1000);
  EXPECT_EQ(porcelain.find("?? "), std::string::npos);
  EXPECT_EQ(porcelain.find(" M "), std::string::npos);

  ASSERT_TRUE(repo.unstage_paths(all));
  // An empty cached diff means that unstaging brought every entry back to HEAD's state, including
  // the new files, which leave the index again.
  EXPECT_EQ(r.git("diff", "--cached", "--name-only"), "");

  // With staged=false, edits go back to the index contents and untracked files are deleted. The
  // empty status afterwards proves both.
  ASSERT_TRUE(repo.discard_paths(all, /*staged=*/false));
  EXPECT_EQ(r.git("status", "--porcelain", "-uall"), "");
  EXPECT_EQ(r.read(modified[0]), "base\n");
}

TEST(Staging, DiscardingAStagedEntryReturnsItToHead) {
  TempRepo r;
  r.write("mod.txt", "a\n");
  r.commit_all("base");
  // mod.txt now differs between HEAD, the index and the working tree, and new.txt exists only in
  // the index and the working tree.
  r.write("mod.txt", "staged\n");
  r.write("new.txt", "n\n");
  r.git("add", ".");
  r.write("mod.txt", "edited again\n");
  auto repo = open(r);
  // With staged=true, both the index entry and the working copy go back to HEAD.
  ASSERT_TRUE(repo.discard_paths({"mod.txt", "new.txt"}, /*staged=*/true));
  EXPECT_EQ(r.read("mod.txt"), "a\n");
  EXPECT_FALSE(r.exists("new.txt")) << "a staged new file leaves the working tree";
  EXPECT_EQ(r.git("status", "--porcelain", "-uall"), "");
}

// Deleting a folder's last files takes the folders left empty with them; a folder that still
// holds anything (a tracked file, an ignored one, a file not discarded) stays.
TEST(Staging, DiscardingTheLastFilesOfAFolderRemovesTheFoldersLeftEmpty) {
  TempRepo r;
  r.write(".gitignore", "*.o\n");
  r.write("tracked/t.txt", "t\n");
  r.commit_all("base");
  // Each folder tests one case. new/ holds only files that get discarded, nested three levels
  // deep. tracked/ keeps a committed file. with_ignored/ keeps x.o, which *.o ignores. partly/
  // keeps a file left out of the batch. staged_new/ holds a file that is only in the index.
  for (const char* p : {"new/deep/er/a.txt", "new/b.txt", "tracked/u.txt", "with_ignored/a.txt", "with_ignored/x.o",
                        "partly/a.txt", "partly/keep.txt", "staged_new/s.txt"}) {
    r.write(p, "x\n");
  }
  r.git("add", "staged_new/s.txt");

  auto repo = open(r);
  ASSERT_TRUE(
      repo.discard_paths({"new/deep/er/a.txt", "new/b.txt", "tracked/u.txt", "with_ignored/a.txt", "partly/a.txt"},
                         /*staged=*/false));
  // The staged-only file goes through the staged=true path, which must clean up its folder too.
  ASSERT_TRUE(repo.discard_paths({"staged_new/s.txt"}, /*staged=*/true));

  // All of new/, including new/deep/er, must go, because every folder under it was left empty.
  for (const char* gone : {"new", "staged_new"}) EXPECT_FALSE(fs::exists(r.path() / gone)) << gone;
  for (const char* kept : {"tracked/t.txt", "with_ignored/x.o", "partly/keep.txt"}) {
    EXPECT_TRUE(fs::exists(r.path() / kept)) << kept;
  }
  // keep.txt is the only change left, so the four other discarded files really are gone.
  EXPECT_EQ(r.git("status", "--porcelain", "-uall"), "?? partly/keep.txt\n");
}

// A tracked folder replaced by a link to a folder elsewhere: nothing may be read from, written
// to or deleted in the link's target.
class BeyondALink : public ::testing::Test {
 protected:
  // The index still records sub/x.txt and sub/new.txt while sub becomes a link to a folder holding
  // files of the same names. Any read, write or delete made through the link would therefore show
  // up in outside.
  void SetUp() override {
    r.write("sub/x.txt", "tracked\n");
    r.commit_all("base");
    r.write("sub/new.txt", "staged new\n");
    r.git("add", "sub/new.txt");
    // outside sits next to the working tree under the temporary root, not inside it.
    outside = r.root() / "outside";
    fs::create_directories(outside);
    for (const char* name : {"x.txt", "new.txt"}) { std::ofstream(outside / name) << "outside " << name << "\n"; }
    r.remove("sub");
    r.symlink(outside.string(), "sub");
    // The index is captured after setup is finished, so a test can prove an operation left it
    // byte-identical.
    index_before = staging_slurp(r.path() / ".git/index");
  }

  void expect_outside_untouched() {
    EXPECT_EQ(staging_slurp(outside / "x.txt"), "outside x.txt\n");
    EXPECT_EQ(staging_slurp(outside / "new.txt"), "outside new.txt\n");
  }

  TempRepo r;
  fs::path outside;
  std::string index_before;
};

TEST_F(BeyondALink, StagingIsRefusedAsGitRefusesIt) {
  auto repo = open(r);
  // Two batches: a lone path under the link, and one where that path comes first with an ordinary
  // path after it. Both must fail as a whole, and the message names batch[0].
  for (std::vector<std::string> batch :
       {std::vector<std::string>{"sub/x.txt"}, std::vector<std::string>{"sub/new.txt", "other"}}) {
    auto staged = repo.stage_paths(batch);
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().message, "'" + batch[0] + "' is beyond a symbolic link");
  }
  EXPECT_EQ(staging_slurp(r.path() / ".git/index"), index_before) << "nothing staged";
  expect_outside_untouched();
}

TEST_F(BeyondALink, RestoreReplacesTheLinkByARealFolder) {
  // Restoring must replace the link with a real directory and write the tracked contents there,
  // not through the link.
  ASSERT_TRUE(open(r).restore_paths({"sub/x.txt"}));
  EXPECT_FALSE(fs::is_symlink(r.path() / "sub"));
  EXPECT_EQ(r.read("sub/x.txt"), "tracked\n");
  expect_outside_untouched();
}

TEST_F(BeyondALink, DiscardingAStagedNewFileDeletesNothingOutside) {
  auto repo = open(r);
  // The file that would be removed from the working tree lives in outside through the link, so
  // only the index entry may go.
  ASSERT_TRUE(repo.discard_paths({"sub/new.txt"}, /*staged=*/true));
  EXPECT_EQ(r.git("ls-files", "sub/new.txt"), "") << "unstaged";
  expect_outside_untouched();
}

TEST(Staging, RestoreReplacesALinkWhereTheIndexHasAFile) {
  TempRepo r;
  r.write("f.txt", "ours\n");
  r.commit_all("base");
  const fs::path target = r.root() / "target.txt";
  std::ofstream(target) << "precious\n";
  r.remove("f.txt");
  // f.txt becomes a link to a file outside the working tree, while the index still holds a regular
  // file.
  r.symlink(target.string(), "f.txt");
  ASSERT_TRUE(open(r).restore_paths({"f.txt"}));
  EXPECT_FALSE(fs::is_symlink(r.path() / "f.txt"));
  EXPECT_EQ(r.read("f.txt"), "ours\n");
  // The link's target keeps its contents, which shows the restore replaced the link instead of
  // writing through it.
  EXPECT_EQ(staging_slurp(target), "precious\n");
}

TEST(Staging, RefusedPathsChangeNothing) {
  TempRepo r;
  r.write("a.txt", "1\n");
  r.commit_all("base");
  r.write("a.txt", "2\n");
  r.write("../escape.txt", "outside\n");
  const std::string before = staging_slurp(r.path() / ".git/index");
  auto repo = open(r);
  // The cases are a parent escape, an absolute path, a path inside .git, one that normalizes above
  // the root, and an empty path. Each is paired after the valid a.txt, so a batch must be rejected
  // whole.
  for (const std::string bad : {"../escape.txt", "/etc/passwd", ".git/config", "a/../../x", ""}) {
    // Every operation is tried with every bad path through a pointer to member, 15 calls in all.
    for (auto op : {&GitRepo::stage_paths, &GitRepo::unstage_paths, &GitRepo::restore_paths}) {
      auto result = (repo.*op)({"a.txt", bad});
      ASSERT_FALSE(result) << bad;
      EXPECT_THAT(result.error().message, HasSubstr("invalid path")) << bad;
    }
  }
  // The index and a.txt are unchanged even though a.txt was valid in every batch, and escape.txt
  // outside still exists.
  EXPECT_EQ(staging_slurp(r.path() / ".git/index"), before);
  EXPECT_EQ(r.read("a.txt"), "2\n");
  EXPECT_TRUE(fs::exists(r.root() / "escape.txt"));
}

TEST(Staging, ALockedIndexIsAnErrorNotASilentNoOp) {
  TempRepo r;
  r.write("a.txt", "1\n");
  r.commit_all("base");
  r.write("a.txt", "2\n");
  r.git("add", "a.txt");
  // a.txt now has a staged change and a further unstaged one, giving the MM state checked at the
  // end.
  r.write("a.txt", "3\n");
  // An empty index.lock is enough to make any writer of the index fail to take the lock.
  r.write(".git/index.lock", "");
  auto repo = open(r);
  for (auto op : {&GitRepo::stage_paths, &GitRepo::unstage_paths}) {
    auto result = (repo.*op)({"a.txt"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message,
              "Unable to create '" + (r.path() / ".git/index.lock").string() + "': File exists.");
  }
  r.remove(".git/index.lock");
  // MM again shows that the failed calls neither staged nor unstaged anything.
  EXPECT_EQ(r.git("status", "--porcelain"), "MM a.txt\n") << "nothing changed meanwhile";
}

TEST(Staging, AConflictedPathIsNotRestoredButCanBeStagedOrUnstaged) {
  TempRepo r;
  r.write("c.txt", "base\n");
  r.commit_all("base");
  r.git("checkout", "-q", "-b", "side");
  r.write("c.txt", "side\n");
  r.commit_all("side");
  r.git("checkout", "-q", "main");
  r.write("c.txt", "main\n");
  r.commit_all("main");
  // Both branches changed the only line of c.txt, so the merge stops with a conflict and a nonzero
  // exit code.
  ASSERT_NE(r.run_git({"merge", "side"}).exit_code, 0);
  auto repo = open(r);
  auto restored = repo.restore_paths({"c.txt"});
  ASSERT_FALSE(restored);
  EXPECT_EQ(restored.error().message, "path 'c.txt' is unmerged");
  // Staging the conflicted file resolves it: the unmerged stages leave the index and c.txt shows
  // as a staged change against HEAD.
  ASSERT_TRUE(repo.stage_paths({"c.txt"}));
  EXPECT_EQ(r.git("ls-files", "--unmerged"), "");
  EXPECT_THAT(r.git("diff", "--cached", "--name-only"), "c.txt\n");
}

// Runs `body` in a child process that became "nobody" (the tests run as root here, and root
// reads everything). The repository is opened to others first. Returns what `body` returned.
bool as_nobody(const TempRepo& r, const std::function<bool()>& body) {
  // A caller that is not root already lacks root's access to everything, so body runs in this
  // process.
  if (::geteuid() != 0) return body();
  std::error_code ec;
  // The temporary root, the working tree and every entry under .git are opened to all users, so
  // the unprivileged child can read the repository and write its index. The error_code overloads
  // keep a failing iteration from throwing.
  for (const fs::path& p : {r.root(), r.path()}) ::chmod(p.c_str(), 0777);
  for (auto it = fs::recursive_directory_iterator(r.path() / ".git", ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    ::chmod(it->path().c_str(), it->is_directory(ec) ? 0777 : 0666);
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group is dropped before the user, because once the process is no longer root it may not
    // change its group. Exit code 2 marks that failure.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    // The repository belongs to root: libgit2 would refuse it as another user's.
    git_libgit2_opts(GIT_OPT_SET_OWNER_VALIDATION, 0);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal is not WIFEXITED and counts as false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file the user cannot see is neither deleted by the status nor staged as a deletion.
TEST(Staging, AnUnreadablePathIsAnErrorNeverADeletion) {
  TempRepo r;
  r.write("locked/secret.txt", "s\n");
  r.write("open.txt", "o\n");
  r.commit_all("base");
  r.write("open.txt", "o\n2\n");
  ::chmod((r.path() / "open.txt").c_str(), 0666);
  ::chmod((r.path() / "locked").c_str(), 0);
  const std::string before = staging_slurp(r.path() / ".git/index");

  const bool ok = as_nobody(r, [&] {
    auto repo = open_repo(r.path());
    if (!repo) return false;
    // Both ways of computing the status: neither may report the hidden file as deleted.
    StatusCache cache, other;
    // The direct status and libgit2's status are both taken, each with its own cache.
    auto lists = repo->read_status(cache);
    auto reference = detail::status_with_libgit2(repo->handle(), other);
    for (const auto* l : {&lists, &reference}) {
      // Each must list exactly open.txt as unstaged, never locked/secret.txt as deleted.
      if (!*l || (*l)->unstaged.size() != 1 || (*l)->unstaged[0].path != "open.txt") return false;
    }
    // The two ways word their warnings differently: the direct one reports the folder it could not
    // open, while libgit2 reports the file it could not stat.
    if (lists->warnings != std::vector<std::string>{"could not open directory 'locked/': Permission denied"} ||
        reference->warnings != std::vector<std::string>{"could not stat 'locked/secret.txt': Permission denied"}) {
      return false;
    }
    // The unreadable path makes the whole batch fail, so open.txt is not staged either, as the
    // index comparison below confirms.
    auto staged = repo->stage_paths({"open.txt", "locked/secret.txt"});
    return !staged && staged.error().message == "unable to stat 'locked/secret.txt': Permission denied";
  });
  ::chmod((r.path() / "locked").c_str(), 0755);
  EXPECT_TRUE(ok);
  EXPECT_EQ(staging_slurp(r.path() / ".git/index"), before);
  EXPECT_EQ(r.git("status", "--porcelain"), " M open.txt\n");
}

}  // namespace
}  // namespace quor::git
