// The App's request bookkeeping on real repositories: start-up, the periodic status, which
// replies are installed, selection reconciliation and a repository that disappears.
#include <gtest/gtest.h>

#include <fstream>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/task_coordinator.h"
#include "app_test_support.h"
#include "appfix/app_fixture.h"
#include "gitfix/git_fixture.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using apptest::paths_of;
using apptest::WorkerTap;
using Paths = std::vector<std::string>;

TEST(AppStartup, InsideARepositoryTheFirstStatusIsAskedBeforeAnyTick) {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  repo.write("a.txt", "one\n");
  repo.write("sub/b.txt", "one\n");
  repo.commit_all("first");
  repo.write("a.txt", "two\n");
  appfix::ManualClock clock;

  // Started in a subdirectory: the repository is found upward and its top is the root.
  App app(Theme::dark(), AppOptions{repo.path() / "sub", clock.fn()});
  // app.root() is canonicalised before the comparison, so only the folder it names matters, not
  // how its path is spelled.
  EXPECT_EQ(fs::canonical(app.root()), repo.path());
  EXPECT_EQ(app.active_tab, Tab::Files);
  // The constructor itself sends the first status request: it is in flight with generation 1
  // before any tick has run.
  EXPECT_TRUE(app.git.status_slot.in_flight);
  EXPECT_EQ(app.git.status_slot.generation, 1u);
  // Even when started in "sub", the name is the last component of the repository's top folder.
  EXPECT_EQ(app.workdir_name, "repo");
  EXPECT_EQ(app.git.branch, "main");

  // This is an ASSERT because, if settling times out, the list checks below would read a status
  // that was never installed.
  ASSERT_TRUE(appfix::settle(app));
  EXPECT_EQ(paths_of(app.git.unstaged_files), Paths{"a.txt"});
  // Generation 1 after settling means only the constructor's request was numbered. Settling on the
  // Files tab sends no second one.
  EXPECT_EQ(app.git.status_slot.generation, 1u) << "the Files tab asks nothing more";
}

TEST(AppStartup, OutsideARepositoryNoGitRequestEverGoesOut) {
  appfix::Isolated env;
  gitfix::TempRepo dir(gitfix::TempRepo::Options{.init = false});
  appfix::ManualClock clock;

  App app(Theme::dark(), AppOptions{dir.path(), clock.fn()});
  EXPECT_FALSE(app.has_repo());
  EXPECT_EQ(app.workdir_name, "repo");  // the last component of the start directory
  EXPECT_EQ(app.git.branch, "");
  EXPECT_FALSE(app.git.status_slot.in_flight);

  app.set_active_tab(Tab::Git);
  // Five ticks 3 s apart cover 15 s, far past the 2 s status period seen in the next test, and
  // still nothing goes out.
  for (int i = 0; i < 5; ++i) {
    clock.advance(3s);
    app.tick();
  }
  // An explicit refresh and a file selection do not reach git either: both slot generations stay
  // at 0.
  app.git.refresh_status();
  app.git.select_file("a.txt", false);
  app.tick();
  EXPECT_EQ(app.git.status_slot.generation, 0u);
  EXPECT_EQ(app.git.diff_slot.generation, 0u);
  EXPECT_FALSE(app.git.status_slot.in_flight);
  EXPECT_FALSE(app.git.diff_slot.in_flight);
  EXPECT_FALSE(app.git.highlighted_diff);
}

