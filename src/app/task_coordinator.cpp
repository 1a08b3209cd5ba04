#include "app/task_coordinator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/files/files_tasks.h"
#include "app/git/git_tasks.h"
#include "app/graph/graph_tasks.h"
#include "app/search/search_tasks.h"
#include "core/memory.h"
#include "core/thread_name.h"

namespace quor {

namespace {

// Runs one task; nothing escapes: an exception becomes the task's error reply.
template <class Task, class Run>
WorkerResult run_guarded(const Task& task, Run&& run) {
  try {
    return run(task);
  } catch (const std::exception& e) {
    return std::visit(
        [&](const auto& t) -> WorkerResult { return failure_for(t, std::string("internal error: ") + e.what()); },
        task);
  } catch (...) {
    return std::visit([](const auto& t) -> WorkerResult { return failure_for(t, "internal error"); }, task);
  }
}

// Worker threads alive, and those of them whose coordinator has been dropped. A thread's
// count drops in the destructor of its first thread-local object, which runs after those
// constructed later (the libraries' own).
std::atomic<int> live_workers{0};
std::atomic<int> orphaned_workers{0};

}  // namespace

struct TaskCoordinator::WorkerGroup {
  std::mutex mutex;
  int alive = 0;
  bool dropped = false;

  void add() {
    std::lock_guard lock(mutex);
    ++alive;
    live_workers.fetch_add(1);
  }
  void remove() {
    std::lock_guard lock(mutex);
    --alive;
    live_workers.fetch_sub(1);
    if (dropped) orphaned_workers.fetch_sub(1);
  }
  void drop() {
    std::lock_guard lock(mutex);
    if (dropped) return;
    dropped = true;
    orphaned_workers.fetch_add(alive);
  }
  bool is_dropped() {
    std::lock_guard lock(mutex);
    return dropped;
  }
};

void TaskCoordinator::GroupOwner::reset() {
  if (group) group->drop();
  group.reset();
}

namespace {

struct LiveWorker {
  explicit LiveWorker(std::shared_ptr<TaskCoordinator::WorkerGroup> g) : group(std::move(g)) {}
  ~LiveWorker() { group->remove(); }
  LiveWorker(const LiveWorker&) = delete;
  LiveWorker& operator=(const LiveWorker&) = delete;
  std::shared_ptr<TaskCoordinator::WorkerGroup> group;
};

// Every worker thread started and not joined yet, with the group it belongs to. Threads are
// never detached: the waits below join those of dropped coordinators, so that a test binary
// ends only after they have ended completely (the libraries' per-thread state released too).
// Never destroyed, so that threads still running at exit are left alone.
struct Registry {
  std::mutex mutex;
  std::vector<std::pair<std::shared_ptr<TaskCoordinator::WorkerGroup>, std::thread>> threads;
};
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

template <class Task, class Body>
void start_worker(const std::shared_ptr<TaskCoordinator::WorkerGroup>& group, const char* name, Receiver<Task> rx,
                  Sender<WorkerResult> out, Body body) {
  group->add();  // counted from here, so that a wait never misses a starting thread
  try {
    std::thread thread([group = group, name, rx = std::move(rx), out = std::move(out), body]() mutable {
      thread_local LiveWorker live(std::move(group));  // now `live` takes the count down at exit
      set_current_thread_name(name);
      while (auto task = rx.recv()) body(*task, out);
    });
    std::lock_guard lock(registry().mutex);
    registry().threads.emplace_back(group, std::move(thread));
  } catch (const std::system_error&) {
    group->remove();
    // Not started: its queue lost its receiver with the thread object, so sends to it fail
    // and the requests meant for it stay in flight. The rest of the program carries on.
  }
}

}  // namespace

namespace {
bool wait_until_zero(const std::atomic<int>& count, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (count.load() > 0) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}
}  // namespace

namespace {

// Joins the threads of dropped coordinators (they have left their loop: their queues are
// closed and the counts say they are ending).
void join_dropped() {
  std::vector<std::thread> done;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto it = r.threads.begin(); it != r.threads.end();) {
      if (it->first->is_dropped()) {
        done.push_back(std::move(it->second));
        it = r.threads.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (std::thread& t : done)
    if (t.joinable()) t.join();
}

}  // namespace

bool wait_for_workers_to_end(std::chrono::milliseconds timeout) {
  if (!wait_until_zero(live_workers, timeout)) return false;
  join_dropped();
  return true;
}
bool wait_for_dropped_workers_to_end(std::chrono::milliseconds timeout) {
  if (!wait_until_zero(orphaned_workers, timeout)) return false;
  join_dropped();
  return true;
}

TaskCoordinator::TaskCoordinator() {
  owner_.group = std::make_shared<WorkerGroup>();
  const auto& group = owner_.group;
  auto [ftx, frx] = make_channel<FilesTask>();
  auto [gtx, grx] = make_channel<GitTask>();
  auto [rtx, rrx] = make_channel<GraphTask>();
  auto [stx, srx] = make_channel<SearchTask>();
  auto [otx, orx] = make_channel<WorkerResult>();
  auto [ctx, crx] = make_channel<CopyTask>();
  copy_tx = std::move(ctx);
  files_tx = std::move(ftx);
  git_tx = std::move(gtx);
  graph_tx = std::move(rtx);
  search_tx = std::move(stx);
  result_rx = std::move(orx);

  start_worker(
      group, "quor-files-worker", std::move(frx), otx,
      [](const FilesTask& t, const Sender<WorkerResult>& out) { out.send(run_guarded(t, tasks::run_files_task)); });
  start_worker(group, "quor-git-worker", std::move(grx), otx, [](const GitTask& t, const Sender<WorkerResult>& out) {
    out.send(run_guarded(t, tasks::run_git_task));
  });
  start_worker(
      group, "quor-graph-worker", std::move(rrx), otx, [](const GraphTask& t, const Sender<WorkerResult>& out) {
        const auto partial = [&out](WorkerResult&& r) { out.send(std::move(r)); };
        out.send(run_guarded(t, [&partial](const GraphTask& task) { return tasks::run_graph_task(task, partial); }));
        // A list load, a page or a search can walk the whole history: its working set is
        // given back rather than kept by this thread for the rest of the session.
        if (!std::holds_alternative<task::LoadCommitDetail>(t) &&
            !std::holds_alternative<task::LoadCommitFileDiff>(t) && !std::holds_alternative<task::LoadRangeFiles>(t) &&
            !std::holds_alternative<task::LoadRangeFileDiff>(t))
          memory::release_free_memory();
      });
  start_worker(group, "quor-global-search-worker", std::move(srx), otx,
               [](const SearchTask& t, const Sender<WorkerResult>& out) { tasks::run_search_task(t, out); });
  start_worker(group, "quor-copy-worker", std::move(crx), otx, [](const CopyTask& t, const Sender<WorkerResult>& out) {
    out.send(run_guarded(std::variant<CopyTask>{t},
                         [](const std::variant<CopyTask>& v) -> WorkerResult { return tasks::run(std::get<0>(v)); }));
  });
}

namespace tasks {

WorkerResult run_git_task(const GitTask& task) {
  return std::visit([](const auto& t) -> WorkerResult { return run(t); }, task);
}
WorkerResult run_graph_task(const GraphTask& task, const std::function<void(WorkerResult&&)>& partial) {
  return std::visit(
      [&partial](const auto& t) -> WorkerResult {
        if constexpr (std::is_same_v<std::decay_t<decltype(t)>, task::SearchHistory>)
          return run(t, [&partial](result::HistoryHits&& hits) {
            if (partial) partial(std::move(hits));
          });
        else return run(t);
      },
      task);
}
WorkerResult run_files_task(const FilesTask& task) {
  return std::visit([](const auto& t) -> WorkerResult { return run(t); }, task);
}
void run_search_task(const SearchTask& task, const Sender<WorkerResult>& out) {
  // The chunks already sent stand; whatever escapes the search ends it with an error.
  if (const auto* search = std::get_if<GlobalSearchTask>(&task)) {
    result::SearchDone done{search->generation, false, std::nullopt};
    try {
      done = run(*search, [&out](result::SearchChunk&& chunk) { out.send(std::move(chunk)); });
    } catch (const std::exception& e) { done.error = std::string("internal error: ") + e.what(); } catch (...) {
      done.error = "internal error";
    }
    out.send(std::move(done));
    return;
  }
  out.send(run_guarded(
      task, [](const SearchTask& t) -> WorkerResult { return run(std::get<task::BuildQuickOpenIndex>(t)); }));
}

}  // namespace tasks

}  // namespace quor
