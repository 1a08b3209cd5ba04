// DirWatcher on inotify: one watch per folder, a map from watch descriptors to folder paths.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "files/watch.h"

namespace quor::files {

namespace {

// Writes only: a read (IN_ACCESS, IN_OPEN, IN_CLOSE_NOWRITE) must never wake the watcher, or
// the program's own refresh after a change would trigger the next one.
constexpr std::uint32_t kDirMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW | IN_ONLYDIR |
                                   IN_EXCL_UNLINK;

std::string errno_text(int e) { return std::error_code(e, std::generic_category()).message(); }

std::string join(std::string_view dir, std::string_view name) {
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  out.append(dir);
  if (!dir.empty()) out.push_back('/');
  out.append(name);
  return out;
}

bool starts_with_dir(std::string_view path, std::string_view dir) {
  return path.size() > dir.size() && path[dir.size()] == '/' && path.substr(0, dir.size()) == dir;
}

int open_inotify() { return ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }

}  // namespace

Result<std::shared_ptr<WatchWakeup>> WatchWakeup::create() {
  int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return Error{errno_text(errno)};
  return std::shared_ptr<WatchWakeup>(new WatchWakeup(fd, fd));
}

WatchWakeup::~WatchWakeup() {
  if (fd_ >= 0) ::close(fd_);
}

void WatchWakeup::wake() {
  woken_.store(true, std::memory_order_release);
  std::uint64_t one = 1;
  // EAGAIN only when the counter is saturated, which still leaves it readable.
  [[maybe_unused]] ssize_t n = ::write(write_fd_, &one, sizeof one);
}

struct DirWatcher::Impl {
  struct Tree {
    WatchTree spec;
    bool alive = true;
    std::map<std::string, int> by_path;  // ordered: a subtree is one or two ranges
  };
  struct Dir {
    std::size_t tree;
    std::string rel;
  };
  struct MoveFrom {
    std::size_t tree;
    std::string rel;
    int wd;
  };
  enum class Added { Yes, Already, Limit, Failed };

  std::shared_ptr<WatchWakeup> wakeup;
  WatchLimits limits;
  int fd = -1;
  std::vector<Tree> trees;
  std::unordered_map<int, Dir> dirs;
  // Folders seen leaving by IN_MOVED_FROM: the matching IN_MOVED_TO renames them; without one,
  // their own IN_MOVE_SELF (queued after both halves of the rename) says they left the tree.
  std::unordered_map<std::uint32_t, MoveFrom> moves;
  std::unordered_set<int> leaving;
  bool capped = false;
  bool out_of_watches = false;
  bool noted_cap = false;
  bool noted_out_of_watches = false;
  std::vector<std::string> notes;
  WatchBatch carry;  // what a rescan found (trees lost), handed out by the next wait
  alignas(inotify_event) char buf[64 * 1024];
  alignas(dirent64) char dents[32 * 1024];

  ~Impl() {
    if (fd >= 0) ::close(fd);
  }

  std::string abs_path(std::size_t tree, const std::string& rel) const {
    const std::string& root = trees[tree].spec.root;
    if (rel.empty()) return root;
    if (root == "/") return "/" + rel;
    return join(root, rel);
  }

  bool wanted(std::size_t tree, const std::string& rel) const {
    const WatchTree& s = trees[tree].spec;
    return !s.descend || s.descend(rel);
  }

  Added watch_dir(std::size_t tree, const std::string& rel, int* err = nullptr) {
    if (dirs.size() >= limits.max_dirs) {
      capped = true;
      if (!noted_cap) {
        noted_cap = true;
        notes.push_back("[quor] fs watcher: watching the first " + std::to_string(limits.max_dirs) +
                        " folders only; changes in the others are not seen");
      }
      return Added::Limit;
    }
    int wd = ::inotify_add_watch(fd, abs_path(tree, rel).c_str(), kDirMask);
    if (wd < 0) {
      int e = errno;
      if (err) *err = e;
      if (e != ENOSPC) return Added::Failed;
      out_of_watches = true;
      if (!noted_out_of_watches) {
        noted_out_of_watches = true;
        notes.push_back("[quor] fs watcher: out of inotify watches after " + std::to_string(dirs.size()) +
                        " folders (raise fs.inotify.max_user_watches); changes in the others "
                        "are not seen");
      }
      return Added::Limit;
    }
    auto [it, inserted] = dirs.try_emplace(wd, Dir{tree, rel});
    if (!inserted) {
      // The same folder again: already crawled under this path, or reached a second way (a bind
      // mount), which must not be crawled twice or forever.
      return Added::Already;
    }
    trees[tree].by_path[rel] = wd;
    return Added::Yes;
  }

