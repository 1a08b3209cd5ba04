// Selecting commits and ranges on the Graph tab: what each move, extension, command and
// toggle leaves selected, and which requests it sends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "graph_scene.h"

namespace quor {
namespace {

using graphtest::GraphScene;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A 40-character id made of one repeated letter, so its first 7 characters match the
// "aaaaaaa".."ddddddd" strings the cases expect in "detail" and "range" descriptions.
std::string sel_oid(char c) { return std::string(40, c); }

// Four hand-made commits "dcba" (newest first) installed as the list, row 0 selected and its
// detail request taken.
void four_commits(GraphScene& s) {
  // One real commit lets the App open on a repository; its rows are then replaced by the hand-made
  // list below.
  s.commits(1);
  s.open();
  // The load this sends is thrown away by the take that follows, but the slot keeps its
  // generation, which the hand-made reply copies below.
  s.app->graph.refresh_graph();
  (void)s.take();
  std::vector<CommitInfo> commits;
  for (char c : std::string("dcba")) {
    CommitInfo info;
    info.id = sel_oid(c);
    info.short_id = info.id.substr(0, 7);
    // Each commit's parent is the next older letter and 'a' has none, so the list is one straight
    // line: row 0 is d, row 1 c, row 2 b, row 3 a.
    if (c != 'a') info.parents = {sel_oid(static_cast<char>(c - 1))};
    commits.push_back(std::move(info));
  }
  result::GraphLoaded r;
  // The reply answers the pending load by carrying the same generation it was sent with.
  r.generation = s.app->graph.graph_slot.generation;
  r.rows = git::build_graph(std::move(commits));
  s.tap->reply(std::move(r));
  s.app->drain_task_results();
  (void)s.take();
}

// Each case starts from a fresh scene with row 0 (d) selected and checks the row, anchor and last
// request its steps leave; for example a move of 99 clamps to row 3 and sends "detail aaaaaaa",
// and an extension of 2 from row 0 keeps anchor 0, selects row 2 and sends "range
// bbbbbbb..ddddddd", oldest id first.
TEST(GraphSelection, MovesExtensionsAndCommandsRequestWhatTheyShow) {
  struct Case {
    const char* name;
    std::function<void(App&)> steps;
    std::size_t selected;
    std::optional<std::size_t> anchor;
    std::vector<std::string> sent;  // by the last step
  };
  const std::string a = "aaaaaaa", b = "bbbbbbb", c = "ccccccc", d = "ddddddd";
  const std::vector<Case> cases = {
      {"moving up at the first row asks nothing", [](App& app) { app.graph.move_graph_selection(-1); }, 0, {}, {}},
      {"a move is clamped to the list", [](App& app) { app.graph.move_graph_selection(99); }, 3, {}, {"detail " + a}},
      {"moving at the edge with a range shown drops it and asks the commit",
       [](App& app) {
         // Going to row 3 and extending back to row 0 leaves a range anchored at 3; the move of -1
         // at row 0 cannot move, yet it still drops the range and the anchor.
         app.graph.move_graph_selection(3);
         app.graph.extend_graph_selection(-3);
         app.graph.move_graph_selection(-1);
       },
       0,
       {},
       {"detail " + d}},
      {"V starts visual mode without asking anything",
       [](App& app) { app.graph.toggle_graph_visual_mode(); },
       0,
       0,
       {}},
      {"V twice leaves visual mode and asks the commit",
       [](App& app) {
         app.graph.toggle_graph_visual_mode();
         app.graph.toggle_graph_visual_mode();
       },
       0,
       {},
       {"detail " + d}},
      {"an extension asks the range, oldest first",
       [](App& app) { app.graph.extend_graph_selection(2); },
       2,
       0,
       {"range " + b + ".." + d}},
      {"extending back onto the anchor asks the commit",
       [](App& app) {
         // Returning onto the anchor row keeps the anchor set (anchor 0) but asks for a single
         // commit again.
         app.graph.extend_graph_selection(2);
         app.graph.extend_graph_selection(-2);
       },
       0,
       0,
       {"detail " + d}},
      {"Esc leaves visual mode and asks the commit",
       [](App& app) {
         app.graph.extend_graph_selection(1);
         app.graph.clear_graph_range();
       },
       1,
       {},
       {"detail " + c}},
      {"selecting a commit in visual mode extends the range",
       [](App& app) {
         // After V sets anchor 0, selecting b's id at row 2 acts as an extension rather than a
         // jump.
         app.graph.toggle_graph_visual_mode();
         app.graph.select_graph_commit(std::string(40, 'b'));
       },
       2,
       0,
       {"range " + b + ".." + d}},
      {"a Shift+click extends the range from the selection",
       [](App& app) { app.graph.extend_graph_to_commit(std::string(40, 'a')); },
       3,
       0,
       {"range " + a + ".." + d}},
      {"focusing a commit leaves visual mode",
       [](App& app) {
         app.graph.extend_graph_selection(1);
         app.graph.focus_graph_commit(std::string(40, 'a'));
       },
       3,
       {},
       {"detail " + a}},
      {"ids of no row change nothing",
       [](App& app) {
         // Empty, short and unknown ids, and a known commit with an empty path, must leave row 0
         // selected and send nothing.
         app.graph.select_graph_commit("");
         app.graph.select_graph_commit("zzz");
         app.graph.focus_graph_commit("zzz");
         app.graph.extend_graph_to_commit("zzz");
         app.graph.select_commit_file("zzz", "f0.txt");
         app.graph.select_commit_file(std::string(40, 'c'), "");
       },
       0,
       {},
       {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GraphScene s;
    four_commits(s);
    // A nonzero scroll lets the last check see that any case that sent a request reset the detail
    // view to 0.
    s.detail().view.scroll = 7;
    std::vector<std::string> sent;
    k.steps(*s.app);
    // This collects what every step sent, not just the last one.
    sent = s.sent();
    // Only what the last step sent counts: earlier steps of a case set the scene.
    if (!sent.empty()) sent = {sent.back()};
    EXPECT_EQ(s.graph().selected, k.selected);
    // The stored id must follow the selected row index.
    EXPECT_EQ(s.graph().selected_oid, s.graph().rows[k.selected].commit.id);
    EXPECT_EQ(s.graph().anchor, k.anchor);
    EXPECT_EQ(sent, k.sent);
    // The detail holds a range exactly when the graph reports an active range.
    EXPECT_EQ(s.detail().range.has_value(), s.graph().range_active());
    if (!k.sent.empty()) { EXPECT_EQ(s.detail().view.scroll, 0u) << "a new commit or range starts at the top"; }
  }
}

TEST(GraphSelection, NothingHappensOnAnEmptyList) {
  GraphScene s;
  s.commits(1);
  s.open();
  // Only one commit, with no refresh and no Graph tab, so no rows are installed; toggle, move and
  // extend must leave the anchor and stored id empty and send nothing.
  s.app->graph.toggle_graph_visual_mode();
  s.app->graph.move_graph_selection(1);
  s.app->graph.extend_graph_selection(1);
  EXPECT_FALSE(s.graph().anchor);
  EXPECT_FALSE(s.graph().selected_oid);
  EXPECT_THAT(s.sent(), IsEmpty());
}

}  // namespace
}  // namespace quor