TEST(AppStartup, ThePeriodicStatusRunsOnTheGitTabNotOnTheGraphTab) {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  repo.write("a.txt", "one\n");
  repo.commit_all("first");
  appfix::ManualClock clock;
  App app(Theme::dark(), AppOptions{repo.path(), clock.fn()});
  ASSERT_TRUE(appfix::settle(app));
  // (The Files tab polls too while no watcher reports changes: its tree shows the markers.)
  app.set_active_tab(Tab::Graph);
  ASSERT_TRUE(appfix::settle(app));
  // The baseline is read after settling, so the counts below are relative to whatever the Files
  // and Graph tabs already asked for.
  const Generation start = app.git.status_slot.generation;

  // Ten seconds on the Graph tab would be five periods on the Git tab, yet no status is due here.
  clock.advance(10s);
  app.tick();
  EXPECT_EQ(app.git.status_slot.generation, start) << "not due on the Graph tab";

  app.set_active_tab(Tab::Git);  // marks the status stale: asked on the next tick
  app.tick();
  EXPECT_EQ(app.git.status_slot.generation, start + 1);
  ASSERT_TRUE(appfix::settle(app));

  clock.advance(1900ms);
  app.tick();
  EXPECT_EQ(app.git.status_slot.generation, start + 1) << "not yet 2 s since the last request";
  ASSERT_TRUE(appfix::settle(app));
  // Another 200 ms makes it 2.1 s old, past the period, so this tick sends the request numbered
  // start + 2.
  clock.advance(200ms);
  app.tick();
  EXPECT_EQ(app.git.status_slot.generation, start + 2);
  ASSERT_TRUE(appfix::settle(app));

  // Back on the Graph tab the polling stops again, even after a further 10 s.
  app.set_active_tab(Tab::Graph);
  clock.advance(10s);
  app.tick();
  EXPECT_EQ(app.git.status_slot.generation, start + 2);
}

// A repository with a.txt committed and changed, and a tapped App that has installed the
// first status. The tap answers the start-up request itself.
struct TappedApp {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  appfix::ManualClock clock;
  std::unique_ptr<App> app;
  std::unique_ptr<WorkerTap> tap;

  // Each path is committed with "one" and then rewritten with "two", so every path in `changed`
  // shows up as an unstaged change.
  explicit TappedApp(const std::vector<std::string>& changed = {"a.txt"}) {
    for (const auto& p : changed) repo.write(p, "one\n");
    repo.commit_all("first");
    for (const auto& p : changed) repo.write(p, "two\n");
    app = std::make_unique<App>(Theme::dark(), AppOptions{repo.path(), clock.fn()});
    // The tap is created after the constructor has already sent its start-up status to the App's
    // own workers. Those workers' replies no longer reach the App.
    tap = std::make_unique<WorkerTap>(*app);
    // The start-up request is rebuilt here with the slot's current generation, so the reply
    // matches the request the App is waiting for.
    tap->reply(tasks::run_git_task(task::LoadStatus{app->root().string(), app->git.status_slot.generation}));
    app->drain_task_results();
  }
};

TEST(AppResults, OfTwoStatusRequestsOnlyTheNewerReplyIsInstalled) {
  // Both arrival orders are run. In each, only the reply to the second request may be installed.
  for (bool newer_first : {false, true}) {
    SCOPED_TRACE(newer_first ? "newer reply first" : "older reply first");
    TappedApp t;
    App& app = *t.app;
    ASSERT_EQ(paths_of(app.git.unstaged_files), Paths{"a.txt"});

    app.git.refresh_status();
    app.git.refresh_status();
    auto sent = t.tap->git_tasks();
    ASSERT_EQ(sent.size(), 2u);
    WorkerResult older = tasks::run_git_task(sent[0]);
    // b.txt is written between running the two tasks, so only the newer reply lists it. That tells
    // the two replies apart in the lists.
    t.repo.write("b.txt", "new\n");
    WorkerResult newer = tasks::run_git_task(sent[1]);

    WorkerResult& first = newer_first ? newer : older;
    WorkerResult& second = newer_first ? older : newer;
    t.tap->reply(std::move(first));
    app.drain_task_results();
    // When the older reply comes first it is dropped and the slot keeps waiting. When it comes
    // second it is dropped too, which the shared checks below show.
    if (!newer_first) {
      EXPECT_EQ(paths_of(app.git.unstaged_files), Paths{"a.txt"}) << "the older reply is dropped";
      EXPECT_TRUE(app.git.status_slot.in_flight);
    }
    t.tap->reply(std::move(second));
    app.drain_task_results();
    EXPECT_EQ(paths_of(app.git.unstaged_files), (Paths{"a.txt", "b.txt"}));
    EXPECT_FALSE(app.git.status_slot.in_flight);
  }
}

