// fs_watcher: the thread that watches the working directory and tells the UI, after a quiet
// period, that something relevant changed.
//
//   watcher thread                                   UI thread (every tick)
//   DirWatcher events ─► counts? ─► pending ─300 ms quiet─► Signal ─► try_recv all, refresh
//
// Each signal names the working-tree paths that changed during its quiet period (up to
// kMaxPaths), so the status can re-examine only those; when events were lost or too many
// paths changed it says so instead (Signal::overflow).
//
// What counts: a path below the root that is not inside root/.git (compared by components, so
// ".gitignore", ".github/" and ".gitmodules" are not inside it) and that the ignore decision
// keeps (the root .gitignore and .git/info/exclude only). Only counting events restart the
// quiet window, so a build writing into an ignored folder, or git writing inside .git, cannot
// postpone a real change forever. Ignored folders and .git are not even watched, so a busy
// build folder costs nothing. With nothing pending the thread blocks without a timeout.
//
// While git holds .git/index.lock, a pending signal waits for the lock to be released (up to
// a few seconds after the last change, as a lock can be left behind), so a long checkout gives
// one signal at its end rather than one per pause of git's.
//
// Besides the working tree, the few files of the git directory that the status depends on are
// watched (index, HEAD, packed-refs, the refs folders, the exclude file); their changes set
// Signal::git_state, so the UI can skip periodic status refreshes while the watcher is healthy
// and still see a commit or a stage made in another terminal. Other writes inside .git (objects,
// logs, lock files) do not count.
//
// A change to the root .gitignore or to the exclude file reloads the ignore decision and
// crawls the tree again, so a folder that stops being ignored gets its watches.
//
// Messages for the user are never written to standard error while the interface owns the
// screen: when standard error is a terminal they are kept until take_messages().
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/channel.h"
#include "files/watch.h"

namespace quor::fs_watcher {

// The most distinct working-tree paths one signal names. Past it (a checkout, a build) the
// signal only says that anything may have changed: re-examining that many paths one by one
// costs more than one walk of the tree.
inline constexpr std::size_t kMaxPaths = 4096;

struct Signal {
  bool worktree = false;      // something in the working tree that counts
  bool git_state = false;     // the index, HEAD, a ref or the exclude file
  bool history = false;       // HEAD, a ref, the shallow boundary or the grafts (also git_state)
  bool ignore_rules = false;  // the exclude file (also git_state): what is untracked may differ anywhere
  // With `worktree`: the paths that changed, relative to the root and '/'-separated; a folder
  // stands for everything below it. Sorted and without repeats once taken from the watcher.
  std::vector<std::string> paths;
  // `paths` cannot be trusted: events were lost, more than kMaxPaths paths changed, or a change
  // had no path of its own. Anything in the working tree may have changed; `paths` is empty.
  bool overflow = false;

  bool any() const { return worktree || git_state; }
  void merge(const Signal& o);
  // Records a changed working-tree path (and sets `worktree`).
  void add_path(std::string_view rel);
  // Everything in the working tree may have changed.
  void set_overflow();
  // Sorts `paths`, drops repeats and applies the cap.
  void tidy();
};

// Whether a path below the root counts (`rel` relative to the root, '/'-separated; `is_dir`
// when it is a folder now). Folders it rejects are not watched at all.
using CountsFn = std::function<bool(std::string_view rel, bool is_dir)>;
// Builds the decision for a root from the root .gitignore and the exclude file (which may
// be missing). Called at start and after either file changed.
using CountsLoader = std::function<CountsFn(const std::string& root, const std::string& exclude_file)>;

struct Options {
  CountsLoader counts;  // empty: the ignore files through the gitignore matcher
  std::chrono::milliseconds quiet{300};
  // While git holds the index lock (a checkout, a merge, a commit under way) the signal waits
  // for the lock to go, so one operation refreshes once even when git pauses longer than the
  // quiet period; but never longer than this after the last change, in case the lock is stale.
  std::chrono::milliseconds busy_hold{5000};
  files::WatchLimits limits;
  // Where the watcher's lines for the user go. Empty: report_message().
  std::function<void(const std::string& line)> report;
};

enum class State { Starting, Healthy, Degraded, Stopped };

// Shared between the thread and its handle.
class Control {
 public:
  explicit Control(std::shared_ptr<files::WatchWakeup> wakeup) : wakeup_(std::move(wakeup)) {}
  State state() const { return state_.load(std::memory_order_acquire); }
  void set_state(State s) { state_.store(s, std::memory_order_release); }
  std::size_t watched_dirs() const { return watched_.load(std::memory_order_relaxed); }
  void set_watched_dirs(std::size_t n) { watched_.store(n, std::memory_order_relaxed); }
  void stop() { wakeup_->wake(); }
  const std::shared_ptr<files::WatchWakeup>& wakeup() const { return wakeup_; }

