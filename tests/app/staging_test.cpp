// Stage, unstage and discard through the App on real repositories; the outcome is judged by
// git itself (status --porcelain) and by the files on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app_test_support.h"
#include "appfix/app_fixture.h"
#include "gitfix/git_fixture.h"

namespace quor {
namespace {

using apptest::paths_of;
using Paths = std::vector<std::string>;

// A folder contains itself and any path below it, matched from the start of the path at a
// separator boundary. Trailing slashes on the folder are ignored. "srcx", "a/bc" and a parent such
// as "a" are outside, and so is a nested component such as "b" in "a/b/c".
TEST(FolderContains, MatchesTheFolderItselfAndPathsBelowItOnly) {
  struct Case {
    const char* folder;
    const char* path;
    bool inside;
  };
  const Case cases[] = {
      {"src", "src/a.rs", true}, {"src", "src/ui/b.rs", true}, {"src", "srcx/c.rs", false}, {"src", "src", true},
      {"src", "sr", false},      {"src/", "src/a.rs", true},   {"src//", "src/a.rs", true}, {"a/b", "a/b/c", true},
      {"a/b", "a/b", true},      {"a/b", "a/bc", false},       {"a/b", "a", false},         {"b", "a/b/c", false},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_contains(c.folder, c.path), c.inside) << c.folder << " / " << c.path;
}

// A repository with committed files and a settled App in it.
struct Staging : ::testing::Test {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  appfix::ManualClock clock;
  // Optional, so that start can build the App only after the test's changes are on disk.
  std::optional<App> app;

