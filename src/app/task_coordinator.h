// Five long-lived workers, one FIFO task queue each, one shared result queue back.
//
// Sends never block; the UI thread only polls `result_rx`. Dropping the coordinator closes
// the task queues: each worker finishes the task it is running and ends. Dropping never waits,
// so quitting does not wait for a long walk or search; the waits below (tests) join the
// threads of dropped coordinators once they have ended.
//
// A task that fails, by an error value or by an exception escaping a library, is answered
// with an error text: no task can end a worker or the program.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/files/files_tasks.h"
#include "app/git/git_tasks.h"
#include "app/graph/graph_tasks.h"
#include "app/search/search_tasks.h"
#include "app/tasks.h"
#include "core/channel.h"

namespace quor {

class TaskCoordinator {
 public:
  // Starts "quor-files-worker", "quor-git-worker", "quor-graph-worker",
  // "quor-global-search-worker" and "quor-copy-worker", in that order.
  TaskCoordinator();
  TaskCoordinator(TaskCoordinator&&) noexcept = default;
  TaskCoordinator& operator=(TaskCoordinator&&) noexcept = default;

  Sender<FilesTask> files_tx;
  Sender<GitTask> git_tx;
  Sender<GraphTask> graph_tx;
  Sender<SearchTask> search_tx;
  Receiver<WorkerResult> result_rx;
  // Copies run on "quor-copy-worker", one at a time, so that a long one does not queue
  // ahead of the files worker's listings, previews and file operations.
  Sender<CopyTask> copy_tx;

  // The threads started by one coordinator, counted until each has ended.
  struct WorkerGroup;

 private:
  // Marks the group dropped when the coordinator goes (not when it is moved from).
  struct GroupOwner {
    std::shared_ptr<WorkerGroup> group;
    GroupOwner() = default;
    GroupOwner(GroupOwner&& o) noexcept : group(std::move(o.group)) {}
    GroupOwner& operator=(GroupOwner&& o) noexcept {
      if (this != &o) {
        reset();
        group = std::move(o.group);
      }
      return *this;
    }
    ~GroupOwner() { reset(); }
    void reset();
  };
  // Whether a worker ends before or after the group is marked, it leaves the counts right.
  GroupOwner owner_;
};

// Waits until every worker thread of every dropped coordinator has ended, down to its
// thread-local state (the highlighter's grammar repository, the status caches, the
// libraries' own), and joins it; or until `timeout` passes (false). The program never waits
// (it ends with _Exit); a test binary does before it returns from main, so that no worker is
// still inside a library while the process's static objects are destroyed under it.
bool wait_for_workers_to_end(std::chrono::milliseconds timeout);
// The same for the workers of coordinators already dropped only: those of a live App are not
// waited for. Tests call it before they change the environment a worker may be reading.
bool wait_for_dropped_workers_to_end(std::chrono::milliseconds timeout);

// The workers' computations, callable directly (tests call them without threads); each area
// declares its `run` overloads in its own tasks header (app/git/git_tasks.h, ...).
namespace tasks {
WorkerResult run_git_task(const GitTask& task);
// A history search hands its hits to `partial` as it finds them (none: they are dropped) and
// returns its end; every other graph task returns its one result.
WorkerResult run_graph_task(const GraphTask& task, const std::function<void(WorkerResult&&)>& partial = {});
WorkerResult run_files_task(const FilesTask& task);
// A content search streams its chunks to `out` and then sends SearchDone; an index build
// sends its one result.
void run_search_task(const SearchTask& task, const Sender<WorkerResult>& out);
}  // namespace tasks

}  // namespace quor
