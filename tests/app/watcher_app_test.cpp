// The file-system watcher as the App uses it: changes made outside the program refresh the
// status, and an idle Git tab asks for nothing while the watcher is healthy.
#include <gtest/gtest.h>

#include <chrono>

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
