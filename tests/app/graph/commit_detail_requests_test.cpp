// The commit detail's requests on a real repository: which answers are installed, file diffs
// that belong to another commit, failures and their retries, and the view toggles with their
// preferences.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/prefs.h"
#include "graph_scene.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
using graphtest::describe;
using graphtest::GraphScene;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(CommitDetailRequests, OnlyTheNewestAnswerIsShownAndAFileDiffStaysWithItsCommit) {
  GraphScene s;
  s.commits(3);
  s.open();
  s.enter();
  ASSERT_TRUE(s.detail().detail);
  EXPECT_EQ(s.detail().detail->info.id, s.ids[0]);

  // The diff of a file of the first commit is on its way when another commit is selected.
  s.app->graph.select_commit_file(s.ids[0], "f2.txt");
  auto file = s.take();
  ASSERT_THAT(describe(file), ElementsAre("file " + s.ids[0].substr(0, 7) + " f2.txt 3"));
  s.app->graph.move_graph_selection(1);
  s.app->graph.move_graph_selection(1);
  auto details = s.take();
  ASSERT_EQ(details.size(), 2u);
  s.answer(file);
  EXPECT_FALSE(s.detail().file_diff) << "a diff of commit A under commit B";
  EXPECT_FALSE(s.app->graph.commit_file_diff_slot.in_flight);
  EXPECT_FALSE(s.app->graph.commit_file_diff_slot.stale);

  // Two moves in one go: only the second answer is installed, whatever the order they come in.
  s.answer({details[1], details[0]});
  ASSERT_TRUE(s.detail().detail);
  EXPECT_EQ(s.detail().detail->info.id, s.ids[2]);

  // A range's file diff is asked as a range.
  s.app->graph.extend_graph_selection(-2);
  s.serve();
  ASSERT_TRUE(s.detail().range);
  // From the bottom row (the root commit) to the top row: every file, against the empty tree.
  EXPECT_EQ(s.detail().range->files.size(), 3u);
  s.app->graph.select_commit_file("", "f1.txt");
  auto range_file = s.take();
  EXPECT_THAT(describe(range_file),
              ElementsAre("rangefile " + s.ids[2].substr(0, 7) + ".." + s.ids[0].substr(0, 7) + " f1.txt 3"));
  s.answer(range_file);
  ASSERT_TRUE(s.detail().file_diff);
  EXPECT_EQ(s.detail().file_diff->path, "f1.txt");
}

TEST(CommitDetailRequests, AFailedRangeIsShownAsAnErrorAndAskedAgainAsARangeAfterAPause) {
  GraphScene s;
  s.commits(3);
  s.open();
  s.enter();
  s.app->graph.extend_graph_selection(2);
  auto range = s.take();
  ASSERT_EQ(range.size(), 1u);
  s.tap->reply(std::visit([](const auto& t) -> WorkerResult { return failure_for(t, "object not found"); }, range[0]));
  s.app->drain_task_results();
  EXPECT_EQ(s.detail().shown_error(s.graph().selected_oid), std::optional<std::string_view>("object not found"));

  for (int i = 0; i < 10; ++i) {
    s.clock.advance(100ms);
    s.app->tick();
  }
  EXPECT_THAT(s.sent(), IsEmpty()) << "not on every tick";
  s.clock.advance(2s);
  s.app->tick();
  EXPECT_THAT(s.sent(), ElementsAre("range " + s.ids[2].substr(0, 7) + ".." + s.ids[0].substr(0, 7)));
}

TEST(CommitDetailRequests, TogglesAskWhatTheyChangeAndPersist) {
  GraphScene s;
  s.commits(2);
  s.open();
  s.enter();
  s.app->graph.select_commit_file(s.ids[0], "f1.txt");
  s.serve();
  ASSERT_TRUE(s.detail().file_diff);
  s.detail().view.unified_hscroll = 5;

  s.app->graph.toggle_commit_diff_mode();
  EXPECT_THAT(s.sent(), ElementsAre("file " + s.ids[0].substr(0, 7) + " f1.txt 9999"));
  EXPECT_EQ(s.detail().view.unified_hscroll, 5u) << "the same file keeps its place";
  s.app->graph.toggle_commit_diff_mode();
  EXPECT_THAT(s.sent(), ElementsAre("file " + s.ids[0].substr(0, 7) + " f1.txt 3"));
  s.app->graph.toggle_commit_diff_layout();
  s.app->graph.toggle_commit_files_view();
  EXPECT_THAT(s.sent(), IsEmpty());
  EXPECT_TRUE(s.detail().file_diff) << "the layout does not change what is shown";

  s.app->graph.load_commit_file_diff("f0.txt");
  EXPECT_EQ(s.detail().view.unified_hscroll, 0u) << "another file starts at the left";

  EXPECT_EQ(prefs::get("commit.diff_mode"), "compact");
  EXPECT_EQ(prefs::get("commit.diff_layout"), "side_by_side");
  EXPECT_EQ(prefs::get("commit.files_tree_mode"), "true");
  s.app->graph.toggle_commit_diff_mode();
  App again(Theme::dark(), AppOptions{s.repo.path(), s.clock.fn()});
  EXPECT_TRUE(again.graph.commit_detail.full_file);
  EXPECT_TRUE(again.graph.commit_detail.side_by_side);
  EXPECT_TRUE(again.graph.commit_detail.files_tree);
}

}  // namespace
}  // namespace quor
