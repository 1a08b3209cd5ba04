// The commit list beyond its first page, with the test standing in for the graph worker: when
// a page is asked for and what it continues from, a history that moved under the loaded rows,
// reloads that keep the pages, the pages dropped on leaving the tab, and the quick first
// screen followed by the exact order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/graph/graph_tasks.h"
#include "git/repo.h"
#include "gitfix/history_fixture.h"
#include "graph_scene.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
using graphtest::describe;
using graphtest::GraphScene;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The rows one layout over the first `n` commits of the repository gives.
std::vector<GraphRow> whole_layout(const gitfix::TempRepo& repo, std::size_t n) {
  auto r = git::open_repo(repo.path());
  EXPECT_TRUE(r);
  auto commits = r->list_commits(n);
  EXPECT_TRUE(commits);
  return git::build_graph(std::move(*commits));
}

std::vector<std::string> ids_of(const std::vector<GraphRow>& rows) {
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(r.commit.id);
  return out;
}

TEST(GraphPages, TheEndAsksForTheNextPageWhichContinuesTheLanesAndReloadsKeepThePages) {
  GraphScene s;
  s.repo.fast_import(gitfix::tangled_history(1'100));
  s.open();
  s.enter();
  ASSERT_EQ(s.graph().rows.size(), 500u);
  EXPECT_FALSE(s.graph().complete);

  // Far from the end nothing more is asked.
  s.app->tick();
  EXPECT_THAT(s.sent(), IsEmpty());

  // End: the last loaded row, and the page after it (one at a time).
  s.app->graph.select_last_row();
  EXPECT_EQ(s.graph().selected, 499u);
  auto page = s.take();
  ASSERT_THAT(describe(page), ElementsAre("detail " + s.graph().rows[499].commit.short_id, "page 500+500"));
  s.app->tick();
  EXPECT_THAT(s.sent(), IsEmpty()) << "a page is already on its way";
  s.answer(page);
  ASSERT_EQ(s.graph().rows.size(), 1000u);
  EXPECT_EQ(s.graph().rows, whole_layout(s.repo, 1000)) << "the lanes continue as in one long layout";

  // The last page ends the history.
  s.app->graph.select_last_row();
  s.serve();
  ASSERT_EQ(s.graph().rows.size(), 1100u);
  EXPECT_TRUE(s.graph().complete);
  EXPECT_EQ(s.graph().rows, whole_layout(s.repo, SIZE_MAX));
  s.app->graph.select_last_row();
  s.serve();
  EXPECT_EQ(s.graph().selected, 1099u);
  s.app->graph.select_last_row();
  s.app->tick();
  EXPECT_THAT(s.sent(), IsEmpty()) << "nothing after the end";

  // A new commit on top: the reload reads as many rows as are loaded, and the selected commit
  // keeps its selection one row further down.
  s.app->graph.move_graph_selection(1000 - 1099);
  s.serve();
  const std::string selected = *s.graph().selected_oid;
  s.repo.write("new.txt", "x\n");
  const std::string top = s.repo.commit_all("on top");
  s.clock.advance(5s);
  s.app->tick();
  auto reload = s.take();
  ASSERT_THAT(describe(reload), ElementsAre("graph known"));
  EXPECT_EQ(std::get<task::LoadGraph>(reload[0]).limit, 1100u);
  s.answer(reload);
  ASSERT_EQ(s.graph().rows.size(), 1100u);
  EXPECT_EQ(s.graph().rows.front().commit.id, top);
  EXPECT_EQ(s.graph().selected_oid, selected);
  EXPECT_EQ(s.graph().selected, 1001u);
}

TEST(GraphPages, APageOfAHistoryThatMovedMeanwhileReadsTheListAgain) {
  GraphScene s;
  s.repo.fast_import(gitfix::tangled_history(700));
  s.open();
  s.enter();
  s.app->graph.select_last_row();
  const std::string selected = *s.graph().selected_oid;
  auto page = s.take();
  ASSERT_THAT(describe(page), ElementsAre("detail " + s.graph().rows[499].commit.short_id, "page 500+500"));
  // A commit on top shifts every position by one: the commit at 499 is no longer there.
  s.repo.write("new.txt", "x\n");
  const std::string top = s.repo.commit_all("on top");
  s.answer(page);
  EXPECT_EQ(s.graph().rows.size(), 500u) << "the page is not appended";
  s.app->tick();
  auto reload = s.take();
  ASSERT_THAT(describe(reload), ElementsAre("graph")) << "read again, walking";
  s.answer(reload);
  EXPECT_EQ(s.graph().rows.front().commit.id, top);
  // The selected commit is now the 501st: the reload reads on to it.
  EXPECT_EQ(s.graph().rows, whole_layout(s.repo, 701));
  EXPECT_EQ(s.graph().selected_oid, selected);
  EXPECT_EQ(s.graph().selected, 500u);
}

TEST(GraphPages, LeavingTheTabKeepsTheFirstPageAndWhatTheSelectionNeeds) {
  GraphScene s;
  s.repo.fast_import(gitfix::tangled_history(1'600));
  s.open();
  s.enter();
  s.app->graph.load_all_history();
  s.serve();
  ASSERT_EQ(s.graph().rows.size(), 1600u);
  ASSERT_TRUE(s.graph().complete);

  struct Case {
    const char* name;
    std::size_t selected;
    std::size_t kept;
  };
  for (const Case& c : {Case{"selection on the first page", 10, 500}, Case{"selection further down", 1200, 1201}}) {
    SCOPED_TRACE(c.name);
    s.app->set_active_tab(Tab::Graph);
    s.serve();
    if (s.graph().rows.size() < 1600) {
      s.app->graph.load_all_history();
      s.serve();
    }
    s.app->graph.move_graph_selection(static_cast<std::int32_t>(c.selected) -
                                      static_cast<std::int32_t>(s.graph().selected));
    s.serve();
    const std::string selected = *s.graph().selected_oid;
    s.app->set_active_tab(Tab::Files);
    s.app->tick();
    EXPECT_EQ(s.graph().rows.size(), c.kept);
    EXPECT_FALSE(s.graph().complete);
    EXPECT_EQ(s.graph().selected_oid, selected);
    // Back on the tab, the pages after the kept rows continue the lanes exactly.
    s.app->set_active_tab(Tab::Graph);
    s.serve();
    s.app->graph.load_all_history();
    s.serve();
    EXPECT_EQ(s.graph().rows, whole_layout(s.repo, SIZE_MAX));
  }
  s.app->set_active_tab(Tab::Files);
  s.app->tick();
}

// On a history whose exact order is slow, the first answer is a quick screen by date; the
// exact order is asked for behind the selected commit's detail and keeps the selection (and the
// window around it) by commit id.
TEST(GraphPages, TheQuickFirstScreenIsFollowedByTheExactOrderKeepingTheSelection) {
  GraphScene s;
  s.commits(8);
  // A skewed history as a quick walk by date would show it: pairs of rows swapped.
  tasks::testing::set_quick_first([](std::vector<CommitInfo> exact) {
    for (std::size_t i = 0; i + 1 < exact.size(); i += 2) std::swap(exact[i], exact[i + 1]);
    return exact;
  });
  struct Reset {
    ~Reset() { tasks::testing::set_quick_first(nullptr); }
  } reset;
  s.open();
  s.app->set_active_tab(Tab::Graph);
  s.app->tick();
  auto first = s.take();
  ASSERT_THAT(describe(first), ElementsAre("graph"));
  EXPECT_TRUE(std::get<task::LoadGraph>(first[0]).quick_first);
  s.answer(first);
  ASSERT_TRUE(s.graph().provisional);
  EXPECT_EQ(s.graph().rows[0].commit.id, s.ids[1]);
  // The detail first, then the exact order, which walks whatever HEAD is.
  auto follow = s.take();
  ASSERT_THAT(describe(follow), ElementsAre("detail " + s.ids[1].substr(0, 7), "graph"));
  EXPECT_FALSE(std::get<task::LoadGraph>(follow[1]).quick_first);
  s.answer({follow[0]});
  s.app->graph.move_graph_selection(2);  // the row of ids[3] in the quick order
  EXPECT_EQ(s.graph().selected_oid, s.ids[3]);
  s.app->graph.git_graph.view.list.scroll = 1;
  auto detail = s.take();
  s.answer(detail);
  s.answer({follow[1]});
  EXPECT_FALSE(s.graph().provisional);
  EXPECT_EQ(ids_of(s.graph().rows), s.ids);
  EXPECT_EQ(s.graph().selected_oid, s.ids[3]);
  EXPECT_EQ(s.graph().selected, 3u);
  EXPECT_EQ(s.graph().view.list.scroll, 2u) << "the window moves with the selection";
  EXPECT_THAT(s.sent(), IsEmpty()) << "the same commit: its detail is not asked again";
}

// The quick first screen as first drawn, nothing moved: the exact order keeps the top of the
// list where it was rather than following the commit that happened to be on the first row;
// once the user has looked elsewhere, what is on the screen keeps its line.
TEST(GraphPages, TheExactOrderKeepsWhatTheUserLooksAtInPlace) {
  struct Case {
    const char* name;
    std::size_t select;  // rows moved before the exact order arrives
    std::size_t scroll;  // the window's first row then (the wheel)
    std::size_t want_selected;
    std::size_t want_scroll;
  };
  // Quick order: the newest commit shown fifth (its clock was behind), the rest in order:
  //   quick  ids[1] ids[2] ids[3] ids[4] ids[0] ids[5] ...
  //   exact  ids[0] ids[1] ids[2] ...
  const Case cases[] = {
      {"untouched: the top stays the top", 0, 0, 0, 0},
      {"a selected row keeps its line", 2, 0, 2 + 1, 1},
      {"the window the wheel moved keeps its top row", 0, 12, 1, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphScene s;
    s.commits(30);
    tasks::testing::set_quick_first([](std::vector<CommitInfo> exact) {
      std::rotate(exact.begin(), exact.begin() + 1, exact.begin() + 5);
      return exact;
    });
    struct Reset {
      ~Reset() { tasks::testing::set_quick_first(nullptr); }
    } reset;
    s.open();
    s.app->set_active_tab(Tab::Graph);
    s.app->tick();
    s.answer(s.take());
    ASSERT_TRUE(s.graph().provisional);
    ASSERT_EQ(s.graph().rows[4].commit.id, s.ids[0]);
    auto follow = s.take();
    ASSERT_THAT(describe(follow), ElementsAre("detail " + s.ids[1].substr(0, 7), "graph"));
    s.answer({follow[0]});
    s.graph().view.list.height = 10;
    if (c.select) s.app->graph.move_graph_selection(static_cast<std::int32_t>(c.select));
    s.graph().view.list.scroll = c.scroll;
    const std::string selected = *s.graph().selected_oid;
    s.answer(s.take());
    s.answer({follow[1]});
    EXPECT_FALSE(s.graph().provisional);
    EXPECT_EQ(s.graph().selected, c.want_selected);
    EXPECT_EQ(s.graph().view.list.scroll, c.want_scroll);
    EXPECT_EQ(s.graph().selected_oid, s.graph().rows[s.graph().selected].commit.id);
    if (c.select || c.scroll) {
      EXPECT_EQ(s.graph().selected_oid, selected) << "a commit the user chose stays chosen";
    } else {
      EXPECT_THAT(s.sent(), ElementsAre("detail " + s.ids[0].substr(0, 7)));
    }
  }
}

// Two lines of history: "main" (the older commits) and "side" (600 commits, all newer), as a
// shallow clone 100 commits deep sees them: 100 of side, then 100 of main.
std::string two_lines() {
  std::string out;
  auto commit = [&](const std::string& branch, int mark, std::int64_t time, int from) {
    const std::string when = std::to_string(time) + " +0000\n";
    const std::string msg = branch + " " + std::to_string(mark) + "\n";
    out += "commit refs/heads/" + branch + "\nmark :" + std::to_string(mark) + "\n";
    out += "author Dev <dev@quor.invalid> " + when + "committer Dev <dev@quor.invalid> " + when;
    out += "data " + std::to_string(msg.size()) + "\n" + msg;
    if (from) out += "from :" + std::to_string(from) + "\n";
    out += "M 644 inline f\ndata " + std::to_string(msg.size()) + "\n" + msg + "\n";
  };
  for (int i = 1; i <= 200; ++i) commit("main", i, 1'600'000'000 + i * 60, i - 1);
  for (int j = 1; j <= 600; ++j) commit("side", 1000 + j, 1'600'100'000 + j * 60, j == 1 ? 1 : 999 + j);
  return out;
}

// A deepened shallow clone puts hundreds of commits above the selected one, beyond as many rows
// as were loaded: the reload reads on until it reaches the selected commit, which stays selected.
TEST(GraphPages, AfterADeepenTheSelectedCommitStaysSelectedBeyondTheRowsItHad) {
  gitfix::TempRepo origin;
  origin.fast_import(two_lines());
  origin.git("checkout", "-q", "main");
  GraphScene s;
  s.repo.remove(".git");
  s.repo.git("clone", "-q", "--depth", "100", "--no-single-branch", "file://" + origin.path().string(), ".");
  s.open();
  s.enter();
  ASSERT_EQ(s.graph().rows.size(), 200u);
  ASSERT_TRUE(s.graph().complete);
  const std::string boundary = s.graph().rows[199].commit.id;  // main's oldest in the clone
  s.app->graph.select_last_row();
  s.serve();
  ASSERT_EQ(s.graph().selected_oid, boundary);

  s.repo.git("fetch", "-q", "--deepen", "600");
  s.app->graph.reload_graph();
  s.serve();
  ASSERT_EQ(s.graph().rows.size(), 800u) << "read on to the selected commit";
  EXPECT_EQ(s.graph().selected_oid, boundary);
  EXPECT_EQ(s.graph().rows[s.graph().selected].commit.id, boundary);
  EXPECT_EQ(s.graph().selected, 699u);
  EXPECT_EQ(s.app->current_toast(), nullptr) << "nothing was lost";
}

// Tab in the search palette moves its scope (everywhere, authors, messages, ids) and searches
// the same text again there; the scope travels with the search.
TEST(GraphPages, TheSearchScopeTravelsWithTheSearch) {
  GraphScene s;
  s.commits(3);  // "commit 0" … "commit 2" by Quor Test
  s.open();
  s.enter();
  auto search = [&] {
    s.clock.advance(1s);
    s.app->tick();
    std::optional<git::HistoryScope> scope;
    const auto sent = s.take();
    for (const auto& t : sent)
      if (const auto* q = std::get_if<task::SearchHistory>(&t)) scope = q->scope;
    s.answer(sent);
    s.serve();
    return scope;
  };
  HistorySearchState& h = s.app->graph.history_search;
  s.app->graph.open_history_search();
  h.query = "commit";
  s.app->graph.history_query_edited();
  EXPECT_EQ(search(), git::HistoryScope::All);
  EXPECT_EQ(h.hits.size(), 3u);
  s.app->graph.cycle_history_scope();
  EXPECT_TRUE(h.hits.empty()) << "the hits of the other scope are gone at once";
  EXPECT_EQ(search(), git::HistoryScope::Author);
  EXPECT_TRUE(h.hits.empty()) << "no author is called commit";
  h.query = "quor";
  s.app->graph.history_query_edited();
  EXPECT_EQ(search(), git::HistoryScope::Author);
  EXPECT_EQ(h.hits.size(), 3u);
  s.app->graph.cycle_history_scope();
  EXPECT_EQ(search(), git::HistoryScope::Message);
  EXPECT_TRUE(h.hits.empty());
  s.app->graph.cycle_history_scope();
  EXPECT_EQ(search(), git::HistoryScope::Id);
  s.app->graph.cycle_history_scope();
  EXPECT_EQ(h.scope, git::HistoryScope::All);
}

// The history cache directory the program was given travels with every request that walks
// the history; none is given in the tests, so they write nothing under the user's home.
TEST(GraphPages, TheHistoryCacheDirectoryTravelsWithTheWalks) {
  GraphScene s;
  s.repo.fast_import(gitfix::tangled_history(600));
  const std::filesystem::path cache = s.repo.root() / "cache";
  // A walk has filled the cache: the first load is the exact order, with no follow-up.
  ASSERT_TRUE(git::open_repo(s.repo.path())->list_commits(0, 500, git::HistoryOptions{cache}));
  s.app = std::make_unique<App>(
      Theme::dark(),
      AppOptions{.start_dir = s.repo.path(), .clock = s.clock.fn(), .watch = false, .history_cache = cache});
  s.tap = std::make_unique<apptest::WorkerTap>(*s.app);
  s.app->set_active_tab(Tab::Graph);
  s.app->tick();
  auto load = s.take();
  ASSERT_THAT(describe(load), ElementsAre("graph"));
  EXPECT_EQ(std::get<task::LoadGraph>(load[0]).history.cache_dir, cache);
  s.answer(load);
  s.take();
  s.app->graph.select_last_row();
  auto page = s.take();
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(std::get<task::LoadGraphPage>(page[1]).history.cache_dir, cache);
  s.app->graph.open_history_search();
  s.app->graph.history_search.query = "commit";
  s.app->graph.history_query_edited();
  s.clock.advance(1s);
  s.app->tick();
  bool searched = false;
  for (const auto& t : s.take())
    if (const auto* q = std::get_if<task::SearchHistory>(&t)) {
      searched = true;
      EXPECT_EQ(q->history.cache_dir, cache);
    }
  EXPECT_TRUE(searched);

  GraphScene plain;
  plain.commits(1);
  plain.open();
  plain.app->set_active_tab(Tab::Graph);
  plain.app->tick();
  auto first = plain.take();
  ASSERT_THAT(describe(first), ElementsAre("graph"));
  EXPECT_TRUE(std::get<task::LoadGraph>(first[0]).history.cache_dir.empty());
}

}  // namespace
}  // namespace quor