 private:
  std::shared_ptr<files::WatchWakeup> wakeup_;
  std::atomic<State> state_{State::Starting};
  std::atomic<std::size_t> watched_{0};
};

// The running watcher: its signals and its health. Destroying it stops the thread (at once,
// even in the middle of a crawl) and waits for it.
class FsWatcher {
 public:
  FsWatcher() = default;  // no watcher: never signals, never healthy
  FsWatcher(FsWatcher&& o) noexcept;
  FsWatcher& operator=(FsWatcher&& o) noexcept;
  ~FsWatcher();

  Receiver<Signal>& signals() { return rx_; }
  // Takes every waiting signal at once; absent when none waits.
  std::optional<Signal> take_signals();
  // Running with every watch it wants (the initial crawl done, no watch limit hit, the git
  // files watched when there is a repository). When not, changes may go unseen and the caller
  // should keep refreshing periodically.
  bool healthy() const { return control_ && control_->state() == State::Healthy; }
  bool running() const { return state() != State::Stopped; }
  // Starting until the initial crawl is over.
  State state() const { return control_ ? control_->state() : State::Stopped; }
  // Folders watched, git's included (for diagnostics and benchmarks).
  std::size_t watched_dirs() const { return control_ ? control_->watched_dirs() : 0; }
  void stop();

 private:
  friend FsWatcher spawn(const std::filesystem::path& root, const Options& options);
  Receiver<Signal> rx_;
  std::shared_ptr<Control> control_;
  std::thread thread_;
};

// Starts the thread "quor-fs-watcher" on `root`. When the thread cannot be started, the
// returned watcher simply never signals.
FsWatcher spawn(const std::filesystem::path& root, const Options& options = {});

// The thread body. Returns when stopped, when the receiving end is gone, when the notifier
// cannot be made or the root cannot be watched (reported once), or after one last signal when
// the root was deleted or moved.
void run(const std::filesystem::path& root, Sender<Signal> tx, std::shared_ptr<Control> control,
         const Options& options);

// Lines the watcher kept for the user, each ending with a newline, for printing once the
// terminal is restored. Thread-safe.
std::vector<std::string> take_messages();
// Writes `line` and a newline to standard error at once when it is not a terminal; otherwise
// keeps it for take_messages(). Thread-safe.
void report_message(const std::string& line);

// The quiet period on its own: fed with what happened and when, it tells when the pending
// signal is due. No clock and no thread, so it is tested by moving instants by hand.
//
//   change(t)              pending |= signal; due = t + quiet
//   git busy (index.lock)  due = last change + max(quiet, busy_hold)
//   git done, something pending  due = now + quiet (git's operation ended: quiet afresh)
//   take_due(now >= due)   the merged signal, once
class Debounce {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  Debounce(std::chrono::milliseconds quiet, std::chrono::milliseconds busy_hold)
      : quiet_(quiet), busy_hold_(std::max(quiet, busy_hold)) {}

  // A change that counts, seen at `now`.
  void change(const Signal& s, Instant now);
  // Whether git holds its index lock, as found at `now`.
  void set_git_busy(bool busy, Instant now);
  // When the pending signal is due; nullopt with nothing pending.
  std::optional<Instant> due() const;
  // The pending signal when it is due at `now`, which then is no longer pending.
  std::optional<Signal> take_due(Instant now);
  // Whatever is pending, due or not.
  Signal take_all();

 private:
  std::chrono::milliseconds quiet_, busy_hold_;
  Signal pending_;
  Instant last_change_{};
  bool busy_ = false;
};

// --- pieces of the decision, exposed for tests --------------------------------------------

// `path` is `dir` or inside it, compared by whole components ("a/b" is inside "a", "ab" is not).
bool is_under(std::string_view path, std::string_view dir);
// The root as watched: canonical when it resolves, else absolute and lexically normal, without
// a trailing separator.
std::string normalise_root(const std::filesystem::path& root);

struct GitDirs {
  std::string git_dir;     // holds index and HEAD
  std::string common_dir;  // holds refs, packed-refs and info/exclude (== git_dir unless a
                           // linked worktree)
};
// The git directory of a working tree root: root/.git, or where a ".git" file points.
std::optional<GitDirs> find_git_dirs(const std::string& root);

}  // namespace quor::fs_watcher
