// Working-tree status against real repositories made with the git command.
#include <fcntl.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "git/index_file.h"
#include "git/libgit.h"
#include "git/sha1.h"
#include "git/status_engine.h"
#include "git_test_util.h"

namespace quor::git {
namespace {

using namespace std::string_literals;
using gitfix::TempRepo;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::open;
namespace fs = std::filesystem;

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
  // "a\nb\n" becomes "a\nB\nc\n": b is deleted, and B and c are added, so the counts are 2 added
  // and 1 deleted.
  r.write("mod.txt", "a\nB\nc\n");
  r.remove("gone.txt");
  r.git("rm", "-q", "staged_gone.txt");
  r.write("new.txt", "n1\nn2\n");
  r.git("add", "new.txt");
  // An untracked file in new nested folders is listed by its full path and counted like a new
  // file.
  r.write("untracked/deep/u.txt", "u\n");

  auto s = open(r).get_status();
  EXPECT_THAT(s.staged,
              ElementsAre(fe("new.txt", FileStatus::Added, 2, 0), fe("staged_gone.txt", FileStatus::Deleted, 0, 1)));
  EXPECT_THAT(s.unstaged,
              ElementsAre(fe("gone.txt", FileStatus::Deleted, 0, 3), fe("mod.txt", FileStatus::Modified, 2, 1),
                          fe("untracked/deep/u.txt", FileStatus::Untracked, 1, 0)));
}

TEST(Status, StagedRenameIsListedOnceUnderTheNewPathAsWholeFileAdded) {
  TempRepo r;
  r.write("old.txt", "1\n2\n3\n");
  r.commit_all("base");
  // git mv stages the removal of old.txt and the addition of new.txt. The status folds them into
  // one Renamed entry counted as the whole file added (3, 0).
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
  // With no HEAD, every index entry counts as Added. ahead_behind and head_oid have nothing to
  // report and stay nullopt.
  r.git("add", ".");
  r.write("c.txt", "c\n");

  auto repo = open(r);
  auto s = repo.get_status();
  EXPECT_THAT(s.staged, ElementsAre(fe("a.txt", FileStatus::Added, 2, 0), fe("sub/b.txt", FileStatus::Added, 1, 0)));
  EXPECT_THAT(s.unstaged, ElementsAre(fe("c.txt", FileStatus::Untracked, 1, 0)));
  EXPECT_EQ(repo.branch_name(), "main") << "the branch HEAD names, though it has no commit yet";
  EXPECT_TRUE(repo.head_unborn());
  EXPECT_FALSE(repo.head_detached());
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
  // A last line without a newline still counts, CRLF counts once per line, and any NUL byte makes
  // the file binary with 0 lines. The NUL after the first 9000-byte block shows the binary check
  // does not stop at the first read. The long-lines case shows a line split across reads is
  // counted once.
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
  // An empty commit gives HEAD, so every written file is untracked against it.
  r.commit_all("empty");
  for (const Case& c : cases) r.write(c.name, c.content);
  auto s = open(r).get_status();
  ASSERT_EQ(s.unstaged.size(), std::size(cases));
  for (const Case& c : cases) {
    auto it = std::find_if(s.unstaged.begin(), s.unstaged.end(), [&](const FileEntry& e) { return e.path == c.name; });
    ASSERT_NE(it, s.unstaged.end()) << c.name;
    EXPECT_EQ(*it, fe(c.name, FileStatus::Untracked, c.lines, 0)) << c.name;
  }
}

TEST(Status, UntrackedLinkToAFifoCountsZeroWithoutBlocking) {
  TempRepo r;
  r.commit_all("empty");
  // The FIFO lives under the temporary root, outside the working tree, and only the link to it is
  // inside. Opening a FIFO for reading waits for a writer, so counting through the link must not
  // hang.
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
  // The link's blob is its target text "other", which replaces the line "content": 1 line added
  // and 1 deleted, both unstaged and after staging.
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
  // c.txt conflicts. clean.txt carries a working-tree edit that side never touched, so the merge
  // leaves it alone.
  ASSERT_NE(r.run_git({"merge", "side"}).exit_code, 0);

  // The working file holds the conflict markers: against "ours" ("main\n") four lines were
  // added around it.
  auto s = open(r).get_status();
  // The failed merge stages nothing, so clean.txt's extra line shows only as unstaged (1, 0).
  EXPECT_THAT(s.staged, IsEmpty());
  EXPECT_THAT(s.unstaged,
              ElementsAre(fe("c.txt", FileStatus::Conflicted, 4, 0), fe("clean.txt", FileStatus::Modified, 1, 0)));
  EXPECT_EQ(status_letter(FileStatus::Conflicted), "UU");
  r.git("add", "c.txt");  // resolved
  s = open(r).get_status();
  // Once added, the file with its markers is a plain staged modification against HEAD, again 4
  // lines added.
  EXPECT_THAT(s.staged, ElementsAre(fe("c.txt", FileStatus::Modified, 4, 0)));
}

TEST(Status, PathsWithSpacesAndNonAsciiAreReportedVerbatim) {
  TempRepo r;
  // Spaces and multibyte UTF-8 names must come back exactly as written, not quoted or escaped.
  r.write("dir with space/naïve file.txt", "1\n");
  r.commit_all("base");
  r.write("dir with space/naïve file.txt", "1\n2\n");
  r.write("中文 目录/文件.md", "a\nb\n");
  auto s = open(r).get_status();
  EXPECT_THAT(s.unstaged, ElementsAre(fe("dir with space/naïve file.txt", FileStatus::Modified, 1, 0),
                                      fe("中文 目录/文件.md", FileStatus::Untracked, 2, 0)));
}

// A name is bytes: one that is not UTF-8 is listed as it is (drawing makes it safe), so that
// staging, unstaging and discarding it reach the real file.
TEST(Status, NamesThatAreNotUtf8AreListedWithTheirOwnBytesAndCanBeActedOn) {
  TempRepo r;
  r.write("tracked\xff.txt", "1\n");
  r.write("ok.txt", "1\n");
  r.commit_all("base");
  r.write("tracked\xff.txt", "1\n2\n");
  r.write("ok.txt", "1\n2\n");
  r.write("untracked\xfe.txt", "u\n");
  r.write("dir\xc3/inside.txt", "u\n");
  auto repo = open(r);
  auto s = repo.get_status();
  EXPECT_THAT(s.staged, IsEmpty());
  // Sorting is by bytes: "dir\xc3/..." comes before "ok.txt", and "tracked..." before
  // "untracked...".
  EXPECT_THAT(s.unstaged,
              ElementsAre(fe("dir\xc3/inside.txt", FileStatus::Untracked, 1, 0),
                          fe("ok.txt", FileStatus::Modified, 1, 0), fe("tracked\xff.txt", FileStatus::Modified, 1, 0),
                          fe("untracked\xfe.txt", FileStatus::Untracked, 1, 0)));

  ASSERT_TRUE(repo.stage_paths({"untracked\xfe.txt", "tracked\xff.txt"}));
  // -z makes git print names unquoted and NUL-separated, so the raw bytes can be compared exactly.
  EXPECT_EQ(r.git("diff", "--cached", "--name-only", "-z"), "tracked\xff.txt"s + '\0' + "untracked\xfe.txt" + '\0');
  ASSERT_TRUE(repo.unstage_paths({"untracked\xfe.txt"}));
  // After the unstage, untracked\xfe.txt is untracked again, so discarding deletes it. The
  // non-UTF-8 folder goes too, once it is left empty.
  ASSERT_TRUE(repo.discard_paths({"dir\xc3/inside.txt", "untracked\xfe.txt"}, /*staged=*/false));
  EXPECT_FALSE(r.exists("untracked\xfe.txt"));
  EXPECT_FALSE(r.exists("dir\xc3"));
  // Discarding the staged edit brings both the index and the file back to HEAD's "1\n".
  ASSERT_TRUE(repo.discard_paths({"tracked\xff.txt"}, /*staged=*/true));
  EXPECT_EQ(r.read("tracked\xff.txt"), "1\n");
}

TEST(Status, StagedRenameToANameThatIsNotUtf8IsListedWithItsOwnBytes) {
  TempRepo r;
  r.write("plain.txt", "1\n");
  r.commit_all("base");
  r.git("mv", "plain.txt", "bad\xff.txt");
  auto repo = open(r);
  auto s = repo.get_status();
  EXPECT_THAT(s.staged, ElementsAre(fe("bad\xff.txt", FileStatus::Renamed, 1, 0)));
  // Unstaging the new name drops it from the index. Only the deletion of plain.txt stays staged.
  ASSERT_TRUE(repo.unstage_paths({"bad\xff.txt"}));
  EXPECT_EQ(r.git("diff", "--cached", "--name-only"), "plain.txt\n") << "only the removal stays staged";
}

TEST(Status, ListsAreSortedBytewise) {
  TempRepo r;
  r.write("zold.txt", "1\n");
  r.commit_all("base");
  r.git("mv", "zold.txt", "0new.txt");  // the library orders this one by its old name
  r.write("m.txt", "1\n");
  r.git("add", "m.txt");
  // Byte order puts 'B' before '_' before lowercase letters, and '-' before '.' before '/'. The
  // name with bytes above ASCII sorts last, as the expected list shows.
  for (const char* p : {"Ã¤", "B", "a.txt", "a/b", "a-b", "_x"}) r.write(p, "1\n");
  auto s = open(r).get_status();
  std::vector<std::string> staged, unstaged;
  for (const auto& e : s.staged) staged.push_back(e.path);
  for (const auto& e : s.unstaged) unstaged.push_back(e.path);
  EXPECT_THAT(staged, ElementsAre("0new.txt", "m.txt"));
  // 0new.txt must still come first in the staged list even though the library orders it by its old
  // name, zold.txt.
  EXPECT_THAT(unstaged, ElementsAre("B", "_x", "a-b", "a.txt", "a/b", "Ã¤"));
}

TEST(Status, SeesIndexWritesMadeThroughAnotherHandle) {
  TempRepo r;
  r.write("a.txt", "1\n");
  r.commit_all("base");
  r.write("a.txt", "1\n2\n");
  auto worker = open(r);
  // The worker handle has now read the index once. It must notice later writes instead of
  // answering from what it loaded.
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
  // Pushing with -u sets main's upstream at the same commit, so ahead and behind are both 0.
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
  // Names that share prefixes (a, a.txt, d/a0, d/a/b, d/ab) make sure a diff limited to the
  // changed paths takes no counts from a neighbour. d/a is written as d/a0 because d/a must stay
  // free to become the folder of d/a/b.
  for (const char* p : {"a", "a.txt", "d/a", "d/a/b", "d/ab", "bin.dat", "typed", "gone", "old"}) {
    r.write(std::string(p) == "d/a" ? "d/a0" : p, std::string(p) + "\n1\n2\n3\n");
  }
  // The NUL makes bin.dat binary, so its change is expected with whatever counts the
  // whole-repository diff gives a binary.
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
  // Reference counts come from libgit2's unrestricted HEAD-tree-to-index and index-to-workdir
  // diffs with default options.
  git_object* tree = nullptr;
  ASSERT_EQ(git_revparse_single(&tree, repo.handle(), "HEAD^{tree}"), 0);
  ObjectPtr tree_owner(tree);
  git_diff *staged_raw = nullptr, *unstaged_raw = nullptr;
  ASSERT_EQ(git_diff_tree_to_index(&staged_raw, repo.handle(), reinterpret_cast<git_tree*>(tree), nullptr, nullptr), 0);
  ASSERT_EQ(git_diff_index_to_workdir(&unstaged_raw, repo.handle(), nullptr, nullptr), 0);
  DiffPtr staged_diff(staged_raw), unstaged_diff(unstaged_raw);
  LineCounts staged = collect_diff_line_counts(staged_diff.get());
  LineCounts unstaged = collect_diff_line_counts(unstaged_diff.get());

  // Untracked entries are skipped because the default index-to-workdir diff does not include them.
  // A path the reference diff gives no counts for must show (0, 0).
  auto expect_counts = [](const std::vector<FileEntry>& list, const LineCounts& counts) {
    for (const FileEntry& e : list) {
      if (e.status == FileStatus::Untracked) continue;
      auto it = counts.find(e.path);
      auto want = it == counts.end() ? std::pair<std::uint32_t, std::uint32_t>{0, 0} : it->second;
      EXPECT_EQ(std::make_pair(e.additions, e.deletions), want) << e.path;
    }
  };
  // The staged entries are a, d/ab and the rename to renamed, which is listed once.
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

// ---- the direct status against libgit2's and against git's own ----------------------------

// (side, path) pairs of `git status --porcelain -uall`: "S" staged, "U" unstaged.
std::set<std::pair<std::string, std::string>> git_says(TempRepo& r) {
  std::set<std::pair<std::string, std::string>> out;
  // With -z, each entry is "XY path" ending in NUL. A rename is followed by its source path as a
  // separate NUL-terminated field.
  const std::string text = r.git("status", "--porcelain", "-uall", "-z");
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\0', pos);
    const std::string entry = text.substr(pos, end - pos);
    pos = end + 1;
    // Three characters are dropped: the two status columns and the space.
    const std::string path = entry.substr(3);
    // For a rename, the source path that follows is skipped, so only the new name is recorded.
    if (entry[0] == 'R') pos = text.find('\0', pos) + 1;  // the source path follows
    if (entry[0] == '?') {
      out.insert({"U", path});
      continue;
    }
    if (entry[0] != ' ') out.insert({"S", path});
    if (entry[1] != ' ') out.insert({"U", path});
  }
  return out;
}

// Only the side and the path are kept, since git's porcelain output carries no line counts.
std::set<std::pair<std::string, std::string>> pairs(const StatusLists& l) {
  std::set<std::pair<std::string, std::string>> out;
  for (const auto& e : l.staged) out.insert({"S", e.path});
  for (const auto& e : l.unstaged) out.insert({"U", e.path});
  return out;
}

// Entries are compared in full, with status and counts, and so are the warnings.
void expect_same(const StatusLists& a, const StatusLists& b) {
  EXPECT_EQ(a.staged, b.staged);
  EXPECT_EQ(a.unstaged, b.unstaged);
  EXPECT_EQ(a.warnings, b.warnings);
}

// Every kind of change at once; the direct status must give exactly libgit2's lists (counts
// included) and the paths git itself lists.
TEST(DirectStatus, AgreesWithLibgit2AndWithGit) {
  TempRepo r;
  // The last pattern re-includes keep.o even though *.o ignores other .o files.
  r.write(".gitignore", "*.o\nbuild/\nign/\n!keep.o\n");
  for (const char* p : {"a.txt", "dir/b.txt", "dir/sub/c.txt", "exec.sh", "file_to_dir", "dir_to_file/x",
                        "dir_to_link/y", "touched.txt", "samesize.txt", "ign/tracked.txt", "a-b/z.txt", "a.b"}) {
    r.write(p, std::string(p) + "\n1\n2\n");
  }
  r.write("ren_src.txt", "a long enough line for rename detection to be sure\nand another\n");
  r.symlink("a.txt", "link");
  r.commit_all("base");
  // -f forces a file into the index even though its folder is ignored; its later edit must still
  // show.
  r.git("add", "-f", "ign/tracked.txt");
  r.git("commit", "-q", "-m", "ignored folder, tracked file");

  r.write("a.txt", "a.txt\n1\n2\n3\n");
  r.remove("dir/b.txt");
  ::chmod((r.path() / "exec.sh").c_str(), 0755);
  r.remove("link");
  r.symlink("exec.sh", "link");
  r.remove("file_to_dir");
  r.write("file_to_dir/inner.txt", "i\n");
  r.remove("dir_to_file");
  r.write("dir_to_file", "now a file\n");
  r.remove("dir_to_link");
  r.symlink("dir", "dir_to_link");
  r.write("touched.txt", "touched.txt\n1\n2\n");    // same contents, new times
  r.write("samesize.txt", "SAMESIZE.txt\n1\n2\n");  // same size, other contents
  r.write("ign/tracked.txt", "edited\n");           // tracked although its folder is ignored
  for (const char* p : {"u.txt", "x.o", "keep.o", "build/out.txt", "newdir/deep/n.txt", "ign/new.txt", "a-b/new.txt",
                        "dir/sub/new file.txt", "not\xfeutf8/n\xff.txt"}) {
    r.write(p, "new\n");
  }
  r.write("nested/inner.txt", "n\n");
  // This is a separate repository inside the working tree that is not registered as a submodule.
  ASSERT_EQ(r.run_git_in(r.path() / "nested", {"init", "-q"}).exit_code, 0);
  r.git("mv", "ren_src.txt", "ren_dst.txt");
  r.write("s.txt", "staged\n");
  r.git("add", "s.txt");
  r.write("dir/sub/c.txt", "staged c\n");
  r.git("add", "dir/sub/c.txt");
  r.write("dir/sub/c.txt", "staged c\nthen edited\n");

  auto repo = open(r);
  StatusCache direct_cache, libgit2_cache;
  // The outer result carries an error. The inner optional is empty when the direct reader declines
  // the index, which this assertion rules out.
  auto direct = detail::status_direct(repo.handle(), direct_cache);
  ASSERT_TRUE(direct) << direct.error().message;
  ASSERT_TRUE(*direct) << "the direct status reads this index";
  auto reference = detail::status_with_libgit2(repo.handle(), libgit2_cache);
  ASSERT_TRUE(reference) << reference.error().message;
  // Lists, counts and warnings must be identical, and the set of (side, path) pairs must match
  // git's porcelain output.
  expect_same(**direct, *reference);
  EXPECT_EQ(pairs(**direct), git_says(r));
  EXPECT_THAT((*direct)->staged, ::testing::Contains(fe("ren_dst.txt", FileStatus::Renamed, 2, 0)));
}

// The index file in each of git's formats gives the same status, and so does libgit2's way
// (taken on a case-insensitive setting); a split index, which libgit2 cannot read either, is an
// error rather than a clean-looking tree.
TEST(DirectStatus, IndexFormatsGiveTheSameLists) {
  TempRepo r;
  // 30 files spread over four folders, d0 to d3.
  for (int i = 0; i < 30; ++i) r.write("d" + std::to_string(i % 4) + "/f" + std::to_string(i), "x\n");
  r.commit_all("base");
  r.write("d1/f1", "x\ny\n");
  r.write("d2/new", "n\n");
  r.git("add", "d2/new");
  r.remove("d3/f3");
  const StatusLists expected = open(r).get_status();
  // The three changes are d1/f1 modified, d2/new added and d3/f3 deleted.
  ASSERT_EQ(expected.staged.size() + expected.unstaged.size(), 3u);
  // The settings add up over the loop: version 3, then version 4 with its compressed path names,
  // then a case-insensitive setting on top of version 4.
  for (const std::vector<std::string>& cmd : {std::vector<std::string>{"update-index", "--index-version", "3"},
                                              std::vector<std::string>{"update-index", "--index-version", "4"},
                                              std::vector<std::string>{"config", "core.ignorecase", "true"}}) {
    r.git_args(cmd);
    StatusCache cache;
    auto got = open(r).read_status(cache);
    ASSERT_TRUE(got) << got.error().message;
    expect_same(*got, expected);
  }
  // A split index keeps most entries in a shared file referenced from a "link" extension, and the
  // error names that extension.
  r.git("update-index", "--split-index");
  StatusCache cache;
  auto split = open(r).read_status(cache);
  ASSERT_FALSE(split);
  EXPECT_THAT(split.error().message, ::testing::HasSubstr("'link'"));
}

TEST(DirectStatus, ADamagedIndexIsAnError) {
  TempRepo r;
  r.write("a.txt", "1\n");
  r.commit_all("base");
  const fs::path index = r.path() / ".git/index";
  std::ifstream in(index, std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), {});
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  std::string flipped = good;
  // Changing any byte covered by the trailing checksum must be caught by the checksum check.
  flipped[40] ^= 1;  // inside the first entry's stat data
  std::string bad_signature = good;
  bad_signature[0] = 'X';
  // 30 bytes is less than the 12-byte header plus the 20-byte checksum, so the truncated and empty
  // cases fail the size check before any other check.
  const Case cases[] = {
      {"truncated", good.substr(0, 30), "index file corrupt: index file smaller than expected"},
      {"a flipped bit", flipped, "index file corrupt: bad index file sha1 signature"},
      {"bad signature", bad_signature, "index file corrupt: bad signature 0x58495243"},
      {"empty", "", "index file corrupt: index file smaller than expected"},
  };
  for (const Case& c : cases) {
    // Each case overwrites the index file and reads it with a fresh cache.
    std::ofstream(index, std::ios::binary | std::ios::trunc) << c.bytes;
    StatusCache cache;
    auto got = open(r).read_status(cache);
    ASSERT_FALSE(got) << c.what;
    EXPECT_EQ(got.error().message, c.message) << c.what;
    // The snapshot built on the same read must fail too, rather than report a clean tree.
    auto snap = read_status_snapshot(open(r), cache);
    EXPECT_FALSE(snap) << c.what;
  }
}

