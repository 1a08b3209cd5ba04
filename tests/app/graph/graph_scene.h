// A Graph-tab scene for the App tests: a real repository, an App on it with a hand-moved
// clock, and the test standing in for the graph worker (WorkerTap): every task the App sends
// is seen, and answered by the real task code only when the test says so.
//
//   GraphScene s;
//   s.commits(3);                 // ids newest first in s.ids
//   s.open();
//   s.enter();                    // Graph tab, first load and first detail answered
//   s.app->graph.move_graph_selection(1);
//   auto sent = s.take();         // the LoadCommitDetail just sent
//   s.answer(sent);
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "../app_test_support.h"
#include "app/app.h"
#include "app/task_coordinator.h"
#include "appfix/app_fixture.h"
#include "gitfix/git_fixture.h"

namespace quor::graphtest {

// A task in a few words: "graph", "detail <7>", "range <7>..<7>", "file <7> <path>",
// "rangefile <7>..<7> <path>" (ids cut to 7 characters).
inline std::string describe(const GraphTask& t) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, task::LoadGraph>) return x.known ? "graph known" : "graph";
        else if constexpr (std::is_same_v<T, task::LoadGraphPage>)
          return "page " + std::to_string(x.skip) + "+" + std::to_string(x.limit);
        else if constexpr (std::is_same_v<T, task::SearchHistory>) return "search " + x.text;
        else if constexpr (std::is_same_v<T, task::LoadCommitDetail>) return "detail " + x.commit_id.substr(0, 7);
        else if constexpr (std::is_same_v<T, task::LoadRangeFiles>)
          return "range " + x.oldest_id.substr(0, 7) + ".." + x.newest_id.substr(0, 7);
        else if constexpr (std::is_same_v<T, task::LoadCommitFileDiff>)
          return "file " + x.commit_id.substr(0, 7) + " " + x.path + " " + std::to_string(x.context_lines);
        else
          return "rangefile " + x.oldest_id.substr(0, 7) + ".." + x.newest_id.substr(0, 7) + " " + x.path + " " +
                 std::to_string(x.context_lines);
      },
      t);
}

inline std::vector<std::string> describe(const std::vector<GraphTask>& ts) {
  std::vector<std::string> out;
  for (const auto& t : ts) out.push_back(describe(t));
  return out;
}

struct GraphScene {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  appfix::ManualClock clock;
  std::unique_ptr<App> app;
  std::unique_ptr<apptest::WorkerTap> tap;
  std::vector<std::string> ids;  // newest first

  // `n` commits on a straight line, each adding one file "f<i>.txt".
  void commits(int n) {
    for (int i = 0; i < n; ++i) {
      repo.write("f" + std::to_string(ids.size()) + ".txt", "line\n");
      ids.insert(ids.begin(), repo.commit_all("commit " + std::to_string(ids.size())));
    }
  }
  void open() {
    app = std::make_unique<App>(Theme::dark(), AppOptions{repo.path(), clock.fn()});
    tap = std::make_unique<apptest::WorkerTap>(*app);
  }
  // The graph tasks sent since the last call.
  std::vector<GraphTask> take() { return tap->graph_tasks(); }
  std::vector<std::string> sent() { return describe(take()); }
  // Answers the tasks with the real task code, in order, and installs the answers.
  void answer(const std::vector<GraphTask>& ts) {
    for (const auto& t : ts)
      tap->reply(tasks::run_graph_task(t, [this](WorkerResult&& r) { tap->reply(std::move(r)); }));
    app->drain_task_results();
  }
  // Answers everything sent, and what the answers make the App ask, until it asks nothing.
  void serve() {
    for (int i = 0; i < 10; ++i) {
      auto ts = take();
      if (ts.empty()) return;
      answer(ts);
    }
    ADD_FAILURE() << "the App kept asking";
  }
  // The Graph tab, its first load and the detail of the first commit.
  void enter() {
    app->set_active_tab(Tab::Graph);
    app->tick();
    serve();
  }
  GitGraphState& graph() { return app->graph.git_graph; }
  CommitDetailState& detail() { return app->graph.commit_detail; }
};

}  // namespace quor::graphtest
