#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/utf8.h"
#include "git/worktree_scan.h"
#include "git/worktree_stat_posix.h"

namespace quor::git::scan {
namespace {

constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kRegular = 0100000;
constexpr std::uint32_t kLink = 0120000;
constexpr std::uint32_t kGitlink = 0160000;

struct Name {
  std::string name;
  unsigned char type = DT_UNKNOWN;
  bool matched = false;
};

// Lists an open folder (the DIR takes `fd` over). Names are sorted byte-wise.
Result<std::vector<Name>> read_names(int fd) {
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    int err = errno;
    ::close(fd);
    return Error{worktree::error_text(err)};
  }
  std::vector<Name> names;
  errno = 0;
  while (const dirent* d = ::readdir(dir)) {
    const char* n = d->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    names.push_back(Name{n, d->d_type, false});
  }
  int err = errno;
  ::closedir(dir);
  if (err != 0) return Error{worktree::error_text(err)};
  std::sort(names.begin(), names.end(), [](const Name& a, const Name& b) { return a.name < b.name; });
  return names;
}

Name* find(std::vector<Name>& names, std::string_view name) {
  auto it =
      std::lower_bound(names.begin(), names.end(), name, [](const Name& n, std::string_view v) { return n.name < v; });
  return it != names.end() && it->name == name ? &*it : nullptr;
}

// What git's stat comparison concludes for a present file.
enum class Verdict { Clean, Modified, TypeChanged, Uncertain };

Verdict compare(const IndexEntry& e, const struct stat& st, const Options& o) {
  const std::uint32_t type = e.mode & kTypeMask;
  if (type == kRegular) {
    if (!S_ISREG(st.st_mode)) return Verdict::TypeChanged;
    if (o.filemode && ((e.mode ^ static_cast<std::uint32_t>(st.st_mode)) & 0100)) { return Verdict::Modified; }
  } else if (type == kLink) {
    if (!S_ISLNK(st.st_mode)) return Verdict::TypeChanged;
  }
  if (static_cast<std::uint32_t>(st.st_size) != e.size) {
    // A size of 0 in the index may be a smudged racy entry: only the contents can tell.
    return e.size != 0 ? Verdict::Modified : Verdict::Uncertain;
  }
  const auto s = worktree::stamp_of(st);
  bool same =
      static_cast<std::uint32_t>(s.mtime_s) == e.mtime_s && static_cast<std::uint32_t>(s.mtime_ns) == e.mtime_ns;
  if (o.trust_ctime) {
    same = same && static_cast<std::uint32_t>(s.ctime_s) == e.ctime_s &&
           static_cast<std::uint32_t>(s.ctime_ns) == e.ctime_ns;
  }
  if (o.check_stat) { same = same && static_cast<std::uint32_t>(s.ino) == e.ino && s.uid == e.uid && s.gid == e.gid; }
  if (!same) return Verdict::Uncertain;
  // Racily clean: written in the same instant as the index (or after), so a change made in
  // that instant leaves the stat data equal.
  if (o.racy_s != 0 &&
      (static_cast<std::int64_t>(e.mtime_s) > o.racy_s ||
       (static_cast<std::int64_t>(e.mtime_s) == o.racy_s && static_cast<std::int64_t>(e.mtime_ns) >= o.racy_ns))) {
    return Verdict::Uncertain;
  }
  return Verdict::Clean;
}

bool is_dir_type(unsigned char t) { return t == DT_DIR; }

// The d_type a listing would have given for `mode`.
unsigned char dirent_type(mode_t mode) {
  if (S_ISDIR(mode)) return DT_DIR;
  if (S_ISLNK(mode)) return DT_LNK;
  if (S_ISREG(mode)) return DT_REG;
  return DT_UNKNOWN;
}

class Scanner {
 public:
  Scanner(const std::string& root, const std::vector<Tracked>& tracked, const Options& o)
      : root_(root), tracked_(tracked), o_(o) {}

  // Walks from the folder `prefix` ("" or "a/b/"); with `only` set, that folder's other names
  // are left alone.
  Outcome run(std::string prefix = "", std::string only = "") {
    queue_.push_back(Task{std::move(prefix), 0, static_cast<std::uint32_t>(tracked_.size()), std::move(only)});
    unsigned n = std::max(1u, o_.threads);
    if (tracked_.size() < 4096) n = 1;  // a thread costs more than a small tree
    std::vector<Outcome> outs(n);
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < n; ++i) {
      try {
        threads.emplace_back([this, &outs, i] { work(outs[i]); });
      } catch (const std::system_error&) {
        break;  // fewer threads then
      }
    }
    work(outs[0]);
    for (auto& t : threads) t.join();
    Outcome all = std::move(outs[0]);
    for (std::size_t i = 1; i < outs.size(); ++i) {
      auto& o = outs[i];
      all.changed.insert(all.changed.end(), o.changed.begin(), o.changed.end());
      for (auto& c : o.untracked) all.untracked.push_back(std::move(c));
      for (auto& w : o.warnings) all.warnings.push_back(std::move(w));
    }
    return all;
  }