// A status request carries the paths the watcher named since the previous one. When a request
// fails, even one already superseded (the newer does not carry its paths), they are lost, and
// the next request looks at everything; so does one past the cap.
TEST(AppResults, StatusRequestsCarryTheNamedPathsAndAFailureMakesTheNextFull) {
  for (bool superseded : {false, true}) {
    SCOPED_TRACE(superseded ? "the failed request was superseded" : "the newest request failed");
    TappedApp t;
    App& app = *t.app;
    // Named paths pile up until a request takes them: the first LoadStatus carries both a.txt and
    // b.txt.
    app.git.note_changes({"a.txt"}, false);
    app.git.note_changes({"b.txt"}, false);
    app.git.request_status();
    if (superseded) {
      // c.txt is named after the first request, so it travels only with the second one.
      app.git.note_changes({"c.txt"}, false);
      app.git.request_status();
    }
    auto sent = t.tap->git_tasks();
    ASSERT_EQ(sent.size(), superseded ? 2u : 1u);
    EXPECT_EQ(apptest::as_status(sent[0])->changed, (Paths{"a.txt", "b.txt"}));
    if (superseded) {
      EXPECT_EQ(apptest::as_status(sent[1])->changed, Paths{"c.txt"});
      // The newer one, run here where the start-up status left its kept state.
      WorkerResult newer = tasks::run_git_task(sent[1]);
      // The newer request is incremental because it carries named paths and runs after the
      // start-up status.
      ASSERT_TRUE(std::get<result::StatusLoaded>(newer).incremental);
      t.tap->reply(std::move(newer));
    }
    // A made-up failure for the first request's generation. In the superseded case it arrives
    // after the newer reply and still marks the status stale.
    t.tap->reply(result::StatusLoaded{apptest::as_status(sent[0])->generation, "cannot open", {}});
    app.drain_task_results();
    EXPECT_TRUE(app.git.status_slot.stale);
    // d.txt is named after the failure, yet the next request carries no paths at all. An empty
    // list is what makes it a full status.
    app.git.note_changes({"d.txt"}, false);
    app.git.request_status();
    sent = t.tap->git_tasks();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(apptest::as_status(sent[0])->changed.empty()) << "the lost paths were not looked at again";
  }

  // 5000 names are past the cap, so the request drops the list and asks for a full status.
  TappedApp t;
  App& app = *t.app;
  Paths many;
  for (int i = 0; i < 5000; ++i) many.push_back("f" + std::to_string(i));
  app.git.note_changes(many, false);
  app.git.request_status();
  auto sent = t.tap->git_tasks();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(apptest::as_status(sent[0])->changed.empty());
}

TEST(AppResults, AStatusErrorIsShownKeepsTheListsAndIsAskedAgainAfterTheRetryTime) {
  TappedApp t;
  App& app = *t.app;
  // Switching to the Git tab marks the status stale, and the tick right after sends exactly one
  // request.
  app.set_active_tab(Tab::Git);
  app.tick();
  auto sent = t.tap->git_tasks();
  ASSERT_EQ(sent.size(), 1u);
  Generation g = apptest::as_status(sent[0])->generation;

  // The reply carries an error and no lists. The lists already shown stay, the slot becomes stale,
  // and the error goes to the activity line.
  t.tap->reply(result::StatusLoaded{g, "cannot open", {}});
  app.drain_task_results();
  EXPECT_FALSE(app.git.status_slot.in_flight);
  EXPECT_TRUE(app.git.status_slot.stale);
  EXPECT_EQ(app.git.status_slot.error, "cannot open");
  EXPECT_EQ(app.activity_message(), "git error: cannot open");
  EXPECT_EQ(paths_of(app.git.unstaged_files), Paths{"a.txt"});

  // The error stays on screen for a while instead of being replaced by the retry at once.
  app.tick();
  EXPECT_TRUE(t.tap->git_tasks().empty());
  EXPECT_EQ(app.activity_message(), "git error: cannot open");

  // Once 2 s have passed the retry goes out with the next generation, g + 1. The error is cleared
  // while the retry is in flight.
  t.clock.advance(std::chrono::seconds(2));
  app.tick();
  sent = t.tap->git_tasks();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_TRUE(apptest::as_status(sent[0]));
  EXPECT_EQ(apptest::as_status(sent[0])->generation, g + 1);
  EXPECT_TRUE(app.git.status_slot.in_flight);
  EXPECT_FALSE(app.git.status_slot.error);
}

