// The file-system watcher as the App uses it: changes made outside the program refresh the
// status, and an idle Git tab asks for nothing while the watcher is healthy.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "app/git/git_tasks.h"
#include "app_test_support.h"
#include "appfix/app_fixture.h"
#include "gitfix/git_fixture.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
using apptest::paths_of;
using Paths = std::vector<std::string>;

TEST(AppWatcher, IdleGitTabAsksNothingAndOutsideChangesStillShow) {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  repo.write("a.txt", "a\n");
  repo.commit_all("first");
  appfix::ManualClock clock;
  App app(Theme::dark(), AppOptions{repo.path(), clock.fn(), /*watch=*/true});
  app.set_active_tab(Tab::Git);
  ASSERT_TRUE(apptest::tick_until(
      app, [&] { return app.watcher.healthy(); }, 20s));
  ASSERT_TRUE(appfix::settle(app));

  // Ten idle seconds on the Git tab: no periodic status request.
  const Generation before = app.git.status_slot.generation;
  for (int i = 0; i < 20; ++i) {
    clock.advance(500ms);
    app.tick();
  }
  EXPECT_EQ(app.git.status_slot.generation, before);

  // A file written from another shell shows without any key.
  repo.write("b.txt", "b\n");
  ASSERT_TRUE(apptest::tick_until(
      app, [&] { return paths_of(app.git.unstaged_files) == Paths{"b.txt"}; }, 20s))
      << "the new file never showed";

  // A commit from another terminal touches only git's own files; it shows too.
  repo.git("add", "b.txt");
  repo.git("commit", "-qm", "second");
  ASSERT_TRUE(apptest::tick_until(
      app, [&] { return app.git.unstaged_files.empty() && app.git.staged_files.empty(); }, 20s))
      << "the commit never showed";
}

// "path +added -deleted" of each entry, to compare lists and their counts at once.
Paths counted(const std::vector<git::FileEntry>& list) {
  Paths out;
  for (const git::FileEntry& e : list)
    out.push_back(e.path + " +" + std::to_string(e.additions) + " -" + std::to_string(e.deletions));
  return out;
}

// A change the watcher names costs the status only those paths: the lists and counts follow an
// outside edit without a full status. An index change, or a change the watcher cannot name,
// still gets one.
TEST(AppWatcher, NamedChangesRefreshOnlyThosePathsAndTheRestInFull) {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  repo.write("a.txt", "a\n");
  repo.write("dir/b.txt", "b\nb\n");
  repo.commit_all("first");
  appfix::ManualClock clock;
  App app(Theme::dark(), AppOptions{repo.path(), clock.fn(), /*watch=*/true});
  app.set_active_tab(Tab::Git);
  ASSERT_TRUE(apptest::tick_until(
      app, [&] { return app.watcher.healthy(); }, 20s));
  ASSERT_TRUE(appfix::settle(app));

  struct Step {
    const char* what;
    std::function<void()> act;
    Paths staged, unstaged;
    bool full;
  } steps[] = {
      {"an edit", [&] { repo.write("a.txt", "a\nmore\n"); }, {}, {"a.txt +1 -0"}, false},
      {"a file in a new folder",
       [&] { repo.write("new/c.txt", "c\n"); },
       {},
       {"a.txt +1 -0", "new/c.txt +1 -0"},
       false},
      {"a deletion",
       [&] { repo.remove("dir/b.txt"); },
       {},
       {"a.txt +1 -0", "dir/b.txt +0 -2", "new/c.txt +1 -0"},
       false},
      {"the index changed in another terminal",
       [&] { repo.git("add", "a.txt"); },
       {"a.txt +1 -0"},
       {"dir/b.txt +0 -2", "new/c.txt +1 -0"},
       true},
      {"an edit with a change the watcher cannot name (the root's own mode)",
       [&] {
         std::filesystem::permissions(repo.path(), std::filesystem::perms::group_read,
                                      std::filesystem::perm_options::add);
         repo.write("new/c.txt", "c\nc\n");
       },
       {"a.txt +1 -0"},
       {"dir/b.txt +0 -2", "new/c.txt +2 -0"},
       true},
      // A new index with the same contents and a new HEAD: the working files' side is kept.
      {"a commit in another terminal",
       [&] { repo.git("commit", "-qm", "second"); },
       {},
       {"dir/b.txt +0 -2", "new/c.txt +2 -0"},
       false},
  };
  for (const Step& s : steps) {
    const std::size_t full = app.git.statuses_full, incremental = app.git.statuses_incremental;
    s.act();
    ASSERT_TRUE(apptest::tick_until(app,
                                    [&] {
                                      return counted(app.git.staged_files) == s.staged &&
                                             counted(app.git.unstaged_files) == s.unstaged &&
                                             (!s.full || app.git.statuses_full > full);
                                    }))
        << s.what << ": " << testing::PrintToString(counted(app.git.unstaged_files));
    if (!s.full) {
      EXPECT_EQ(app.git.statuses_full, full) << s.what;
      EXPECT_GT(app.git.statuses_incremental, incremental) << s.what;
    }
  }
}