TEST(DirectStatus, IndexParserChecksEveryEntryAgainstTheFileBounds) {
  // A header that promises more entries than the file holds, with a valid checksum.
  std::string data = "DIRC";
  // The version is 2 and the entry count is near the largest signed 32-bit value, all on 12 header
  // bytes.
  data += std::string("\0\0\0\2", 4);
  data += std::string("\x7f\xff\xff\xff", 4);
  // The checksum over those 12 bytes is appended and is correct, so parsing gets past the checksum
  // and must stop at the entry-count check.
  auto digest = sha1(data.data(), data.size());
  data.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  auto parsed = IndexFile::parse(data);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().message, "index file corrupt: entry count beyond the file size");
}

TEST(DirectStatus, Sha1MatchesTheKnownVectors) {
  // Each byte becomes two lowercase hex digits. The buffer holds 3 chars to leave room for
  // snprintf's terminating NUL.
  auto hex = [](const Sha1Digest& d) {
    std::string s;
    char b[3];
    for (auto c : d) {
      std::snprintf(b, sizeof b, "%02x", c);
      s += b;
    }
    return s;
  };
  const std::string million(1000000, 'a');
  // At 56 bytes this input leaves no room for padding and length in one 64-byte block, so a second
  // block is needed. The million 'a's cover many blocks.
  const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(hex(sha1("", 0)), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(hex(sha1("abc", 3)), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hex(sha1(two_blocks.data(), two_blocks.size())), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(hex(sha1(million.data(), million.size())), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

// Changed in the instant the index was written, with the same size: only the contents tell,
// and git's "racily clean" rule says to look at them.
TEST(DirectStatus, RacilyCleanEntriesAreComparedByContents) {
  TempRepo r;
  r.write("a.txt", "aaaa\n");
  r.commit_all("base");
  // With ctime ignored, the cached stat data cannot show the change. The same size (5 bytes) and
  // the restored mtime match it too.
  r.git("config", "core.trustctime", "false");
  struct stat before {};
  ASSERT_EQ(::stat((r.path() / "a.txt").c_str(), &before), 0);
  r.write("a.txt", "bbbb\n");
  // The file and the index get the same old mtime. A file not older than the index is racily
  // clean, so its contents must be read; they give 1 line added and 1 deleted.
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, (r.path() / "a.txt").c_str(), times, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, (r.path() / ".git/index").c_str(), times, 0), 0);
  StatusCache cache;
  auto got = open(r).read_status(cache);
  ASSERT_TRUE(got);
  EXPECT_THAT(got->unstaged, ElementsAre(fe("a.txt", FileStatus::Modified, 1, 1)));
}

// A kept cache must never answer with an older version of a file: each edit (even one that
// keeps the size) gives what a fresh computation gives.
TEST(DirectStatus, AKeptCacheFollowsEveryEdit) {
  TempRepo r;
  r.write("a.txt", "1\n2\n3\n");
  r.write("b.txt", "b\n");
  r.commit_all("base");
  auto repo = open(r);
  StatusCache kept;
  // Each edit is one that stale cached data could hide: a same-size rewrite, a staging, growth of
  // an untracked file, a return to HEAD's bytes, a commit, and a touch that changes only times.
  const std::vector<std::function<void()>> edits = {
      [&] { r.write("a.txt", "1\n2\n3\n4\n"); },
      [&] { r.write("a.txt", "X\n2\n3\n4\n"); },  // same size
      [&] { r.git("add", "a.txt"); },
      [&] { r.write("u.txt", "u\n"); },
      [&] { r.write("u.txt", "u\nv\n"); },
      [&] { r.write("a.txt", "1\n2\n3\n"); },  // back to HEAD's contents
      [&] { r.git("commit", "-q", "-m", "x"); },
      [&] { r.write("b.txt", "b\n"); },  // touched only
  };
  for (std::size_t i = 0; i < edits.size(); ++i) {
    edits[i]();
    // The kept cache lives across edits and must equal a fresh cache on a new handle after each
    // one.
    auto cached = repo.read_status(kept);
    StatusCache fresh;
    auto expected = open(r).read_status(fresh);
    ASSERT_TRUE(cached && expected);
    SCOPED_TRACE("edit " + std::to_string(i));
    expect_same(*cached, *expected);
  }
}

// Files above the counting limit are never read for counts: they show none, like binaries.
TEST(DirectStatus, FilesAboveTheLimitGetNoCounts) {
  TempRepo r;
  // 10 bytes over the limit, for both a tracked file and an untracked one.
  const std::string big(kMaxCountedBytes + 10, 'x');
  r.write("big.txt", big + "\n");
  r.commit_all("base");
  r.write("big.txt", big + "\nmore\n");
  r.write("new_big.txt", big);
  StatusCache cache;
  auto repo = open(r);
  auto got = repo.read_status(cache);
  ASSERT_TRUE(got);
  EXPECT_THAT(got->unstaged,
              ElementsAre(fe("big.txt", FileStatus::Modified, 0, 0), fe("new_big.txt", FileStatus::Untracked, 0, 0)));
  // Their diffs are shown all the same: the diff's own limit is kMaxDiffBytes.
  static_assert(kMaxCountedBytes + 10 < kMaxDiffBytes);
  for (const char* path : {"big.txt", "new_big.txt"}) {
    // read_diff still returns a diff for each path, not flagged too large, with a single hunk.
    auto d = repo.read_diff(path, false, 3);
    ASSERT_TRUE(d && *d) << path;
    EXPECT_FALSE((*d)->too_large) << path;
    ASSERT_EQ((*d)->hunks.size(), 1u) << path;
  }
}

// Submodules are compared by their checked-out commit (libgit2's own look-ups are avoided).
TEST(DirectStatus, ASubmoduleShowsWhenItsCommitMoves) {
  TempRepo lib;
  lib.write("l.txt", "1\n");
  lib.commit_all("lib");
  TempRepo r;
  r.write("a.txt", "1\n");
  r.commit_all("base");
  // Allowing the file protocol lets git clone the local lib repository as a submodule.
  r.git("-c", "protocol.file.allow=always", "submodule", "add", "-q", lib.path().string(), "lib");
  r.git("commit", "-q", "-m", "add lib");
  auto clean = open(r).get_status();
  EXPECT_THAT(clean.staged, IsEmpty());
  EXPECT_THAT(clean.unstaged, IsEmpty());

  // A commit made inside the submodule moves its checked-out commit away from the one recorded in
  // the outer index.
  ASSERT_EQ(r.run_git_in(r.path() / "lib", {"commit", "-q", "--allow-empty", "-m", "moved"}).exit_code, 0);
  auto moved = open(r).get_status();
  // The 1, 1 counts match the recorded commit line replaced by the new one.
  EXPECT_THAT(moved.unstaged, ElementsAre(sub("lib", FileStatus::Modified, "c", 1, 1)));
  r.git("add", "lib");
  StatusCache a, b;
  auto repo = open(r);
  auto direct = detail::status_direct(repo.handle(), a);
  auto reference = detail::status_with_libgit2(repo.handle(), b);
  ASSERT_TRUE(direct && *direct && reference);
  EXPECT_THAT((*direct)->staged, ElementsAre(sub("lib", FileStatus::Modified, "c", 1, 1)));
  EXPECT_THAT((*direct)->unstaged, IsEmpty());
  // After `git add lib` the moved commit is staged, and both ways must agree on it.
  expect_same(**direct, *reference);
}

// A submodule is listed as git lists it: one entry for its folder, with what changed in it
// (new commits, modified or untracked content), in both lists. Followed step by step with a
// kept cache, which must agree with a fresh one, with libgit2's way and with git's paths.
TEST(DirectStatus, ASubmoduleIsListedWithWhatChangedInIt) {
  TempRepo lib;
  lib.write("l.txt", "1\n");
  lib.commit_all("lib");
  TempRepo r;
  r.write("a.txt", "1\n");
  r.commit_all("base");
  r.git("-c", "protocol.file.allow=always", "submodule", "add", "-q", lib.path().string(), "lib");
  r.git("commit", "-q", "-m", "add lib");
  // Runs git inside the submodule's folder and fails the test on a nonzero exit.
  auto in_lib = [&](std::vector<std::string> args) {
    ASSERT_EQ(r.run_git_in(r.path() / "lib", args).exit_code, 0) << args[0];
  };
  using M = FileStatus;
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<FileEntry> staged, unstaged;
  };
  // The steps run in order on one repository. Each expected list is cumulative: "mu" appears only
  // while both a tracked edit and an untracked file are present inside.
  const Step steps[] = {
      {"clean", [] {}, {}, {}},
      {"a tracked file edited inside", [&] { r.write("lib/l.txt", "1\n2\n"); }, {}, {sub("lib", M::Modified, "m")}},
      {"and an untracked one", [&] { r.write("lib/new.txt", "n\n"); }, {}, {sub("lib", M::Modified, "mu")}},
      {"the edit undone",
       [&] {
         in_lib({"checkout", "-q", "l.txt"});
       },
       {},
       {sub("lib", M::Modified, "u")}},
      {"staged inside",
       [&] {
         in_lib({"add", "new.txt"});
       },
       {},
       {sub("lib", M::Modified, "m")}},
      {"committed inside",
       [&] {
         in_lib({"commit", "-q", "-m", "more"});
       },
       {},
       {sub("lib", M::Modified, "c", 1, 1)}},
      {"the new commit staged", [&] { r.git("add", "lib"); }, {sub("lib", M::Modified, "c", 1, 1)}, {}},
      {"and edited again inside",
       [&] { r.write("lib/l.txt", "x\n"); },
       {sub("lib", M::Modified, "c", 1, 1)},
       {sub("lib", M::Modified, "m")}},
      {"its folder gone",
       [&] { fs::remove_all(r.path() / "lib"); },
       {sub("lib", M::Modified, "c", 1, 1)},
       {sub("lib", M::Deleted, "", 0, 1)}},
  };
  auto repo = open(r);
  StatusCache kept;
  // Each step is checked with a kept cache against a fresh direct status, libgit2's status and
  // git's porcelain paths.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    auto got = repo.read_status(kept);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->staged, step.staged);
    EXPECT_EQ(got->unstaged, step.unstaged);
    StatusCache fresh, other;
    auto direct = detail::status_direct(repo.handle(), fresh);
    auto reference = detail::status_with_libgit2(repo.handle(), other);
    ASSERT_TRUE(direct && *direct && reference);
    expect_same(**direct, *got);
    expect_same(*reference, *got);
    EXPECT_EQ(pairs(*got), git_says(r));
  }
}

// Its own status is taken only where its working tree is its folder: one whose configuration
// sends it elsewhere (here back to the outer repository) is compared by its commit alone.
TEST(DirectStatus, ASubmoduleWorkingElsewhereIsComparedByItsCommitOnly) {
  TempRepo lib;
  lib.write("l.txt", "1\n");
  lib.commit_all("lib");
  TempRepo r;
  r.git("-c", "protocol.file.allow=always", "submodule", "add", "-q", lib.path().string(), "lib");
  r.git("commit", "-q", "-m", "add lib");
  r.write("lib/l.txt", "edited\n");
  EXPECT_THAT(open(r).get_status().unstaged, ElementsAre(sub("lib", FileStatus::Modified, "m")));
  // Setting core.worktree inside lib to the outer repository's folder means lib's own status is no
  // longer taken, so the edit to lib/l.txt disappears from the list.
  ASSERT_EQ(r.run_git_in(r.path() / "lib", {"config", "core.worktree", r.path().string()}).exit_code, 0);
  EXPECT_THAT(open(r).get_status().unstaged, IsEmpty());
}

}  // namespace
}  // namespace quor::git