TEST(AppResults, OfFiveQuickDiffRequestsOnlyTheLastReplyIsInstalled) {
  const Paths files = {"f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt"};
  TappedApp t(files);
  App& app = *t.app;
  // Each selection sends its own LoadDiff, and the generations checked below increase strictly in
  // the order the files were selected.
  for (const auto& f : files) app.git.select_file(f, false);

  auto sent = t.tap->git_tasks();
  ASSERT_EQ(sent.size(), 5u);
  Generation previous = 0;
  std::vector<WorkerResult> replies;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const task::LoadDiff* d = apptest::as_diff(sent[i]);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->path, files[i]);
    EXPECT_GT(d->generation, previous);
    previous = d->generation;
    replies.push_back(tasks::run_git_task(sent[i]));
  }
  // The first four replies are all dropped, because the slot waits only for the fifth generation.
  // No diff is shown and the slot stays in flight.
  for (std::size_t i = 0; i + 1 < replies.size(); ++i) t.tap->reply(std::move(replies[i]));
  app.drain_task_results();
  EXPECT_FALSE(app.git.highlighted_diff);
  EXPECT_TRUE(app.git.diff_slot.in_flight);

  t.tap->reply(std::move(replies.back()));
  app.drain_task_results();
  ASSERT_TRUE(app.git.highlighted_diff);
  EXPECT_EQ(app.git.highlighted_diff->diff.path, "f5.txt");
  EXPECT_FALSE(app.git.diff_slot.in_flight);
}

TEST(AppResults, AStatusReplyKeepsTheSelectedSideOfAFileChangedInBothLists) {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  repo.write("a.txt", "one\n");
  repo.commit_all("first");
  // The index holds "two" and the working tree holds "three", so a.txt appears in both the staged
  // and the unstaged list.
  repo.write("a.txt", "two\n");
  repo.git("add", "a.txt");
  repo.write("a.txt", "three\n");
  appfix::ManualClock clock;
  App app(Theme::dark(), AppOptions{repo.path(), clock.fn()});
  ASSERT_TRUE(appfix::settle(app));
  ASSERT_EQ(paths_of(app.git.staged_files), Paths{"a.txt"});
  ASSERT_EQ(paths_of(app.git.unstaged_files), Paths{"a.txt"});

  app.git.select_file("a.txt", false);
  ASSERT_TRUE(appfix::settle(app));
  // The unstaged diff compares the working tree with the index, so its only added line is "three".
  EXPECT_EQ(apptest::added_lines(app), "three");

  // The unstaged side stays selected while the path is in the unstaged list: the user can
  // review it (every status reply used to move the selection to the staged entry).
  Generation diff_before = app.git.diff_slot.generation;
  app.git.refresh_status();
  ASSERT_TRUE(appfix::settle(app));
  EXPECT_EQ(app.git.selected_file, "a.txt");
  EXPECT_FALSE(app.git.selected_is_staged);
  EXPECT_EQ(app.git.diff_slot.generation, diff_before) << "the diff is not asked again";
  EXPECT_EQ(apptest::added_lines(app), "three");

  // Once the unstaged change is gone (staged from elsewhere), the staged side takes over.
  repo.git("add", "a.txt");
  app.git.refresh_status();
  ASSERT_TRUE(appfix::settle(app));
  EXPECT_TRUE(app.git.selected_is_staged);
  EXPECT_GT(app.git.diff_slot.generation, diff_before) << "the diff is asked again";
  // The staged diff now compares the index, which holds "three", with HEAD, which holds "one", so
  // the added line is again "three".
  EXPECT_EQ(apptest::added_lines(app), "three");
}