 private:
  struct Task {
    std::string prefix;  // "" or "a/b/"
    std::uint32_t lo, hi;
    std::string only{};  // when set, the one name of this folder to look at
  };

  void work(Outcome& out) {
    std::unique_lock lock(mutex_);
    for (;;) {
      cv_.wait(lock, [&] { return !queue_.empty() || active_ == 0; });
      if (queue_.empty()) break;  // and nobody can add more
      Task t = std::move(queue_.front());
      queue_.pop_front();
      ++active_;
      lock.unlock();
      folder(t, out);
      lock.lock();
      --active_;
      if (queue_.empty() && active_ == 0) cv_.notify_all();
    }
    cv_.notify_all();
  }

  void push(Task t) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(t));
    }
    cv_.notify_one();
  }

  void record(Outcome& out, std::uint32_t i, Change c, const worktree::FileStamp& s = {}) {
    const IndexEntry* e = tracked_[i].entry;
    if (!e || e->skip_worktree() || e->assume_valid()) return;  // never looked at
    out.changed.push_back(Changed{i, c, s});
  }

  void all_deleted(Outcome& out, std::uint32_t lo, std::uint32_t hi) {
    for (std::uint32_t i = lo; i < hi; ++i) record(out, i, Change::Deleted);
  }

  void file(Outcome& out, std::uint32_t i, int dirfd, const std::string& name, const std::string& path) {
    const IndexEntry* e = tracked_[i].entry;
    if (!e || e->skip_worktree() || e->assume_valid()) return;
    struct stat st {};
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) {
        record(out, i, Change::Deleted);
      } else {
        out.warnings.push_back("could not stat '" + utf8::replace_invalid(path) + "': " + worktree::error_text(errno));
      }
      return;
    }
    if ((e->mode & kTypeMask) == kGitlink) {
      record(out, i, S_ISDIR(st.st_mode) ? Change::Gitlink : Change::TypeChanged, worktree::stamp_of(st));
      return;
    }
    if (S_ISDIR(st.st_mode)) {
      record(out, i, Change::Deleted);  // a folder took the file's place
      return;
    }
    switch (compare(*e, st, o_)) {
      case Verdict::Clean: break;
      case Verdict::Modified: record(out, i, Change::Modified, worktree::stamp_of(st)); break;
      case Verdict::TypeChanged: record(out, i, Change::TypeChanged, worktree::stamp_of(st)); break;
      case Verdict::Uncertain: record(out, i, Change::Uncertain, worktree::stamp_of(st)); break;
    }
  }

  // A folder that cannot be listed: its tracked entries are looked at one by one through their
  // full paths (a folder that may be searched but not read still shows its changes); what
  // cannot be seen is left out, never reported deleted.
  void unlistable(const Task& t, const std::string& why, Outcome& out) {
    out.warnings.push_back("could not open directory '" + utf8::replace_invalid(t.prefix) + "': " + why);
    for (std::uint32_t i = t.lo; i < t.hi; ++i) {
      const IndexEntry* e = tracked_[i].entry;
      if (!e || e->skip_worktree() || e->assume_valid()) continue;
      std::string path(tracked_[i].path);
      struct stat st {};
      if (::fstatat(AT_FDCWD, (root_ + path).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) record(out, i, Change::Deleted);
        continue;  // the folder's warning covers the rest
      }
      if ((e->mode & kTypeMask) == kGitlink) {
        record(out, i, S_ISDIR(st.st_mode) ? Change::Gitlink : Change::TypeChanged, worktree::stamp_of(st));
        continue;
      }
      Verdict v = compare(*e, st, o_);
      if (v == Verdict::Modified) record(out, i, Change::Modified, worktree::stamp_of(st));
      if (v == Verdict::TypeChanged) record(out, i, Change::TypeChanged, worktree::stamp_of(st));
      if (v == Verdict::Uncertain) record(out, i, Change::Uncertain, worktree::stamp_of(st));
    }
  }

  void folder(const Task& t, Outcome& out) {
    const std::string dir = root_ + t.prefix;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {
        all_deleted(out, t.lo, t.hi);  // gone, or swapped for a file or link since listed
      } else {
        unlistable(t, worktree::error_text(errno), out);
      }
      return;
    }
    int statfd = ::dup(fd);  // fdopendir owns `fd`; stats need one that outlives the listing
    auto listed = read_names(fd);
    if (!listed) {
      if (statfd >= 0) ::close(statfd);
      unlistable(t, listed.error().message, out);
      return;
    }
    std::vector<Name>& names = *listed;
    const std::size_t skip = t.prefix.size();
    std::uint32_t i = t.lo;
    while (i < t.hi) {
      std::string_view rest = tracked_[i].path.substr(skip);
      auto slash = rest.find('/');
      if (slash == std::string_view::npos) {
        Name* n = find(names, rest);
        const IndexEntry* e = tracked_[i].entry;
        const bool gitlink = e && (e->mode & kTypeMask) == kGitlink;
        if (!n) {
          record(out, i, Change::Deleted);
        } else if (n->type == DT_DIR && !gitlink) {
          record(out, i, Change::Deleted);  // a folder took the file's place: its contents are new
        } else {
          n->matched = true;
          file(out, i, statfd, n->name, std::string(tracked_[i].path));
        }
        ++i;
        continue;
      }
      // Every entry below the subfolder `comp` (names sharing a prefix are contiguous).
      std::string_view comp = rest.substr(0, slash);
      const std::string sub = t.prefix + std::string(comp) + "/";
      std::uint32_t j = i + 1;
      while (j < t.hi && tracked_[j].path.substr(0, sub.size()) == sub) ++j;
      Name* n = find(names, comp);
      unsigned char type = n ? n->type : static_cast<unsigned char>(DT_UNKNOWN);
      if (n && type == DT_UNKNOWN) {
        struct stat st {};
        if (statfd >= 0 && ::fstatat(statfd, n->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
          type = dirent_type(st.st_mode);
        }
      }
      if (!n) {
        all_deleted(out, i, j);
      } else if (is_dir_type(type)) {
        n->matched = true;
        push(Task{sub, i, j});
      } else {
        all_deleted(out, i, j);  // a file or link took the folder's place; it is new itself
      }
      i = j;
    }
    for (Name& n : names) {
      if (n.matched || n.name == ".git" || (!t.only.empty() && n.name != t.only)) continue;
      unsigned char type = n.type;
      if (type == DT_UNKNOWN) {
        struct stat st {};
        if (statfd < 0 || ::fstatat(statfd, n.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = dirent_type(st.st_mode);
      }
      if (type == DT_DIR) {
        out.untracked.push_back(Candidate{t.prefix + n.name + "/", true});
      } else if (type == DT_REG || type == DT_LNK) {
        out.untracked.push_back(Candidate{t.prefix + n.name, false, type == DT_LNK});
      }
      // FIFOs, sockets and devices are never listed, as git does not list them.
    }
    if (statfd >= 0) ::close(statfd);
  }

  const std::string& root_;
  const std::vector<Tracked>& tracked_;
  const Options& o_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Task> queue_;
  int active_ = 0;
};

}  // namespace

