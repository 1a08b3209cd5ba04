// Loading the commit list on the Graph tab: when loads go out, what a reload with nothing
// changed costs, how failed and empty loads are asked again, and how a reload keeps the
// selection and the range by commit id.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "graph_scene.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using graphtest::describe;
using graphtest::GraphScene;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(GraphLoad, AnIdleReloadDoesNotWalkAndNewCommitsKeepTheSelectedOne) {
  GraphScene s;
  s.commits(3);
  s.open();
  s.app->set_active_tab(Tab::Graph);
  s.app->tick();
  auto first = s.take();
  EXPECT_THAT(describe(first), ElementsAre("graph"));
  s.answer(first);
  ASSERT_EQ(s.graph().rows.size(), 3u);
  EXPECT_EQ(s.graph().selected_oid, s.ids[0]);
  EXPECT_THAT(s.sent(), ElementsAre("detail " + s.ids[0].substr(0, 7)));

  s.app->tick();
  EXPECT_THAT(s.sent(), IsEmpty()) << "nothing before the period";

  // Same HEAD, same references: the worker answers without walking, the list stays and
  // nothing is asked again.
  s.clock.advance(5s);
  s.app->tick();
  auto reload = s.take();
  ASSERT_THAT(describe(reload), ElementsAre("graph known"));
  WorkerResult reply = tasks::run_graph_task(reload[0]);
  const auto& loaded = std::get<result::GraphLoaded>(reply);
  EXPECT_TRUE(loaded.unchanged);
  EXPECT_TRUE(loaded.rows.empty());
  s.tap->reply(std::move(reply));
  s.app->drain_task_results();
  EXPECT_EQ(s.graph().rows.size(), 3u);
  EXPECT_THAT(s.sent(), IsEmpty());

  // A new commit on top: walked; the selected commit keeps its selection at its new row, and
  // its detail (already shown) is not asked again.
  s.commits(1);
  s.clock.advance(5s);
  s.app->tick();
  s.answer(s.take());
  EXPECT_EQ(s.graph().rows.size(), 4u);
  EXPECT_EQ(s.graph().selected, 1u);
  EXPECT_EQ(s.graph().selected_oid, s.ids[1]);
  EXPECT_THAT(s.sent(), IsEmpty());

  // r forgets HEAD: the next load walks even though nothing changed.
  s.app->graph.reload_graph();
  EXPECT_THAT(s.sent(), ElementsAre("graph"));
}

TEST(GraphLoad, EmptyAndFailedLoadsAreAskedAgainOnlyOnThePeriod) {
  {
    SCOPED_TRACE("an empty repository");
    GraphScene s;
    s.open();
    s.enter();
    EXPECT_TRUE(s.graph().rows.empty());
    EXPECT_FALSE(s.app->graph.graph_slot.error);
    for (int i = 0; i < 10; ++i) {
      s.clock.advance(100ms);
      s.app->tick();
    }
    EXPECT_THAT(s.sent(), IsEmpty());
    s.clock.advance(5s);
    s.app->tick();
    auto reload = s.take();
    ASSERT_THAT(describe(reload), ElementsAre("graph known"));
    // No HEAD then, no HEAD now: unchanged.
    EXPECT_TRUE(std::get<result::GraphLoaded>(tasks::run_graph_task(reload[0])).unchanged);
  }
  {
    SCOPED_TRACE("a repository that went away");
    GraphScene s;
    s.commits(2);
    s.open();
    s.enter();
    ASSERT_EQ(s.graph().rows.size(), 2u);
    fs::remove_all(s.repo.path() / ".git");
    s.clock.advance(5s);
    s.app->tick();
    s.answer(s.take());
    EXPECT_TRUE(s.app->graph.graph_slot.error);
    EXPECT_EQ(s.graph().rows.size(), 2u) << "the shown list stays";
    ASSERT_TRUE(s.app->activity_message());
    EXPECT_EQ(s.app->activity_message()->rfind("graph error: ", 0), 0u) << *s.app->activity_message();
    for (int i = 0; i < 10; ++i) {
      s.clock.advance(100ms);
      s.app->tick();
    }
    EXPECT_THAT(s.sent(), IsEmpty());
    s.clock.advance(5s);
    s.app->tick();
    EXPECT_THAT(s.sent(), ElementsAre("graph known"));
  }
}