// A tracked file the root .gitignore matches changes unseen by the watcher (it skips ignored
// paths); the full status run once a minute shows it all the same, on the Git tab and on the
// Files tab, whose markers are that status.
TEST(AppWatcher, AMinuteBringsAFullStatusForWhatTheWatcherMissed) {
  for (const Tab tab : {Tab::Git, Tab::Files}) {
    SCOPED_TRACE(tab == Tab::Git ? "Git tab" : "Files tab");
    appfix::Isolated env;
    gitfix::TempRepo repo;
    repo.write(".gitignore", "*.log\n");
    repo.write("a.txt", "a\n");
    repo.write("kept.log", "k\n");
    repo.git("add", "-f", ".gitignore", "a.txt", "kept.log");
    repo.git("commit", "-qm", "first");
    appfix::ManualClock clock;
    App app(Theme::dark(), AppOptions{repo.path(), clock.fn(), /*watch=*/true});
    app.set_active_tab(tab);
    ASSERT_TRUE(apptest::tick_until(
        app, [&] { return app.watcher.healthy(); }, 20s));
    ASSERT_TRUE(appfix::settle(app));

    // The watcher's events come in order: once a.txt shows, kept.log's edit has been passed over.
    repo.write("kept.log", "k\nk\n");
    repo.write("a.txt", "b\n");
    ASSERT_TRUE(apptest::tick_until(app, [&] { return paths_of(app.git.unstaged_files) == Paths{"a.txt"}; }));
    ASSERT_TRUE(appfix::settle(app));

    const std::size_t full = app.git.statuses_full;
    const std::size_t differences = tasks::status_check_differences();
    const Generation asked = app.git.status_slot.generation;
    clock.advance(kStatusCheckPeriod / 2);
    app.tick();
    EXPECT_EQ(app.git.status_slot.generation, asked) << "a status before the minute was up";
    clock.advance(kStatusCheckPeriod / 2);
    ASSERT_TRUE(apptest::tick_until(app, [&] {
      return counted(app.git.unstaged_files) == Paths{"a.txt +1 -1", "kept.log +1 -0"};
    })) << testing::PrintToString(counted(app.git.unstaged_files));
    EXPECT_EQ(app.git.statuses_full, full + 1);
#ifndef NDEBUG
    EXPECT_EQ(tasks::status_check_differences(), differences + 1) << "the kept state missed kept.log";
#else
    EXPECT_EQ(tasks::status_check_differences(), differences) << "only debug builds compare";
#endif
  }
}

// The Graph tab asks nothing while the repository's history stays as it is (with thousands of
// references the check itself costs), and still shows a commit or a deepened clone at once.
TEST(AppWatcher, IdleGraphTabAsksNothingAndHistoryChangesStillShow) {
  appfix::Isolated env;
  gitfix::TempRepo origin;
  for (int i = 0; i < 6; ++i) {
    origin.write("a.txt", std::to_string(i) + "\n");
    origin.commit_all("c" + std::to_string(i));
  }
  gitfix::TempRepo repo(gitfix::TempRepo::Options{.init = false});
  repo.git("clone", "-q", "--depth", "2", "file://" + origin.path().string(), ".");
  appfix::ManualClock clock;
  App app(Theme::dark(), AppOptions{repo.path(), clock.fn(), /*watch=*/true});
  app.set_active_tab(Tab::Graph);
  ASSERT_TRUE(apptest::tick_until(
      app, [&] { return app.watcher.healthy(); }, 20s));
  ASSERT_TRUE(apptest::tick_until(
      app, [&] { return app.graph.git_graph.rows.size() == 2; }, 20s));
  ASSERT_TRUE(appfix::settle(app));

  const Generation before = app.graph.graph_slot.generation;
  for (int i = 0; i < 30; ++i) {
    clock.advance(500ms);
    app.tick();
  }
  EXPECT_EQ(app.graph.graph_slot.generation, before) << "an idle Graph tab asked again";

  repo.git("fetch", "-q", "--deepen=2");
  ASSERT_TRUE(apptest::tick_until(
      app, [&] { return app.graph.git_graph.rows.size() == 4; }, 20s))
      << "the deepened history never showed";
  repo.write("b.txt", "b\n");
  repo.git("add", "b.txt");
  repo.git("commit", "-qm", "mine");
  ASSERT_TRUE(apptest::tick_until(
      app, [&] { return app.graph.git_graph.rows.size() == 5; }, 20s))
      << "the commit never showed";
}

}  // namespace
}  // namespace quor