  // Breadth-first, so that under a cap the shallow folders are the watched ones. The watch is
  // made before the folder is listed: what appears after the listing is reported by the watch.
  void crawl(std::size_t tree, const std::string& start) {
    std::deque<std::string> queue{start};
    while (!queue.empty()) {
      if (wakeup->woken()) return;
      std::string rel = std::move(queue.front());
      queue.pop_front();
      int dfd = ::open(abs_path(tree, rel).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (dfd < 0) continue;
      // getdents64 straight into a reused buffer: a directory stream would cost three more
      // system calls per folder (checks of the descriptor), a third of the crawl's time.
      bool stop = false;
      for (;;) {
        ssize_t n = ::getdents64(dfd, dents, sizeof dents);
        if (n <= 0) break;
        for (ssize_t off = 0; off < n && !stop;) {
          const auto* e = reinterpret_cast<const dirent64*>(dents + off);
          off += e->d_reclen;
          const char* name = e->d_name;
          if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
          bool is_dir = e->d_type == DT_DIR;
          if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            is_dir = ::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
          }
          if (!is_dir) continue;
          std::string child = join(rel, name);
          if (!wanted(tree, child)) continue;
          Added a = watch_dir(tree, child);
          if (a == Added::Yes) queue.push_back(std::move(child));
          if (a == Added::Limit) stop = true;
        }
        if (stop) break;
      }
      ::close(dfd);
      if (stop) return;
    }
  }

  // Unwatches `rel` and every folder below it in `tree`.
  void drop_subtree(std::size_t tree, const std::string& rel) {
    auto& by_path = trees[tree].by_path;
    auto drop = [&](std::map<std::string, int>::iterator first, std::map<std::string, int>::iterator last) {
      for (auto it = first; it != last; ++it) {
        ::inotify_rm_watch(fd, it->second);
        dirs.erase(it->second);
        leaving.erase(it->second);
      }
      by_path.erase(first, last);
    };
    if (rel.empty()) {
      drop(by_path.begin(), by_path.end());
      return;
    }
    auto exact = by_path.find(rel);
    if (exact != by_path.end()) drop(exact, std::next(exact));
    drop(by_path.lower_bound(rel + '/'), by_path.lower_bound(rel + char('/' + 1)));
  }

  // A folder renamed inside its tree: the subtree's paths are rewritten in place, and folders
  // that the new place excludes are unwatched (parents come before children in path order).
  void rename_subtree(std::size_t tree, const std::string& from, const std::string& to) {
    auto& by_path = trees[tree].by_path;
    std::vector<std::pair<std::string, int>> moved;
    auto collect = [&](std::map<std::string, int>::iterator first, std::map<std::string, int>::iterator last) {
      for (auto it = first; it != last; ++it) moved.emplace_back(it->first, it->second);
      by_path.erase(first, last);
    };
    if (auto exact = by_path.find(from); exact != by_path.end()) collect(exact, std::next(exact));
    collect(by_path.lower_bound(from + '/'), by_path.lower_bound(from + char('/' + 1)));
    std::vector<std::string> excluded;
    for (auto& [old_rel, wd] : moved) {
      std::string rel = to + old_rel.substr(from.size());
      bool under_excluded =
          std::any_of(excluded.begin(), excluded.end(), [&](const std::string& x) { return starts_with_dir(rel, x); });
      if (under_excluded || !wanted(tree, rel)) {
        if (!under_excluded) excluded.push_back(rel);
        ::inotify_rm_watch(fd, wd);
        dirs.erase(wd);
        leaving.erase(wd);
        continue;
      }
      dirs[wd] = Dir{tree, rel};
      by_path[rel] = wd;
    }
  }