TEST(AppResults, ASelectedFileCommittedElsewhereLosesSelectionAndDiff) {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  repo.write("a.txt", "one\n");
  repo.commit_all("first");
  repo.write("a.txt", "two\n");
  appfix::ManualClock clock;
  App app(Theme::dark(), AppOptions{repo.path(), clock.fn()});
  ASSERT_TRUE(appfix::settle(app));
  app.git.select_file("a.txt", false);
  ASSERT_TRUE(appfix::settle(app));
  ASSERT_TRUE(app.git.highlighted_diff);

  // The commit removes a.txt's change, so the next status reply empties the lists and clears both
  // the selection and the diff.
  repo.commit_all("second");
  app.git.refresh_status();
  ASSERT_TRUE(appfix::settle(app));
  EXPECT_TRUE(app.git.unstaged_files.empty());
  EXPECT_FALSE(app.git.selected_file);
  EXPECT_FALSE(app.git.highlighted_diff);
}

// The diff of a file still on its way when the file leaves the lists must not come back
// after the selection was dropped.
TEST(AppResults, ADiffStillInFlightWhenItsFileVanishesIsNotInstalled) {
  TappedApp t;
  App& app = *t.app;
  app.git.select_file("a.txt", false);
  auto sent = t.tap->git_tasks();
  ASSERT_EQ(sent.size(), 1u);
  // The diff is computed before the commit but held back, so it reaches the App only after the
  // selection has already been dropped.
  WorkerResult late_diff = tasks::run_git_task(sent[0]);

  t.repo.commit_all("second");
  app.git.refresh_status();
  sent = t.tap->git_tasks();
  ASSERT_EQ(sent.size(), 1u);
  // This status reply shows no changes and drops the selection, which also ends the wait for the
  // diff.
  t.tap->reply(tasks::run_git_task(sent[0]));
  app.drain_task_results();
  ASSERT_FALSE(app.git.selected_file);

  // The held-back diff arrives late and is discarded. Nothing is installed and the diff slot is
  // not left waiting.
  t.tap->reply(std::move(late_diff));
  app.drain_task_results();
  EXPECT_FALSE(app.git.highlighted_diff);
  EXPECT_FALSE(app.git.diff_slot.in_flight) << "nothing is awaited any more";
}

TEST(AppLostRepository, TheErrorIsShownTheListsStayAndTheAppRecovers) {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  repo.write("a.txt", "one\n");
  repo.commit_all("first");
  repo.write("a.txt", "two\n");
  appfix::ManualClock clock;
  App app(Theme::dark(), AppOptions{repo.path(), clock.fn()});
  app.set_active_tab(Tab::Git);
  ASSERT_TRUE(appfix::settle(app));
  ASSERT_EQ(paths_of(app.git.unstaged_files), Paths{"a.txt"});

  const fs::path git_dir = repo.path() / ".git";
  const fs::path away = repo.root() / "git-away";
  // Moving .git away stops the folder from being a repository. late.txt, written while .git is
  // gone, must show up once the App recovers.
  fs::rename(git_dir, away);
  repo.write("late.txt", "x\n");

  app.git.refresh_status();
  // Results are drained without ticking, so no retry is sent while the test waits for the failed
  // reply.
  ASSERT_TRUE(apptest::drain_until(app, [&] { return !app.git.status_slot.in_flight; }));
  ASSERT_TRUE(app.git.status_slot.error);
  EXPECT_NE(app.git.status_slot.error->find("could not find repository"), std::string::npos)
      << *app.git.status_slot.error;
  EXPECT_EQ(app.activity_message(), "git error: " + *app.git.status_slot.error);
  EXPECT_EQ(paths_of(app.git.unstaged_files), Paths{"a.txt"});

  // Still working: it keeps asking and accepts user actions.
  app.git.select_file("a.txt", false);
  // Twenty ticks with the clock standing still. The App keeps the old list and does not fail on
  // the selection made while the repository is gone.
  for (int i = 0; i < 20; ++i) app.tick();
  EXPECT_EQ(paths_of(app.git.unstaged_files), Paths{"a.txt"});

  // Putting .git back lets a retried status and diff succeed. The loop advances the clock on each
  // pass so retries become due.
  fs::rename(away, git_dir);
  ASSERT_TRUE(apptest::tick_until(app, [&] {
    clock.advance(std::chrono::milliseconds(100));  // failed requests are retried after a pause
    return !app.git.status_slot.in_flight && !app.git.status_slot.error && !app.git.diff_slot.in_flight &&
           !app.git.diff_slot.error;
  }));
  EXPECT_EQ(paths_of(app.git.unstaged_files), (Paths{"a.txt", "late.txt"}));
  EXPECT_EQ(apptest::added_lines(app), "two");
  // Once both slots are free of errors, the activity line is empty again.
  EXPECT_EQ(app.activity_message(), std::nullopt);
}

}  // namespace
}  // namespace quor

