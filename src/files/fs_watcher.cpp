/*
 * Runs the watcher thread and holds the pieces it is built from. `run` resolves the root and its
 * git directories, registers one watch tree per role (the working tree first, at index 0), then
 * loops: `classify` turns each batch of events into an `Outcome`, `Debounce` holds the merged
 * `Signal` until its quiet period ends, and the signal goes out over the channel. The `roles`
 * vector is indexed by tree index, so it must grow exactly when `add_tree` succeeds. `Control` is
 * the only state shared with the `FsWatcher` handle, which `spawn` creates and `stop` tears down.
 */
#include "files/fs_watcher.h"

#include <fstream>
#include <system_error>
#include <utility>

#include "core/quote.h"
#include "core/thread_name.h"
#include "walk/ignore.h"

namespace quor::fs_watcher {

namespace fs = std::filesystem;
using files::WaitStatus;
using files::WatchBatch;
using files::WatchTree;

namespace {

// Adds a '/' only when `dir` does not already end with one: join("a", "b") and join("a/", "b")
// both give "a/b", and an empty `dir` gives "/b".
std::string join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

// "a/b/.git" gives ".git"; a path without a slash is returned whole.
std::string_view last_component(std::string_view rel) {
  auto slash = rel.rfind('/');
  return slash == std::string_view::npos ? rel : rel.substr(slash + 1);
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// First line of a small file, without the line end; empty when unreadable.
std::string first_line(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Trailing slashes are stripped but a lone "/" is kept, so the filesystem root stays "/".
std::string normal(const fs::path& p) {
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// The matcher is held by a shared_ptr so the returned lambda stays copyable, as std::function
// requires; a path counts when it is not ignored.
CountsFn matcher_counts(const std::string& root, const std::string& exclude_file) {
  auto m = std::make_shared<walk::IgnoreMatcher>(
      walk::IgnoreMatcher::from_files(root, {fs::path(".gitignore"), fs::path(exclude_file)}));
  return [m](std::string_view rel, bool is_dir) { return !m->is_ignored(rel, is_dir); };
}

// What each watched tree is for, by tree index.
enum class Role {
  WorkTree,
  GitDir,     // index and HEAD (and packed-refs and shallow when it is also the common directory)
  CommonDir,  // packed-refs, shallow
  Refs,       // every ref
  Info,       // the exclude file, the grafts
};

struct Outcome {
  Signal signal;
  bool reload = false;      // an ignore file changed
  bool root_gone = false;   // the working tree's root was deleted or moved
  bool git_lost = false;    // a git tree went away: its files are no longer watched
  bool lock_event = false;  // the index lock was taken or released
};

// Overflow also sets git_state and history, because lost events may have been in the git trees
// too. A tree that is gone ends the working tree's watch entirely, but for a git tree only marks
// it lost and assumes history changed.
Outcome classify(const WatchBatch& batch, const std::vector<Role>& roles, const CountsFn& counts,
                 bool git_dir_has_packed_refs) {
  Outcome o;
  if (batch.overflow) {
    o.signal.git_state = o.signal.history = true;
    o.signal.set_overflow();
  }
  const auto history = [&o] { o.signal.git_state = o.signal.history = true; };
  for (std::size_t t : batch.gone) {
    if (roles[t] == Role::WorkTree) {
      o.root_gone = true;
    } else {
      o.git_lost = true;
      history();
    }
  }
  for (const files::WatchChange& c : batch.changes) {
    switch (roles[c.tree]) {
      case Role::WorkTree:
        if (c.path == ".gitignore") o.reload = true;
        // `.gitignore` is checked before this break, so a reload still happens during overflow;
        // events under `.git` never reach the signal.
        if (o.signal.overflow || is_under(c.path, ".git")) break;
        // An event in the root's own entry (its attributes) has no path to decide on.
        if (c.path.empty()) o.signal.set_overflow();
        else if (!counts || counts(c.path, c.is_dir)) o.signal.add_path(c.path);
        break;
      case Role::GitDir:
        if (c.path == "index.lock") o.lock_event = true;
        if (c.path == "index") o.signal.git_state = true;
        // `git_dir_has_packed_refs` is true when the git directory is also the common directory,
        // which then has no CommonDir tree of its own.
        if (c.path == "HEAD" || (git_dir_has_packed_refs && (c.path == "packed-refs" || c.path == "shallow")))
          history();
        break;
      case Role::CommonDir:
        if (c.path == "packed-refs" || c.path == "shallow") history();
        break;
      case Role::Refs:
        // Lock files are skipped: the rename to the ref's final name brings its own event.
        if (!ends_with(c.path, ".lock")) history();
        break;
      case Role::Info:
        if (c.path == "exclude") {
          o.reload = true;
          o.signal.git_state = o.signal.ignore_rules = true;  // what is untracked may have changed
        }
        if (c.path == "grafts") history();
        break;
    }
  }
  return o;
}

}  // namespace

// Flags are ORed. Once either side overflowed the paths are dropped, and paths are tidied only
// past 2 * kMaxPaths: at 8193 paths they are sorted and deduplicated, and more than 4096 distinct
// ones turn into overflow.
void Signal::merge(const Signal& o) {
  worktree = worktree || o.worktree;
  git_state = git_state || o.git_state;
  history = history || o.history;
  ignore_rules = ignore_rules || o.ignore_rules;
  if (o.overflow) set_overflow();
  if (overflow) return;
  paths.insert(paths.end(), o.paths.begin(), o.paths.end());
  // A build rewriting the same few files adds the same paths again and again: repeats are
  // dropped once they pile up, so only distinct paths reach the cap.
  if (paths.size() > 2 * kMaxPaths) tidy();
}

void Signal::add_path(std::string_view rel) {
  worktree = true;
  if (overflow) return;
  paths.emplace_back(rel);
  if (paths.size() > 2 * kMaxPaths) tidy();
}

void Signal::set_overflow() {
  worktree = true;
  overflow = true;
  paths = {};
}

// An overflowed signal has no paths, so there is nothing to tidy.
void Signal::tidy() {
  if (overflow) return;
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  if (paths.size() > kMaxPaths) set_overflow();
}

// Only signals that count reach `pending_` and move `last_change_`, so events that do not count
// never postpone the due time.
void Debounce::change(const Signal& s, Instant now) {
  if (!s.any()) return;
  pending_.merge(s);
  last_change_ = now;
}

void Debounce::set_git_busy(bool busy, Instant now) {
  // The end of git's operation starts the quiet period afresh.
  if (busy_ && !busy && pending_.any()) last_change_ = now;
  busy_ = busy;
}

// `busy_hold_` is already at least `quiet_` (the constructor takes the max), so being busy can
// only lengthen the wait.
std::optional<Debounce::Instant> Debounce::due() const {
  if (!pending_.any()) return std::nullopt;
  return last_change_ + (busy_ ? busy_hold_ : quiet_);
}

std::optional<Signal> Debounce::take_due(Instant now) {
  const std::optional<Instant> at = due();
  if (!at || now < *at) return std::nullopt;
  return take_all();
}

// The pending signal is left empty, so `due` returns nullopt until the next change.
Signal Debounce::take_all() {
  Signal s = std::exchange(pending_, Signal{});
  s.tidy();
  return s;
}

// ("a/b", "a") and ("a", "a") are inside, ("ab", "a") is not; with a trailing-slash `dir` such as
// "a/", any path starting with it is inside. An empty `dir` holds everything.
bool is_under(std::string_view path, std::string_view dir) {
  if (dir.empty()) return true;
  if (path.size() < dir.size() || path.substr(0, dir.size()) != dir) return false;
  return path.size() == dir.size() || path[dir.size()] == '/' || dir.back() == '/';
}

// Falls back from canonical to absolute to the path as given, so an unresolvable root still yields
// a name.
std::string normalise_root(const fs::path& root) {
  std::error_code ec;
  fs::path p = fs::canonical(root, ec);
  if (ec) {
    ec.clear();
    p = fs::absolute(root, ec);
    if (ec) p = root;
  }
  return normal(p);
}

// symlink_status does not follow a link, so a `.git` that is a symbolic link is neither folder nor
// file and gives nullopt.
std::optional<GitDirs> find_git_dirs(const std::string& root) {
  std::error_code ec;
  const fs::path dotgit = join(root, ".git");
  fs::file_status st = fs::symlink_status(dotgit, ec);
  GitDirs dirs;
  if (fs::is_directory(st)) {
    dirs.git_dir = normal(dotgit);
  } else if (fs::is_regular_file(st)) {
    // A linked worktree or a submodule: "gitdir: <path>", relative to the root when not absolute.
    std::string line = first_line(dotgit);
    constexpr std::string_view kPrefix = "gitdir: ";
    // A line without the prefix, or with nothing after it, is not a git file.
    if (line.compare(0, kPrefix.size(), kPrefix) != 0 || line.size() == kPrefix.size()) return std::nullopt;
    fs::path target = line.substr(kPrefix.size());
    if (target.is_relative()) target = fs::path(root) / target;
    if (!fs::is_directory(target, ec)) return std::nullopt;
    dirs.git_dir = normal(target);
  } else {
    return std::nullopt;
  }
  dirs.common_dir = dirs.git_dir;
  // A `commondir` that is missing, empty or not a folder leaves the common directory equal to the
  // git directory.
  if (std::string common = first_line(fs::path(dirs.git_dir) / "commondir"); !common.empty()) {
    fs::path c = common;
    if (c.is_relative()) c = fs::path(dirs.git_dir) / c;
    if (fs::is_directory(c, ec)) dirs.common_dir = normal(c);
  }
  return dirs;
}

void run(const fs::path& root_path, Sender<Signal> signals, std::shared_ptr<Control> control, const Options& options) {
  set_current_thread_name("quor-fs-watcher");
  // Sets Stopped on every return path of this function, including the early failures.
  struct StoppedOnExit {
    Control& c;
    ~StoppedOnExit() { c.set_state(State::Stopped); }
  } stopped_on_exit{*control};
  // Declared after the flag so that it is destroyed before it: once the watcher reads as
  // stopped, its channel is closed too (a parameter would outlive every local).
  Sender<Signal> tx = std::move(signals);
  const auto report = options.report ? options.report : report_message;

  const std::string root = normalise_root(root_path);
  const std::optional<GitDirs> git = find_git_dirs(root);
  // Without a repository the exclude path is still built under root/.git, so the loader always
  // gets a path.
  const std::string exclude_file = git ? join(git->common_dir, "info/exclude") : join(root, ".git/info/exclude");
  const CountsLoader load = options.counts ? options.counts : matcher_counts;
  CountsFn counts = load(root, exclude_file);

  auto created = files::DirWatcher::create(control->wakeup(), options.limits);
  if (!created) {
    report("[quor] fs watcher init failed: " + created.error().message);
    return;
  }
  files::DirWatcher& watcher = *created;
  std::vector<Role> roles;

  WatchTree work;
  work.root = root;
  // Reads `counts` through the reference, so a reload applies to the next crawl.
  work.descend = [&counts](std::string_view rel) {
    return last_component(rel) != ".git" && (!counts || counts(rel, true));
  };
  if (auto added = watcher.add_tree(std::move(work)); !added) {
    report("[quor] fs watcher watch(" + quote::quoted(root) + ") failed: " + added.error().message);
    return;
  }
  roles.push_back(Role::WorkTree);

  bool git_ok = true;
  // A role is recorded only when its tree was added, keeping `roles[t]` aligned with the watcher's
  // tree indices. A missing required tree makes the state Degraded; `info` is optional.
  auto add_git_tree = [&](std::string dir, bool recursive, Role role, bool required) {
    WatchTree t;
    t.root = std::move(dir);
    t.recursive = recursive;
    if (watcher.add_tree(std::move(t))) {
      roles.push_back(role);
    } else if (required) {
      git_ok = false;
    }
  };
  const bool shared_dir = git && git->git_dir == git->common_dir;
  if (git) {
    add_git_tree(git->git_dir, false, Role::GitDir, true);
    if (!shared_dir) add_git_tree(git->common_dir, false, Role::CommonDir, true);
    add_git_tree(join(git->common_dir, "refs"), true, Role::Refs, true);
    add_git_tree(join(git->common_dir, "info"), false, Role::Info, false);
  }

  // After a stop request the state is not touched again; the loop returns at its next wait and the
  // exit guard sets Stopped.
  auto publish = [&] {
    for (const std::string& note : watcher.take_notes()) report(note);
    control->set_watched_dirs(watcher.watched_dirs());
    if (control->wakeup()->woken()) return;
    control->set_state(watcher.complete() && git_ok ? State::Healthy : State::Degraded);
  };
  publish();

  using Clock = std::chrono::steady_clock;
  const std::string index_lock = git ? join(git->git_dir, "index.lock") : std::string();
  auto git_busy = [&] {
    std::error_code ec;
    return !index_lock.empty() && fs::exists(index_lock, ec);
  };
  Debounce debounce(options.quiet, options.busy_hold);
  // A lock present at start already counts as git being busy.
  debounce.set_git_busy(git_busy(), Clock::now());
  WatchBatch batch;
  for (;;) {
    // With nothing pending the timeout stays empty and `wait` blocks indefinitely. Rounding up to
    // whole milliseconds avoids waking just before the due time, and a due time already past gives
    // 0.
    std::optional<std::chrono::milliseconds> timeout;
    if (auto due = debounce.due()) {
      timeout =
          std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()));
    }
    batch.clear();
    const WaitStatus status = watcher.wait(timeout, batch);
    if (status == WaitStatus::Woken) return;
    if (status != WaitStatus::Timeout) {
      Outcome o = classify(batch, roles, counts, shared_dir);
      const Clock::time_point now = Clock::now();
      // The changes of this last batch are merged, then everything pending goes out as one
      // overflow signal and the thread ends.
      if (o.root_gone) {
        debounce.change(o.signal, now);
        Signal last = debounce.take_all();
        last.set_overflow();
        tx.send(last);
        return;
      }
      if (o.git_lost) git_ok = false;
      // The new decision is seen by the work tree's `descend` lambda through its reference to
      // `counts`, so the rescan watches newly counted folders.
      if (o.reload) {
        counts = load(root, exclude_file);
        watcher.rescan();
      }
      // The lock file's existence is checked again rather than inferred from the event kind.
      if (o.lock_event) debounce.set_git_busy(git_busy(), now);
      debounce.change(o.signal, now);
      publish();
    }
    // Also after a batch: events that do not count may keep coming without a pause, and
    // must not hold back a signal that is due.
    if (std::optional<Signal> s = debounce.take_due(Clock::now())) {
      // A failed send means the receiver is gone, so the thread has no one to signal.
      if (!tx.send(*s)) return;
    }
  }
}

FsWatcher::FsWatcher(FsWatcher&& o) noexcept
    : rx_(std::move(o.rx_)), control_(std::move(o.control_)), thread_(std::move(o.thread_)) {}

// Stopping first joins the current thread; assigning to a joinable std::thread would call
// std::terminate.
FsWatcher& FsWatcher::operator=(FsWatcher&& o) noexcept {
  if (this != &o) {
    stop();
    rx_ = std::move(o.rx_);
    control_ = std::move(o.control_);
    thread_ = std::move(o.thread_);
  }
  return *this;
}

FsWatcher::~FsWatcher() { stop(); }

// `control_` is null in a default-constructed or moved-from handle; then only the join check
// remains.
void FsWatcher::stop() {
  if (control_) control_->stop();
  if (thread_.joinable()) thread_.join();
}

// Drains every waiting signal into one; tidying makes the merged paths sorted and unique.
std::optional<Signal> FsWatcher::take_signals() {
  std::optional<Signal> all;
  while (std::optional<Signal> s = rx_.try_recv()) {
    if (!all) all = Signal{};
    all->merge(*s);
  }
  if (all) all->tidy();
  return all;
}

// The receiver is set before anything can fail, so a failed start returns a handle with no
// `control_`, whose state reads Stopped.
FsWatcher spawn(const fs::path& root, const Options& options) {
  auto [tx, rx] = make_channel<Signal>();
  FsWatcher w;
  w.rx_ = std::move(rx);
  auto wakeup = files::WatchWakeup::create();
  if (!wakeup) {
    auto report = options.report ? options.report : report_message;
    report("[quor] fs watcher init failed: " + wakeup.error().message);
    return w;
  }
  w.control_ = std::make_shared<Control>(std::move(*wakeup));
  try {
    // std::thread copies `root` and `options`, so the thread does not depend on the caller's
    // objects.
    w.thread_ = std::thread(run, root, std::move(tx), w.control_, options);
  } catch (const std::system_error&) {
    w.control_->set_state(State::Stopped);  // no thread: the receiver never yields
  }
  return w;
}

}  // namespace quor::fs_watcher