  void add_new_dir(std::size_t tree, const std::string& rel) {
    if (!trees[tree].spec.recursive || !wanted(tree, rel)) return;
    if (watch_dir(tree, rel) == Added::Yes) crawl(tree, rel);
  }

  void tree_gone(std::size_t tree, WatchBatch& out) {
    Tree& t = trees[tree];
    if (!t.alive) return;
    drop_subtree(tree, "");
    t.alive = false;
    out.gone.push_back(tree);
  }

  // Drops the notifier with every watch in it (closing is cheaper than removing each watch,
  // and queues no IN_IGNORED per watch) and crawls every live tree into a fresh one.
  void restart(WatchBatch& out) {
    if (fd >= 0) ::close(fd);
    fd = open_inotify();
    dirs.clear();
    moves.clear();
    leaving.clear();
    capped = false;
    out_of_watches = false;
    for (Tree& t : trees) t.by_path.clear();
    for (std::size_t i = 0; i < trees.size(); ++i) {
      if (!trees[i].alive) continue;
      if (fd < 0 || watch_dir(i, "") != Added::Yes) {
        trees[i].alive = false;
        out.gone.push_back(i);
        continue;
      }
      if (trees[i].spec.recursive) crawl(i, "");
    }
  }

  // Returns false when the queue overflowed.
  bool handle(const inotify_event& ev, WatchBatch& out) {
    if (ev.mask & IN_Q_OVERFLOW) return false;
    auto it = dirs.find(ev.wd);
    if (it == dirs.end()) return true;  // a watch already dropped
    const std::size_t tree = it->second.tree;
    const std::string dir = it->second.rel;  // copied: the maps change below
    if (ev.mask & IN_IGNORED) {
      // The kernel removed the watch (its folder was deleted or its file system unmounted).
      dirs.erase(it);
      leaving.erase(ev.wd);
      auto& by_path = trees[tree].by_path;
      if (auto p = by_path.find(dir); p != by_path.end() && p->second == ev.wd) by_path.erase(p);
      if (dir.empty()) tree_gone(tree, out);
      return true;
    }
    if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
      if (dir.empty()) {
        tree_gone(tree, out);
      } else if ((ev.mask & IN_MOVE_SELF) && leaving.count(ev.wd)) {
        for (auto m = moves.begin(); m != moves.end();) m = m->second.wd == ev.wd ? moves.erase(m) : std::next(m);
        drop_subtree(tree, dir);  // moved out of every watched folder
      }
      return true;  // the parent folder's event reports the change
    }
    if (ev.len == 0 || ev.name[0] == 0) {
      out.changes.push_back({tree, dir, true});  // the folder's own attributes
      return true;
    }
    std::string path = join(dir, ev.name);
    const bool is_dir = ev.mask & IN_ISDIR;
    if (is_dir && (ev.mask & IN_MOVED_FROM)) {
      auto& by_path = trees[tree].by_path;
      if (auto p = by_path.find(path); p != by_path.end()) {
        moves[ev.cookie] = MoveFrom{tree, path, p->second};
        leaving.insert(p->second);
      }
    } else if (is_dir && (ev.mask & IN_MOVED_TO)) {
      auto m = moves.find(ev.cookie);
      if (m != moves.end() && leaving.count(m->second.wd)) {
        MoveFrom from = std::move(m->second);
        moves.erase(m);
        leaving.erase(from.wd);
        if (from.tree == tree && trees[tree].spec.recursive) {
          rename_subtree(tree, from.rel, path);
        } else {
          drop_subtree(from.tree, from.rel);
          add_new_dir(tree, path);
        }
      } else {
        if (m != moves.end()) moves.erase(m);
        add_new_dir(tree, path);  // moved in from outside, with whatever it holds
      }
    } else if (is_dir && (ev.mask & IN_CREATE)) {
      add_new_dir(tree, path);
    }
    out.changes.push_back({tree, std::move(path), is_dir});
    return true;
  }