namespace quor {
namespace {

TEST(AppStartup, OutsideARepositoryTheGitTabReportsNoActivity) {
  appfix::Isolated env;
  auto dir = env.home() / "plain";
  std::filesystem::create_directories(dir);
  App app(Theme::dark(), AppOptions{dir, {}});
  app.set_active_tab(Tab::Git);
  app.tick();
  EXPECT_EQ(app.activity_message(), std::nullopt);
  EXPECT_FALSE(app.git.status_slot.in_flight);
}

}  // namespace
}  // namespace quor

namespace quor {
namespace {

// A preferences file far too large to be one is not read (it would stall the start) and the
// user is told once, in the interface's language.
TEST(AppStartup, AnOversizedPreferencesFileIsIgnoredWithOneWarning) {
  const std::pair<i18n::Lang, const char*> cases[] = {
      {i18n::Lang::English, "Preferences file is over 1 MiB: ignored, and settings are not saved this time"},
      {i18n::Lang::Chinese, "偏好设置文件超过 1 MiB：已忽略，本次设置不会保存"},
  };
  for (const auto& [lang, want] : cases) {
    appfix::Isolated env(lang);
    auto dir = env.home() / "plain";
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(env.prefs_file().parent_path());
    {
      std::ofstream out(env.prefs_file());
      // The shift 2 << 20 gives 2 MiB of 'x' in a comment line placed after a valid setting. The
      // size alone rejects the file, so side_by_side stays off.
      out << "diff.layout=side_by_side\n# " << std::string(2 << 20, 'x') << "\n";
    }
    App app(Theme::dark(), AppOptions{dir, {}});
    EXPECT_FALSE(app.git.diff.side_by_side);
    ASSERT_EQ(app.toasts.size(), 1u);
    EXPECT_EQ(app.toasts[0].message, want);
    EXPECT_EQ(app.toasts[0].kind, Toast::Kind::Warning);
    // A second App in the same environment shows no toast, so the warning is given once.
    App again(Theme::dark(), AppOptions{dir, {}});
    EXPECT_TRUE(again.toasts.empty());
  }
}

TEST(AppStartup, ABrokenGitFileMeansNoRepository) {
  appfix::Isolated env;
  auto dir = env.home() / "broken";
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / ".git") << "gitdir: /nonexistent/quor/.git\n"; }
  App app(Theme::dark(), AppOptions{dir, {}});
  EXPECT_FALSE(app.has_repo());
  EXPECT_FALSE(app.git.status_slot.in_flight);
  app.set_active_tab(Tab::Git);
  app.tick();
  EXPECT_EQ(app.activity_message(), std::nullopt);
}

}  // namespace
}  // namespace quor