Outcome scan_worktree(const std::string& root, const std::vector<Tracked>& tracked, const Options& options) {
  return Scanner(root, tracked, options).run();
}

Outcome scan_path(const std::string& root, std::string_view path, const std::vector<Tracked>& tracked,
                  const Options& options) {
  const auto slash = path.rfind('/');
  std::string parent = slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
  std::string leaf(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (!parent.empty()) {
    const auto p = worktree::probe(root, parent.substr(0, parent.size() - 1));
    if (p.kind == worktree::Kind::Unreadable) {
      Outcome out;
      out.warnings.push_back("could not open directory '" + utf8::replace_invalid(parent) +
                             "': " + worktree::error_text(p.error));
      return out;
    }
    if (p.kind != worktree::Kind::Directory) {
      // Gone, or no longer a folder of the working tree: nothing below it is there.
      Outcome out;
      for (std::uint32_t i = 0; i < tracked.size(); ++i) {
        const IndexEntry* e = tracked[i].entry;
        if (e && !e->skip_worktree() && !e->assume_valid()) out.changed.push_back(Changed{i, Change::Deleted, {}});
      }
      return out;
    }
  }
  return Scanner(root, tracked, options).run(std::move(parent), std::move(leaf));
}

Result<std::vector<DirEntry>> list_folder(const std::string& root, const std::string& rel) {
  int fd = ::open((root + rel).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Error{worktree::error_text(errno)};
  int statfd = ::dup(fd);
  auto names = read_names(fd);
  if (!names) {
    if (statfd >= 0) ::close(statfd);
    return names.error();
  }
  std::vector<DirEntry> out;
  out.reserve(names->size());
  for (const Name& n : *names) {
    unsigned char type = n.type;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (statfd < 0 || ::fstatat(statfd, n.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = dirent_type(st.st_mode);
    }
    worktree::Kind kind = type == DT_DIR   ? worktree::Kind::Directory
                          : type == DT_LNK ? worktree::Kind::Symlink
                          : type == DT_REG ? worktree::Kind::File
                                           : worktree::Kind::Other;
    out.push_back(DirEntry{n.name, kind});
  }
  if (statfd >= 0) ::close(statfd);
  return out;
}

}  // namespace quor::git::scan