  // Reads every queued event. Returns false on overflow (the rest of the queue is stale).
  bool drain(WatchBatch& out) {
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return true;  // EAGAIN: all read
      for (ssize_t off = 0; off + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
        if (!handle(*ev, out)) return false;
        off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
    }
  }
};

DirWatcher::DirWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DirWatcher::DirWatcher(DirWatcher&&) noexcept = default;
DirWatcher& DirWatcher::operator=(DirWatcher&&) noexcept = default;
DirWatcher::~DirWatcher() = default;

Result<DirWatcher> DirWatcher::create(std::shared_ptr<WatchWakeup> wakeup, WatchLimits limits) {
  if (!wakeup) return Error{"no wake-up handle"};
  auto impl = std::make_unique<Impl>();
  impl->fd = open_inotify();
  if (impl->fd < 0) return Error{errno_text(errno)};
  impl->wakeup = std::move(wakeup);
  impl->limits = limits;
  return DirWatcher(std::move(impl));
}

Result<void> DirWatcher::add_tree(WatchTree tree) {
  Impl& m = *impl_;
  while (tree.root.size() > 1 && tree.root.back() == '/') tree.root.pop_back();
  const std::size_t index = m.trees.size();
  m.trees.push_back(Impl::Tree{std::move(tree), true, {}});
  int err = 0;
  Impl::Added a = m.watch_dir(index, "", &err);
  if (a != Impl::Added::Yes) {
    m.trees.pop_back();
    if (a == Impl::Added::Already) return Error{"already watched"};
    return Error{errno_text(a == Impl::Added::Limit && err == 0 ? ENOSPC : err)};
  }
  if (m.trees[index].spec.recursive) m.crawl(index, "");
  return {};
}

namespace {
template <class Impl>
void take_carry(Impl& m, WatchBatch& out) {
  for (auto& c : m.carry.changes) out.changes.push_back(std::move(c));
  out.gone.insert(out.gone.end(), m.carry.gone.begin(), m.carry.gone.end());
  out.overflow = out.overflow || m.carry.overflow;
  m.carry.clear();
}
}  // namespace

WaitStatus DirWatcher::wait(std::optional<std::chrono::milliseconds> timeout, WatchBatch& out) {
  using Clock = std::chrono::steady_clock;
  Impl& m = *impl_;
  const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
  const std::size_t before = out.changes.size();
  const std::size_t gone_before = out.gone.size();
  for (;;) {
    if (m.wakeup->woken()) return WaitStatus::Woken;
    int ms = -1;
    if (timeout) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      ms = static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
    }
    if (!m.carry.empty()) {
      take_carry(m, out);
      return WaitStatus::Ready;
    }
    // A negative descriptor (no notifier left) is skipped by poll.
    pollfd fds[2] = {{m.fd, POLLIN, 0}, {m.wakeup->handle(), POLLIN, 0}};
    int r = ::poll(fds, 2, ms);
    if (r < 0 && errno != EINTR) return WaitStatus::Woken;  // cannot wait at all
    if (m.wakeup->woken()) return WaitStatus::Woken;
    if (r > 0 && m.fd >= 0 && (fds[0].revents & POLLIN)) {
      if (!m.drain(out)) {
        m.restart(out);
        out.overflow = true;
      }
      if (out.overflow || out.changes.size() != before || out.gone.size() != gone_before) return WaitStatus::Ready;
    }
    if (timeout && Clock::now() >= deadline) return WaitStatus::Timeout;
  }
}

void DirWatcher::rescan() { impl_->restart(impl_->carry); }

bool DirWatcher::complete() const { return !impl_->capped && !impl_->out_of_watches; }

std::size_t DirWatcher::watched_dirs() const { return impl_->dirs.size(); }

std::vector<std::string> DirWatcher::take_notes() { return std::exchange(impl_->notes, {}); }

}  // namespace quor::files
