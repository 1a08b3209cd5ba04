// Commit and range detail: changed files, messages, file diffs, and what happens when the
// parent a diff needs is not there.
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
using testing::open;

// root -> c2 -> c3 ---- merge (of side, which branched at c2) -> docs
struct Detail : ::testing::Test {
  // Builds the history in the diagram. b.txt is deleted in c2, side adds s.txt, and the last
  // commit turns the file "docs" into a folder.
  void SetUp() override {
    r.write("a.txt", "1\n");
    r.write("b.txt", "b\n");
    r.write("docs", "a file for now\n");
    root = r.commit_all("root");
    r.write("a.txt", "1\n2\n");
    r.remove("b.txt");
    r.write("c.txt", "c\n");
    // A message with a body, so the summary ("second") and the full message can be told apart.
    c2 = r.commit_all("second\n\nwith a body\nof two lines\n");
    r.git("checkout", "-q", "-b", "side");
    r.write("s.txt", "s\n");
    side = r.commit_all("side");
    r.git("checkout", "-q", "main");
    r.write("a.txt", "1\n2\n3\n");
    c3 = r.commit_all("third");
    // --no-ff makes sure a two-parent merge commit is made, with c3 as first parent and side as
    // second.
    r.git("merge", "-q", "--no-ff", "-m", "merge side", "side");
    merge = r.rev_parse("HEAD");
    r.remove("docs");
    r.write("docs/a.md", "now a folder\n");
    docs = r.commit_all("docs becomes a folder");
  }
  TempRepo r;
  std::string root, c2, side, c3, merge, docs;
};

// Returns an empty list when the lookup fails or finds no commit. The error text is streamed only
// when the expectation fails.
std::vector<FileEntry> files_of(const GitRepo& repo, const std::string& id) {
  auto d = repo.get_commit(id);
  EXPECT_TRUE(d) << d.error().message;
  if (!d || !*d) return {};
  return (*d)->files;
}

TEST_F(Detail, FilesAgainstTheFirstParent) {
  auto repo = open(r);
  // The root commit has no parent, so every file it holds shows as Added against the empty tree.
  EXPECT_THAT(files_of(repo, root), ElementsAre(fe("a.txt", FileStatus::Added), fe("b.txt", FileStatus::Added),
                                                fe("docs", FileStatus::Added)));
  EXPECT_THAT(files_of(repo, c2), ElementsAre(fe("a.txt", FileStatus::Modified), fe("b.txt", FileStatus::Deleted),
                                              fe("c.txt", FileStatus::Added)));
  // The merge is compared with its first parent c3, so only side's s.txt shows.
  EXPECT_THAT(files_of(repo, merge), ElementsAre(fe("s.txt", FileStatus::Added)));
  // A file replaced by a folder of the same name: both entries.
  EXPECT_THAT(files_of(repo, docs), ElementsAre(fe("docs", FileStatus::Deleted), fe("docs/a.md", FileStatus::Added)));
}

TEST_F(Detail, HeaderAndMessage) {
  auto d = open(r).get_commit(c2.substr(0, 10));  // an unambiguous prefix works too
  ASSERT_TRUE(d && *d);
  EXPECT_EQ((*d)->info.id, c2);
  EXPECT_EQ((*d)->info.parents, std::vector<std::string>{root});
  EXPECT_EQ((*d)->info.summary, "second");
  EXPECT_EQ((*d)->message, "second\n\nwith a body\nof two lines\n");
  auto m = open(r).get_commit(merge);
  ASSERT_TRUE(m && *m);
  EXPECT_EQ((*m)->info.parents, (std::vector<std::string>{c3, side}));
}

TEST_F(Detail, UnknownIdsAreNoCommit) {
  auto repo = open(r);
  const std::string tree = r.rev_parse("HEAD^{tree}");
  // Each unknown id, including a two-character prefix of a real commit and a tree id, gives a
  // successful result holding no commit, not an error.
  for (const std::string& bad :
       {std::string(40, '0'), std::string("zz"), std::string(), std::string(41, 'a'), c2.substr(0, 2), tree}) {
    auto d = repo.get_commit(bad);
    ASSERT_TRUE(d) << bad << ": " << d.error().message;
    EXPECT_EQ(*d, std::nullopt) << bad;
    auto f = repo.read_commit_file_diff(bad, "a.txt", 3);
    ASSERT_TRUE(f) << bad;
    EXPECT_EQ(*f, std::nullopt) << bad;
  }
  // A range with an unknown end is an error whose message names that id.
  auto range = repo.get_range_files(c2, std::string(40, '0'));
  ASSERT_FALSE(range);
  EXPECT_THAT(range.error().message, HasSubstr(std::string(40, '0')));
}

