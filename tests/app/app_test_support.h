// Helpers shared by the App tests.
//
// WorkerTap puts the test in the workers' place: it swaps the App's task queues and result
// queue for its own, so the test sees every task the App sends and chooses which replies
// arrive, and in what order. Replies are still computed by the real task bodies
// (tasks::run_git_task) on real repositories, so only the timing is staged.
//
//   App app(...);
//   WorkerTap tap(app);                 // the App's own workers are cut off from now on
//   app.git.select_file("a.txt", false);
//   auto sent = tap.git_tasks();        // the LoadDiff just sent
//   tap.reply(tasks::run_git_task(sent[0]));
//   app.drain_task_results();
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/app.h"
#include "core/channel.h"

namespace quor::apptest {

class WorkerTap {
 public:
  explicit WorkerTap(App& app) {
    auto [gtx, grx] = make_channel<GitTask>();
    auto [rtx, rrx] = make_channel<GraphTask>();
    auto [ftx, frx] = make_channel<FilesTask>();
    auto [stx, srx] = make_channel<SearchTask>();
    auto [otx, orx] = make_channel<WorkerResult>();
    app.tasks.git_tx = std::move(gtx);
    app.tasks.graph_tx = std::move(rtx);
    app.tasks.files_tx = std::move(ftx);
    app.tasks.search_tx = std::move(stx);
    app.tasks.result_rx = std::move(orx);
    git_ = std::move(grx);
    graph_ = std::move(rrx);
    files_ = std::move(frx);
    search_ = std::move(srx);
    results_ = std::move(otx);
  }

  // Every git task sent since the last call, in order.
  std::vector<GitTask> git_tasks() { return take(git_); }
  std::vector<GraphTask> graph_tasks() { return take(graph_); }
  std::vector<FilesTask> files_tasks() { return take(files_); }
  std::vector<SearchTask> search_tasks() { return take(search_); }

  void reply(WorkerResult r) { results_.send(std::move(r)); }

 private:
  template <class T>
  static std::vector<T> take(Receiver<T>& rx) {
    std::vector<T> out;
    while (auto t = rx.try_recv()) out.push_back(std::move(*t));
    return out;
  }

  Receiver<GitTask> git_;
  Receiver<GraphTask> graph_;
  Receiver<FilesTask> files_;
  Receiver<SearchTask> search_;
  Sender<WorkerResult> results_;
};

// Sets PATH for the scope of a test and puts the old value back.
class PathGuard {
 public:
  explicit PathGuard(const std::string& path) {
    const char* old = std::getenv("PATH");
    if (old) old_ = old;
    ::setenv("PATH", path.c_str(), 1);
  }
  ~PathGuard() {
    if (old_) ::setenv("PATH", old_->c_str(), 1);
    else ::unsetenv("PATH");
  }
  PathGuard(const PathGuard&) = delete;
  PathGuard& operator=(const PathGuard&) = delete;

 private:
  std::optional<std::string> old_;
};

// Ticks until `done` holds or the timeout passes; returns whether it held.
inline bool tick_until(App& app, const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  auto until = Clock::now() + timeout;
  while (Clock::now() < until) {
    app.tick();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Drains results (without ticking, so nothing is re-requested) until `done` holds.
inline bool drain_until(App& app, const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  auto until = Clock::now() + timeout;
  while (Clock::now() < until) {
    app.drain_task_results();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

inline std::vector<std::string> paths_of(const std::vector<git::FileEntry>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.path);
  return out;
}

inline const task::LoadDiff* as_diff(const GitTask& t) { return std::get_if<task::LoadDiff>(&t); }
inline const task::LoadStatus* as_status(const GitTask& t) { return std::get_if<task::LoadStatus>(&t); }

// The added lines of the installed diff, joined with "\n": enough to tell two versions apart.
inline std::string added_lines(const App& app) {
  std::string out;
  if (!app.git.highlighted_diff) return "<none>";
  for (const auto& h : app.git.highlighted_diff->diff.hunks)
    for (const auto& l : h.lines)
      if (l.kind == git::LineKind::Added) out += (out.empty() ? "" : "\n") + l.content;
  return out;
}

}  // namespace quor::apptest
