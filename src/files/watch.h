// DirWatcher: recursive directory watching with one kernel watch per folder.
//
// The kernel notifiers the program runs on (inotify on Linux) watch single folders, not trees,
// so this keeps a watch per folder and a map from each watch to the folder's path below its
// tree root. Folders that appear later (created, or moved in from outside with files already
// in them) get their watch and are crawled at once, so whatever was made inside them before
// the watch existed is not missed; a renamed folder rewrites the paths of its whole subtree; a
// folder moved out of the tree drops its watches.
//
//   tree 0: /work/repo            (recursive, ".git" and ignored folders not descended)
//   tree 1: /work/repo/.git/refs  (recursive)
//   tree 2: /work/repo/.git       (that folder only)
//
//   wait() -> { changes: [{tree 0, "src/a.c"}, {tree 1, "heads/main"}], overflow: false }
//
// Only writes are watched (create, delete, modify, close after writing, moves, attribute
// changes), never reads, so the program reading the tree does not wake its own watcher.
// Symbolic links are never followed.
//
// Trade-offs:
//  - The crawl is breadth-first and bounded by a cap on watched folders, so a huge start
//    directory (a home folder) costs a bounded amount of kernel memory and time and the
//    shallow folders are the ones watched. Hitting the cap, or the system's own limit on
//    watches, keeps every watch already made, leaves a note once and carries on; complete()
//    then says that some changes may go unseen.
//  - When the kernel's event queue overflows, events were lost and the watch map may no longer
//    match the disk: the watcher starts a fresh notifier and crawls every tree again, and
//    reports the overflow (which callers must treat as "anything may have changed").
//  - A folder that appears is reported once, by its own path; the paths inside it are implied.
//  - Everything except wake() belongs to one thread. The crawl runs on that thread and gives up
//    early once wake() was called, so a shutdown never waits for a big crawl.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quor::files {

// Wakes a thread blocked in DirWatcher::wait from any other thread, for shutdown. Once woken it
// stays woken. Shared between the waiting thread and whoever stops it.
class WatchWakeup {
 public:
  // Fails when the system cannot give a wake-up handle.
  static Result<std::shared_ptr<WatchWakeup>> create();
  ~WatchWakeup();
  WatchWakeup(const WatchWakeup&) = delete;
  WatchWakeup& operator=(const WatchWakeup&) = delete;

  void wake();
  bool woken() const { return woken_.load(std::memory_order_acquire); }
  // The platform handle a waiter includes in its wait.
  int handle() const { return fd_; }

 private:
  WatchWakeup(int fd, int write_fd) : fd_(fd), write_fd_(write_fd) {}
  std::atomic<bool> woken_{false};
  int fd_ = -1;
  int write_fd_ = -1;
};

struct WatchTree {
  std::string root;  // an absolute path; watched as given (never through a symbolic link)
  bool recursive = true;
  // Decides, for a folder below the root (its path relative to the root, never ""), whether
  // it is watched and crawled. Empty: every folder is.
  std::function<bool(std::string_view rel)> descend;
};

struct WatchChange {
  std::size_t tree = 0;  // index of the tree, in the order of add_tree
  std::string path;      // relative to the tree's root, '/'-separated
  bool is_dir = false;   // the path was a folder when the event was made
};

struct WatchBatch {
  std::vector<WatchChange> changes;
  // Events were lost (the kernel's queue overflowed); every tree has been crawled afresh.
  bool overflow = false;
  // Trees whose root was deleted, moved away or unmounted; they are no longer watched.
  std::vector<std::size_t> gone;

  bool empty() const { return changes.empty() && !overflow && gone.empty(); }
  void clear() {
    changes.clear();
    overflow = false;
    gone.clear();
  }
};

enum class WaitStatus { Ready, Timeout, Woken };

struct WatchLimits {
  // Cap on folders watched across all trees. Far above a large source tree, low enough that a
  // watcher started in a home folder stays cheap (each watch costs the kernel about 1 KiB).
  std::size_t max_dirs = 65536;
};

class DirWatcher {
 public:
  // Creates the notifier. Fails (with the system's reason) when the system has none to give,
  // e.g. every notifier instance of the user is taken.
  static Result<DirWatcher> create(std::shared_ptr<WatchWakeup> wakeup, WatchLimits limits = {});
  DirWatcher(DirWatcher&&) noexcept;
  DirWatcher& operator=(DirWatcher&&) noexcept;
  DirWatcher(const DirWatcher&) = delete;
  DirWatcher& operator=(const DirWatcher&) = delete;
  ~DirWatcher();

  // Watches a tree and crawls it. Fails when its root cannot be watched (missing, not a
  // folder, no permission); then nothing of it is watched and it takes no index.
  Result<void> add_tree(WatchTree tree);

  // Waits for events, up to `timeout` (absent: without limit), and appends what they say to
  // `out`. Ready: `out` has something (possibly only changes the caller will not count).
  // Timeout: nothing within the time. Woken: the wake-up was used; the caller should stop.
  WaitStatus wait(std::optional<std::chrono::milliseconds> timeout, WatchBatch& out);

  // Drops every watch and crawls every tree again (for when what `descend` decides changed).
  void rescan();

  // Every folder that should be watched is: no cap or system limit was hit.
  bool complete() const;
  std::size_t watched_dirs() const;
  // Notes for the user, once each (hitting the cap, running out of watches).
  std::vector<std::string> take_notes();

 private:
  struct Impl;
  explicit DirWatcher(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quor::files