TEST_F(Detail, RangeFilesFromTheOldestsParentToTheNewest) {
  auto repo = open(r);
  // The range c2..merge is compared with c2's parent, root. b.txt shows as Deleted and s.txt
  // arrives through the merge.
  auto span = repo.get_range_files(c2, merge);  // base: root
  ASSERT_TRUE(span) << span.error().message;
  EXPECT_THAT(*span, ElementsAre(fe("a.txt", FileStatus::Modified), fe("b.txt", FileStatus::Deleted),
                                 fe("c.txt", FileStatus::Added), fe("s.txt", FileStatus::Added)));
  // root has no parent, so the base is the empty tree. b.txt, added in root and deleted in c2,
  // does not appear at all.
  auto from_root = repo.get_range_files(root, c2);  // the oldest has no parent: empty tree
  ASSERT_TRUE(from_root);
  EXPECT_THAT(*from_root, ElementsAre(fe("a.txt", FileStatus::Added), fe("c.txt", FileStatus::Added),
                                      fe("docs", FileStatus::Added)));

  auto diff = repo.read_range_file_diff(c2, merge, "a.txt", 3);
  ASSERT_TRUE(diff && *diff);
  EXPECT_THAT((*diff)->hunks[0].lines, ElementsAre(ctx("1", 1, 1), add("2", 2), add("3", 3)));
  // The base is c3's parent c2. c.txt is the same in c2 and in merge, so there is no diff.
  auto untouched = repo.read_range_file_diff(c3, merge, "c.txt", 3);
  ASSERT_TRUE(untouched);
  EXPECT_EQ(*untouched, std::nullopt);
}

TEST_F(Detail, AMissingParentIsAnErrorNotEveryFileAdded) {
  // Loose objects are stored as objects/<first two hex characters>/<rest>. The exists check makes
  // sure c3 is stored loose here before it is removed.
  fs::path object = r.path() / ".git" / "objects" / c3.substr(0, 2) / c3.substr(2);
  ASSERT_TRUE(fs::exists(object));
  fs::remove(object);
  auto repo = open(r);

  auto d = repo.get_commit(merge);
  ASSERT_FALSE(d);
  EXPECT_THAT(d.error().message, HasSubstr(c3));
  auto f = repo.read_commit_file_diff(merge, "s.txt", 3);
  ASSERT_FALSE(f);
  // Where read_commit_file_diff reports the missing parent as an error, get_commit_file_diff gives
  // nullopt.
  EXPECT_EQ(repo.get_commit_file_diff(merge, "s.txt", 3), std::nullopt);
  EXPECT_FALSE(repo.get_range_files(merge, docs));
  EXPECT_FALSE(repo.read_range_file_diff(merge, docs, "docs", 3));
  // Commits that do not need it are unaffected.
  EXPECT_THAT(files_of(repo, docs), ElementsAre(fe("docs", FileStatus::Deleted), fe("docs/a.md", FileStatus::Added)));
}

TEST(DetailShallow, TheBoundaryCommitListsItsFilesAsAdded) {
  TempRepo origin;
  std::vector<std::string> made;
  for (int i = 0; i < 4; ++i) {
    origin.write("f" + std::to_string(i), "x\n");
    made.push_back(origin.commit_all("c" + std::to_string(i)));
  }
  TempRepo clone(TempRepo::Options{.init = false});
  clone.git("clone", "-q", "--depth", "2", "file://" + origin.path().string(), ".");
  auto repo = open(clone);

  // Its parent is not in this clone: compared with the empty tree, every file it holds is new.
  auto boundary = repo.get_commit(made[2]);
  ASSERT_TRUE(boundary && *boundary) << (boundary ? "" : boundary.error().message);
  EXPECT_EQ((*boundary)->info.id, made[2]);
  EXPECT_THAT((*boundary)->message, HasSubstr("c2"));
  EXPECT_THAT((*boundary)->files,
              ElementsAre(fe("f0", FileStatus::Added), fe("f1", FileStatus::Added), fe("f2", FileStatus::Added)));
  auto boundary_diff = repo.read_commit_file_diff(made[2], "f2", 3);
  ASSERT_TRUE(boundary_diff && *boundary_diff);
  EXPECT_THAT((*boundary_diff)->hunks[0].lines, ElementsAre(add("x", 1)));
  // A range ending at the boundary lists its files the same way.
  auto range = repo.get_range_files(made[2], made[3]);
  ASSERT_TRUE(range);
  // The range's base is made[2]'s missing parent, so the empty tree is used: f0 to f3 make four
  // Added files.
  EXPECT_EQ(range->size(), 4u);

  auto inside = repo.get_commit(made[3]);
  ASSERT_TRUE(inside && *inside);
  // made[3]'s parent, made[2], is present, so only f3 is new.
  EXPECT_THAT((*inside)->files, ElementsAre(fe("f3", FileStatus::Added)));
  auto diff = repo.read_commit_file_diff(made[3], "f3", 3);
  ASSERT_TRUE(diff && *diff);
  EXPECT_THAT((*diff)->hunks[0].lines, ElementsAre(add("x", 1)));
}

}  // namespace
}  // namespace quor::git