  // Commits six files as the base, applies the test's changes, then builds and settles the App, so
  // its first status already shows those changes.
  void start(const std::function<void(gitfix::TempRepo&)>& changes) {
    repo.write("mod.txt", "one\n");
    repo.write("del.txt", "d\n");
    repo.write("stg.txt", "one\n");
    repo.write("src/a.txt", "one\n");
    repo.write("src/ui/b.txt", "one\n");
    repo.write("srcx/c.txt", "one\n");
    repo.commit_all("base");
    changes(repo);
    app.emplace(Theme::dark(), AppOptions{repo.path(), clock.fn()});
    ASSERT_TRUE(appfix::settle(*app));
  }
  // Git's own view: a letter in the first column means staged, and " M" means modified but
  // unstaged.
  std::string porcelain() { return repo.git("status", "--porcelain"); }
};

TEST_F(Staging, TheSelectionFollowsItsFileBetweenTheSections) {
  start([](gitfix::TempRepo& r) {
    r.write("mod.txt", "two\n");
    r.write("stg.txt", "two\n");
  });
  App& a = *app;
  // The second argument false picks the unstaged entry, as selected_is_staged shows below.
  a.git.select_file("mod.txt", false);
  ASSERT_TRUE(appfix::settle(a));

  // Staging another file starts a status refresh at once, but the selection stays on its side.
  a.git.stage_file("stg.txt");  // another file: the selection stays
  EXPECT_FALSE(a.git.selected_is_staged);
  EXPECT_TRUE(a.git.status_slot.in_flight);
  ASSERT_TRUE(appfix::settle(a));
  EXPECT_EQ(paths_of(a.git.staged_files), Paths{"stg.txt"});
  EXPECT_EQ(paths_of(a.git.unstaged_files), Paths{"mod.txt"});

  a.git.stage_file("mod.txt");
  EXPECT_TRUE(a.git.selected_is_staged) << "moves at once, before the status arrives";
  ASSERT_TRUE(appfix::settle(a));
  EXPECT_EQ(paths_of(a.git.staged_files), (Paths{"mod.txt", "stg.txt"}));
  EXPECT_TRUE(a.git.unstaged_files.empty());
  EXPECT_EQ(a.git.selected_file, "mod.txt");
  EXPECT_TRUE(a.git.selected_is_staged);
  // The diff now shown is the staged one, whose added line is "two".
  EXPECT_EQ(apptest::added_lines(a), "two");  // the staged diff

  a.git.unstage_all();
  EXPECT_FALSE(a.git.selected_is_staged);
  ASSERT_TRUE(appfix::settle(a));
  EXPECT_TRUE(a.git.staged_files.empty());
  EXPECT_EQ(paths_of(a.git.unstaged_files), (Paths{"mod.txt", "stg.txt"}));
  EXPECT_EQ(a.git.selected_file, "mod.txt");
  EXPECT_FALSE(a.git.selected_is_staged);
  // The selected file still has its diff after moving back to the unstaged list.
  ASSERT_TRUE(a.git.highlighted_diff);

  // mod.txt has no staged change, so unstaging it leaves the selection where it is.
  a.git.unstage_file("mod.txt");  // not staged any more: nothing moves
  EXPECT_FALSE(a.git.selected_is_staged);
  a.git.stage_all();
  EXPECT_TRUE(a.git.selected_is_staged);
  ASSERT_TRUE(appfix::settle(a));
  EXPECT_EQ(paths_of(a.git.staged_files), (Paths{"mod.txt", "stg.txt"}));
  // Git confirms that both files are staged.
  EXPECT_EQ(porcelain(), "M  mod.txt\nM  stg.txt\n");
}

TEST_F(Staging, FolderOperationsTouchOnlyThePathsInsideTheFolder) {
  start([](gitfix::TempRepo& r) {
    // Changes are made in the root, in src and its subfolder, and in the look-alike srcx.
    for (const char* p : {"mod.txt", "src/a.txt", "src/ui/b.txt", "srcx/c.txt"}) r.write(p, "two\n");
  });
  App& a = *app;
  // Includes the nested src/ui but not srcx or the root file.
  a.git.stage_folder("src");
  ASSERT_TRUE(appfix::settle(a));
  EXPECT_EQ(paths_of(a.git.staged_files), (Paths{"src/a.txt", "src/ui/b.txt"}));

  // A trailing slash names the same folder.
  a.git.stage_folder("srcx/");
  ASSERT_TRUE(appfix::settle(a));
  EXPECT_EQ(paths_of(a.git.staged_files), (Paths{"src/a.txt", "src/ui/b.txt", "srcx/c.txt"}));

  // Unstaging the nested folder leaves src/a.txt staged.
  a.git.unstage_folder("src/ui");
  ASSERT_TRUE(appfix::settle(a));
  EXPECT_EQ(paths_of(a.git.staged_files), (Paths{"src/a.txt", "srcx/c.txt"}));
  EXPECT_EQ(paths_of(a.git.unstaged_files), (Paths{"mod.txt", "src/ui/b.txt"}));
}

TEST_F(Staging, DiscardOutcomes) {
  using Files = std::vector<std::pair<std::string, std::optional<std::string>>>;  // absent: deleted
  struct Case {
    const char* name;
    std::function<void(gitfix::TempRepo&)> changes;
    DiscardTarget target;
    std::string porcelain_after;
    Files files_after;
  };
  // Every change has a size of its own: a file rewritten in the same timestamp tick as the
  // index entry it replaces, with the same size, is indistinguishable by its stat data, and a
  // later index write can then make git itself take it for clean.
  const std::vector<Case> cases = {
      {"unstaged modified gets HEAD back",
       [](auto& r) { r.write("mod.txt", "second\n"); },
       discard::File{"mod.txt"},
       "",
       {{"mod.txt", "one\n"}}},
      {"unstaged deleted is recreated",
       [](auto& r) { r.remove("del.txt"); },
       discard::File{"del.txt"},
       "",
       {{"del.txt", "d\n"}}},
      {"unstaged discard restores the staged version",
       [](auto& r) {
         // The index holds "second" and the worktree holds "third time"; an unstaged discard
         // returns only the worktree to the index version, so the staged change remains.
         r.write("mod.txt", "second\n");
         r.git("add", "mod.txt");
         r.write("mod.txt", "third time\n");
       },
       discard::File{"mod.txt"},
       "M  mod.txt\n",
       {{"mod.txt", "second\n"}}},
      {"untracked is deleted",
       [](auto& r) { r.write("new.txt", "n\n"); },
       discard::File{"new.txt"},
       "",
       {{"new.txt", std::nullopt}}},
      {"staged added leaves the index and the disk",
       [](auto& r) {
         // A new file that was only ever staged: the staged discard removes it from both the index
         // and the disk.
         r.write("new.txt", "n\n");
         r.git("add", "new.txt");
       },
       discard::All{true},
       "",
       {{"new.txt", std::nullopt}}},
      {"staged modified and edited again returns to HEAD",
       [](auto& r) {
         // Both the staged and the unstaged edit go, back to the HEAD contents.
         r.write("mod.txt", "second\n");
         r.git("add", "mod.txt");
         r.write("mod.txt", "third time\n");
       },
       discard::All{true},
       "",
       {{"mod.txt", "one\n"}}},
      {"staged deleted comes back",
       [](auto& r) { r.git("rm", "-q", "del.txt"); },
       discard::All{true},
       "",
       {{"del.txt", "d\n"}}},
      {"staged rename drops the new path and leaves the old one alone",
       [](auto& r) { r.git("mv", "mod.txt", "moved.txt"); },
       discard::All{true},
       "D  mod.txt\n",
       {{"moved.txt", std::nullopt}, {"mod.txt", std::nullopt}}},
      {"unstaged all leaves staged changes",
       [](auto& r) {
         // stg.txt is staged, mod.txt is modified and new.txt is untracked; only the last two are
         // discarded.
         r.write("stg.txt", "second\n");
         r.git("add", "stg.txt");
         r.write("mod.txt", "second\n");
         r.write("new.txt", "n\n");
       },
       discard::All{false},
       "M  stg.txt\n",
       {{"mod.txt", "one\n"}, {"new.txt", std::nullopt}, {"stg.txt", "second\n"}}},
      {"unstaged folder only inside",
       [](auto& r) {
         // srcx is outside src and keeps its change.
         for (const char* p : {"src/a.txt", "src/ui/b.txt", "srcx/c.txt"}) r.write(p, "second\n");
       },
       discard::Folder{"src", false},
       " M srcx/c.txt\n",
       {{"src/a.txt", "one\n"}, {"src/ui/b.txt", "one\n"}, {"srcx/c.txt", "second\n"}}},
      {"staged folder only inside",
       [](auto& r) {
         // Both files are staged; only the one inside src is reset in both the index and the
         // worktree.
         for (const char* p : {"src/a.txt", "srcx/c.txt"}) r.write(p, "second\n");
         r.git("add", "-A");
       },
       discard::Folder{"src/", true},
       "M  srcx/c.txt\n",
       {{"src/a.txt", "one\n"}, {"srcx/c.txt", "second\n"}}},
  };
  // The rename case ends with "D  mod.txt": the new path is dropped, but the old path's staged
  // deletion stays, so neither file is on disk.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh repository per case with the same base as start, so no case sees another's changes.
    gitfix::TempRepo r;
    r.write("mod.txt", "one\n");
    r.write("del.txt", "d\n");
    r.write("stg.txt", "one\n");
    r.write("src/a.txt", "one\n");
    r.write("src/ui/b.txt", "one\n");
    r.write("srcx/c.txt", "one\n");
    r.commit_all("base");
    c.changes(r);
    App a(Theme::dark(), AppOptions{r.path(), clock.fn()});
    ASSERT_TRUE(appfix::settle(a));

    a.git.prompt_discard(c.target);
    // The prompt reads the state of what it names before the confirm can act on it.
    ASSERT_TRUE(appfix::settle(a));  // the state of what it names is read
    a.git.confirm_discard();
    // The prompt is cleared at once, before the worker runs the discard.
    EXPECT_FALSE(a.git.status.discard);
    ASSERT_TRUE(appfix::settle(a));
    EXPECT_EQ(r.git("status", "--porcelain"), c.porcelain_after);
    for (const auto& [path, content] : c.files_after) {
      // nullopt requires the path to be gone; otherwise the contents must match exactly.
      if (!content) EXPECT_FALSE(r.exists(path)) << path;
      else if (r.exists(path)) EXPECT_EQ(r.read(path), *content) << path;
      else ADD_FAILURE() << path << " is missing";
    }
  }
}

TEST_F(Staging, DiscardingTheSelectedFileClearsSelectionAndDiffAtOnce) {
  start([](gitfix::TempRepo& r) {
    r.write("new.txt", "n\n");
    r.write("other.txt", "o\n");
    r.write("mod.txt", "two\n");
  });
  App& a = *app;
  a.git.select_file("mod.txt", false);
  ASSERT_TRUE(appfix::settle(a));
  // Discarding a file other than the selected one keeps the selection and its diff.
  a.git.prompt_discard(discard::File{"other.txt"});  // not the selected one
  ASSERT_TRUE(appfix::settle(a));
  a.git.confirm_discard();
  EXPECT_EQ(a.git.selected_file, "mod.txt");
  ASSERT_TRUE(appfix::settle(a));
  EXPECT_EQ(apptest::added_lines(a), "two");

  a.git.select_file("new.txt", false);
  ASSERT_TRUE(appfix::settle(a));
  ASSERT_EQ(apptest::added_lines(a), "n");
  a.git.prompt_discard(discard::File{"new.txt"});
  ASSERT_TRUE(appfix::settle(a));
  a.git.confirm_discard();
  // Discarding the selected file clears the selection and the diff on confirm, before the disk
  // changes.
  EXPECT_FALSE(a.git.selected_file);
  EXPECT_FALSE(a.git.highlighted_diff);
  ASSERT_TRUE(appfix::settle(a));  // the discard runs on the git worker
  EXPECT_FALSE(repo.exists("new.txt"));

  // Discarded while its diff is still being computed: the diff does not come back.
  a.git.select_file("mod.txt", false);
  a.git.prompt_discard(discard::File{"mod.txt"});
  ASSERT_TRUE(appfix::settle(a));
  // A diff request is left in flight while the discard is confirmed.
  a.git.load_diff();
  ASSERT_TRUE(a.git.diff_slot.in_flight);
  a.git.confirm_discard();
  ASSERT_TRUE(appfix::settle(a));
  // The late diff reply is not applied, so no diff returns for the discarded file.
  EXPECT_FALSE(a.git.selected_file);
  EXPECT_FALSE(a.git.highlighted_diff);
  EXPECT_TRUE(a.git.unstaged_files.empty());
}

// A discard removes what its question named, in the state it named: files that appeared
// since are left alone, a question whose list changed is asked again (its delay restarting),
// and a file saved again since the question is not discarded; the question comes back.
TEST(DiscardAsAsked, OnlyWhatThePromptNamedInTheStateItNamed) {
  struct Case {
    const char* name;
    DiscardTarget target;
    std::function<void(gitfix::TempRepo&)> after_prompt;
    bool status_read_again;  // the lists show the change before y
    bool question_changed;   // ... and the question with them (its delay restarts)
    bool discarded;          // the change the prompt named is gone
    bool asked_again;        // the prompt is up again (nothing discarded)
    std::vector<std::pair<std::string, std::optional<std::string>>> files_after;
  };
  auto two_new_files = [](gitfix::TempRepo& r) {
    r.write("x.txt", "x\n");
    r.write("y.txt", "y\n");
  };
  // Each case names a target, a change made after the prompt and whether the lists are reread. It
  // then gives the expected outcome: discarded, or asked again with nothing removed. "three,
  // longer" differs in size from "two", so git's stat data sees the change.
  const std::vector<Case> cases = {
      {"nothing changed",
       discard::All{false},
       [](gitfix::TempRepo&) {},
       false,
       false,
       true,
       false,
       {{"a.txt", "one\n"}}},
      {"new files, lists not read again: only the file named goes",
       discard::All{false},
       two_new_files,
       false,
       false,
       true,
       false,
       {{"a.txt", "one\n"}, {"x.txt", "x\n"}, {"y.txt", "y\n"}}},
      {"new files in the lists: the question names three, and waits again",
       discard::All{false},
       two_new_files,
       true,
       true,
       true,
       false,
       {{"a.txt", "one\n"}, {"x.txt", std::nullopt}, {"y.txt", std::nullopt}}},
      {"the file saved again since the question",
       discard::File{"a.txt"},
       [](gitfix::TempRepo& r) { r.write("a.txt", "three, longer\n"); },
       false,
       false,
       false,
       true,
       {{"a.txt", "three, longer\n"}}},
      {"the same, lists read again",
       discard::File{"a.txt"},
       [](gitfix::TempRepo& r) { r.write("a.txt", "three, longer\n"); },
       true,
       false,
       false,
       true,
       {{"a.txt", "three, longer\n"}}},
      {"a staged discard, the working file saved since",
       discard::All{true},
       [](gitfix::TempRepo& r) { r.write("s.txt", "edited after\n"); },
       false,
       false,
       false,
       true,
       {{"s.txt", "edited after\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    appfix::Isolated env;
    gitfix::TempRepo r;
    r.write("a.txt", "one\n");
    r.write("s.txt", "one\n");
    r.commit_all("base");
    // a.txt ends up as an unstaged edit and s.txt as a staged one, both on top of the base.
    r.write("a.txt", "two\n");
    r.write("s.txt", "staged\n");
    r.git("add", "s.txt");
    appfix::ManualClock clock;
    App a(Theme::dark(), AppOptions{r.path(), clock.fn()});
    ASSERT_TRUE(appfix::settle(a));
    a.git.prompt_discard(c.target);
    ASSERT_TRUE(appfix::settle(a));
    // The prompt counts as ready only after an input batch and kConfirmDelay on the manual clock;
    // the test gives it both.
    a.ctx().next_input_batch();
    clock.advance(kConfirmDelay);
    ASSERT_TRUE(a.git.discard_ready());

    c.after_prompt(r);
    // A status refresh puts the later change into the lists before the confirm.
    if (c.status_read_again) {
      a.git.refresh_status();
      ASSERT_TRUE(appfix::settle(a));
    }
    // Two new files widen a discard of all unstaged changes, so the question itself changes and
    // its delay starts over.
    if (c.question_changed) {
      // What it says changed: its delay starts again.
      EXPECT_FALSE(a.git.discard_ready());
      a.ctx().next_input_batch();
      clock.advance(kConfirmDelay);
      EXPECT_TRUE(a.git.discard_ready());
    }
    a.git.confirm_discard();
    ASSERT_TRUE(appfix::settle(a));
    EXPECT_EQ(a.git.status.discard.has_value(), c.asked_again);
    if (c.asked_again) {
      ASSERT_TRUE(a.current_toast());
      // Exact toast text for a refusal: nothing was removed and the prompt is shown again.
      EXPECT_EQ(a.current_toast()->message, "Changed since the question was asked: nothing discarded, asking again");
      EXPECT_FALSE(a.git.discard_ready()) << "asked again: its delay starts again";
    }
    // A staged discard is judged by the index: s.txt stays staged when nothing was discarded.
    const bool staged = std::holds_alternative<discard::All>(c.target) && std::get<discard::All>(c.target).staged;
    if (staged) {
      EXPECT_EQ(r.git("diff", "--cached", "--name-only"), c.discarded ? "" : "s.txt\n");
    } else if (c.discarded) {
      EXPECT_EQ(r.read("a.txt"), "one\n");
    }
    for (const auto& [path, content] : c.files_after) {
      // The worktree file must exist exactly when an expected content is given.
      EXPECT_EQ(r.exists(path), content.has_value()) << path;
      if (!content || !r.exists(path)) continue;
      EXPECT_EQ(r.read(path), *content) << path;
    }
  }
}

TEST(StagingWithoutRepository, OperationsDoNothingAndADiscardOnlyClearsThePrompt) {
  appfix::Isolated env;
  // init = false leaves a plain folder, so the App has no repository.
  gitfix::TempRepo dir(gitfix::TempRepo::Options{.init = false});
  dir.write("f.txt", "keep\n");
  appfix::ManualClock clock;
  App a(Theme::dark(), AppOptions{dir.path(), clock.fn()});
  ASSERT_FALSE(a.has_repo());
  // Set directly, since there is no status to select a file from.
  a.git.selected_file = "f.txt";

  a.git.status.discard = discard::File{"f.txt"};
  a.git.confirm_discard();
  a.git.status.discard = discard::All{false};
  a.git.confirm_discard();
  a.git.stage_file("f.txt");
  a.git.stage_all();
  // Even the empty folder, which would contain every path, changes nothing.
  a.git.unstage_folder("");
  EXPECT_FALSE(a.git.status.discard);
  EXPECT_EQ(dir.read("f.txt"), "keep\n");
  EXPECT_EQ(a.git.selected_file, "f.txt");
  EXPECT_EQ(a.git.status_slot.generation, 0u);
  // Both generations still 0 show that no status or diff request was sent.
  EXPECT_EQ(a.git.diff_slot.generation, 0u);
  // No toast either: the discards only cleared the prompt.
  EXPECT_TRUE(a.toasts.empty());
}

}  // namespace
}  // namespace quor
