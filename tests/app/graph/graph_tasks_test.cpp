// The graph worker's task code on real repositories: when a load may skip the walk, texts
// from the repository made safe for a row, and the colouring limit of whole-file diffs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/graph/graph_tasks.h"
#include "gitfix/git_fixture.h"

namespace quor {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Any byte below 0x20 or DEL counts, including tab, LF, CR and ESC, so a multi-line message must
// have its newlines swapped out before this check.
bool has_control(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

TEST(GraphTasks, ALoadSkipsTheWalkOnlyWhenHeadAndReferencesAreThoseKnown) {
  gitfix::TempRepo repo;
  repo.write("a.txt", "1\n");
  // The tag on the first commit gives the walk a reference beyond the branch, so refs must hold an
  // entry for that commit.
  const std::string first = repo.commit_all("one");
  repo.git("tag", "v1");
  repo.write("a.txt", "2\n");
  const std::string head = repo.commit_all("two");
  const std::string root = repo.path().string();

  // No known graph is passed, so this load walks; its HEAD and reference fingerprint become the
  // known state the cases compare against.
  const auto walked = tasks::run(task::LoadGraph{root, 1, 500});
  ASSERT_FALSE(walked.error);
  ASSERT_EQ(walked.rows.size(), 2u);
  EXPECT_EQ(walked.head_oid, head);
  EXPECT_EQ(walked.refs.count(first), 1u);
  const std::uint64_t fp = walked.ref_fingerprint;

  struct Case {
    const char* name;
    task::KnownGraph known;
    bool unchanged;
  };
  // Only an exact HEAD and fingerprint match skips. A skipped load returns no rows, each mismatch
  // walks both commits again, and the generation sent (2) comes back either way.
  const Case cases[] = {
      {"same HEAD and references", {head, fp}, true},
      {"another HEAD", {first, fp}, false},
      {"no HEAD known", {std::nullopt, fp}, false},
      {"other references", {head, fp + 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = tasks::run(task::LoadGraph{root, 2, 500, c.known});
    EXPECT_EQ(r.unchanged, c.unchanged);
    EXPECT_EQ(r.rows.size(), c.unchanged ? 0u : 2u);
    EXPECT_EQ(r.generation, 2u);
  }
}

// A deepened shallow clone, a graft or a replace reference changes the walk without moving
// HEAD or a branch: the idle reload must see it.
TEST(GraphTasks, ALoadWalksAgainWhenTheShapeOfTheHistoryChangesUnderTheSameReferences) {
  gitfix::TempRepo origin;
  std::vector<std::string> made;
  for (int i = 0; i < 8; ++i) {
    origin.write("f.txt", std::to_string(i) + "\n");
    made.push_back(origin.commit_all("c" + std::to_string(i)));
  }
  gitfix::TempRepo clone(gitfix::TempRepo::Options{.init = false});
  // A depth-3 clone of the eight origin commits sees only the newest three.
  clone.git("clone", "-q", "--depth", "3", "file://" + origin.path().string(), ".");
  const std::string root = clone.path().string();
  auto load = [&](std::optional<task::KnownGraph> known) {
    return tasks::run(task::LoadGraph{root, 1, 500, std::move(known)});
  };

  auto before = load(std::nullopt);
  ASSERT_FALSE(before.error) << *before.error;
  ASSERT_EQ(before.rows.size(), 3u);
  // With nothing changed, passing back the state just read must skip the walk, so the later
  // refusals to skip come from the history change alone.
  ASSERT_TRUE(load(task::KnownGraph{before.head_oid, before.ref_fingerprint}).unchanged);

  // Deepening by 3 fetches three more commits without moving HEAD; the load with the old known
  // state must walk and find 6 rows.
  clone.git("fetch", "-q", "--deepen=3");
  auto deeper = load(task::KnownGraph{before.head_oid, before.ref_fingerprint});
  EXPECT_FALSE(deeper.unchanged);
  EXPECT_EQ(deeper.rows.size(), 6u);
  EXPECT_EQ(deeper.head_oid, before.head_oid);

  // Replacing commit 6 with commit 5 alters what the walk reaches; once that walk's result becomes
  // the known state, a further load skips again.
  clone.git("replace", made[6], made[5]);
  auto replaced = load(task::KnownGraph{deeper.head_oid, deeper.ref_fingerprint});
  EXPECT_FALSE(replaced.unchanged);
  EXPECT_TRUE(load(task::KnownGraph{replaced.head_oid, replaced.ref_fingerprint}).unchanged);
}

TEST(GraphTasks, TextsFromTheRepositoryCannotBreakARow) {
  gitfix::TempRepo repo;
  repo.write("a.txt", "1\n");
  repo.git("add", "-A");
  // --cleanup=verbatim keeps the tab, escape sequences, CR LF pairs and lone CR in the stored
  // message, and the author name carries a tab and an escape sequence too.
  repo.git("commit", "-q", "--cleanup=verbatim", "--author=Ada\tLovelace\x1b[31m <ada@example.com>", "-m",
           "tab\there \x1b[2Jclear\r\n\r\nbody\tline\rlone\r\nend\n");
  const std::string root = repo.path().string();

  const auto g = tasks::run(task::LoadGraph{root, 1, 500});
  ASSERT_EQ(g.rows.size(), 1u);
  const CommitInfo& c = g.rows[0].commit;
  EXPECT_FALSE(has_control(c.author)) << c.author;
  EXPECT_FALSE(has_control(c.summary)) << c.summary;
  // The escape sequence is removed, but the visible word after it stays in the summary.
  EXPECT_THAT(c.summary, HasSubstr("clear"));

  const auto d = tasks::run(task::LoadCommitDetail{root, c.id, 2});
  ASSERT_TRUE(d.detail);
  std::string message = d.detail->message;
  // Newlines are allowed in the detail message, so they become spaces before checking for the
  // remaining control bytes.
  for (char& ch : message)
    if (ch == '\n') ch = ' ';
  EXPECT_FALSE(has_control(message)) << d.detail->message;
  // "body" ends at column 4, so its tab becomes 4 spaces to reach column 8.
  EXPECT_THAT(d.detail->message, HasSubstr("body    line"));  // a tab to the next stop
  EXPECT_THAT(d.detail->message, Not(HasSubstr("\r")));
}

TEST(GraphTasks, WholeFileDiffsAreColouredOnlyWithinThePreviewLimits) {
  gitfix::TempRepo repo;
  auto source = [](int lines, const char* changed) {
    std::string s;
    for (int i = 0; i < lines; ++i)
      s += i == lines / 2 ? std::string(changed) + "\n" : "int v" + std::to_string(i) + " = 1;\n";
    return s;
  };
  repo.write("small.c", source(100, "int a = 1;"));
  repo.write("big.c", source(6000, "int a = 1;"));
  repo.commit_all("one");
  repo.write("small.c", source(100, "int a = 2;"));
  repo.write("big.c", source(6000, "int a = 2;"));
  const std::string id = repo.commit_all("two");
  const std::string root = repo.path().string();

  struct Case {
    const char* path;
    std::uint32_t context;
    bool coloured;
  };
  // With 9999 lines of context the whole file is shown, which stays coloured for 100 lines but not
  // for 6000, while the same 6000-line file with 3 lines of context is coloured.
  for (const Case c : {Case{"small.c", 9999, true}, Case{"big.c", 3, true}, Case{"big.c", 9999, false}}) {
    SCOPED_TRACE(std::string(c.path) + " with " + std::to_string(c.context) + " lines of context");
    const auto r = tasks::run(task::LoadCommitFileDiff{root, id, c.path, 1, c.context, true});
    ASSERT_FALSE(r.error);
    ASSERT_TRUE(r.diff);
    EXPECT_EQ(r.diff->path, c.path);
    EXPECT_EQ(r.diff->diff.highlights.has_value(), c.coloured);
    ASSERT_TRUE(r.diff->diff.layout) << "laid out either way";
    // A layout and one width per hunk are expected whether or not highlights were made.
    EXPECT_EQ(r.diff->diff.widths.size(), r.diff->diff.diff.hunks.size());
  }

  // A path the commit did not change has no diff; an id of no commit has no detail: neither
  // is an error.
  const auto none = tasks::run(task::LoadCommitFileDiff{root, id, "missing.c", 1, 3, true});
  EXPECT_FALSE(none.error);
  EXPECT_FALSE(none.diff);
  // An all-f id names no commit in this repository.
  const auto unknown = tasks::run(task::LoadCommitDetail{root, std::string(40, 'f'), 1});
  EXPECT_FALSE(unknown.error);
  EXPECT_FALSE(unknown.detail);
}

TEST(GraphTasks, ARequestSupersededBeforeItStartsIsNotComputed) {
  gitfix::TempRepo repo;
  repo.write("a.txt", "1\n");
  const std::string id = repo.commit_all("one");
  const std::string root = repo.path().string();
  // The shared latest generation is 5, so any request carrying an older generation counts as
  // superseded.
  auto latest = std::make_shared<std::atomic<Generation>>(5);

  // Generation 4 is already stale: the result echoes 4 but holds no detail.
  const auto old = tasks::run(task::LoadCommitDetail{root, id, 4, latest});
  EXPECT_EQ(old.generation, 4u);
  EXPECT_FALSE(old.detail);
  const auto newest = tasks::run(task::LoadCommitDetail{root, id, 5, latest});
  EXPECT_FALSE(newest.error);
  EXPECT_TRUE(newest.detail);
  // The file-diff task reads the same counter, so at generation 4 it yields no diff.
  const auto file = tasks::run(task::LoadCommitFileDiff{root, id, "a.txt", 4, 3, true, latest});
  EXPECT_FALSE(file.diff);
}

}  // namespace
}  // namespace quor