// ---------------------------------------------------------------------------------------
// Reconciling a reload with the selection and the range

std::string load_oid(char c) { return std::string(40, c); }

// A straight history from the letters, newest first ("cba": c's parent is b, b's is a).
std::vector<CommitInfo> history(std::string_view letters) {
  std::vector<CommitInfo> out;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    CommitInfo c;
    c.id = load_oid(letters[i]);
    c.short_id = c.id.substr(0, 7);
    if (i + 1 < letters.size()) c.parents = {load_oid(letters[i + 1])};
    c.summary = std::string(1, letters[i]);
    out.push_back(std::move(c));
  }
  return out;
}

// Installs a load of `letters` with HEAD on its first commit and `fingerprint`, as the answer
// to a load the App sends now.
void install(GraphScene& s, std::string_view letters, std::uint64_t fingerprint) {
  s.app->graph.refresh_graph();
  (void)s.take();
  result::GraphLoaded r;
  r.generation = s.app->graph.graph_slot.generation;
  r.rows = git::build_graph(history(letters));
  r.head_oid = load_oid(letters[0]);
  r.ref_fingerprint = fingerprint;
  s.tap->reply(std::move(r));
  s.app->drain_task_results();
}

TEST(GraphLoad, AReloadKeepsTheSelectionAndTheRangeByCommit) {
  struct Case {
    const char* name;
    std::size_t selected;
    std::optional<std::size_t> anchor;
    const char* after;
    std::uint64_t fingerprint;
    std::size_t want_selected;
    std::optional<std::size_t> want_anchor;
    std::vector<std::string> want_sent;
  };
  const std::string a = "aaaaaaa", b = "bbbbbbb", c = "ccccccc", x = "xxxxxxx";
  const std::vector<Case> cases = {
      {"new commits on top keep the commit selected and ask nothing", 0, {}, "edcba", 1, 2, {}, {}},
      {"a rewritten commit keeps its row and its replacement is asked", 0, {}, "xba", 1, 0, {}, {"detail " + x}},
      {"a row past the end is clamped to the last row", 2, {}, "c", 1, 0, {}, {"detail " + c}},
      {"the anchor's commit gone ends visual mode", 2, 0, "xba", 1, 2, {}, {"detail " + a}},
      {"a range with the same HEAD and references stays as shown", 2, 0, "cba", 7, 2, 0, {}},
      {"a range after a change of the references is asked again", 2, 0, "cba", 8, 2, 0, {"range " + a + ".." + c}},
      {"an anchor on the selection after a change asks the commit", 1, 1, "dcba", 8, 2, 2, {"detail " + b}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GraphScene s;
    s.commits(1);
    s.open();
    install(s, "cba", 7);
    (void)s.take();
    GitGraphState& g = s.graph();
    g.selected = k.selected;
    g.selected_oid = g.rows[k.selected].commit.id;
    g.anchor = k.anchor;
    if (g.range_active()) s.app->graph.load_commit_range_detail();
    (void)s.take();

    install(s, k.after, k.fingerprint);
    EXPECT_EQ(g.selected, k.want_selected);
    EXPECT_EQ(g.selected_oid, g.rows[g.selected].commit.id);
    EXPECT_EQ(g.anchor, k.want_anchor);
    EXPECT_EQ(s.sent(), k.want_sent);
    EXPECT_EQ(s.detail().range.has_value(), g.range_active());
  }
}

}  // namespace
}  // namespace quor
