/*
 * Gives the working-tree code its file access: stat, read, remove and rewrite paths under a root.
 * Most calls split the relative path into components and reach the folder holding the last one
 * folder by folder, through openat and fstatat on descriptors, so that no symbolic link on the way
 * is followed. open_parent does that walk and reports why it stopped as a Probe. Each public call
 * then acts on the leaf relative to the folder's descriptor. Fd owns every descriptor and closes
 * it on scope exit or reassignment, so early returns close what they opened.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <vector>

#include "git/worktree_fs.h"
#include "git/worktree_stat_posix.h"

namespace quor::git::worktree {
namespace {

// Move-only owner of one descriptor; -1 means empty, and only a non-negative value is ever closed.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  // The self-check matters: without it reset() would close the descriptor and then copy back the
  // -1 it left.
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  // Hands the descriptor to the caller without closing it, so replace_file can call close itself
  // and check its result.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

// Empty components are dropped, so "a//b/" and "/a/b" both give {"a","b"}, and "" or "/" give an
// empty vector, which callers take as the root itself.
std::vector<std::string> split(const std::string& rel) {
  std::vector<std::string> parts;
  std::string_view rest = rel;
  while (!rest.empty()) {
    auto slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (!part.empty()) parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return parts;
}

// FIFOs, sockets and devices all fall through to Other.
Kind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return Kind::File;
  if (S_ISLNK(mode)) return Kind::Symlink;
  if (S_ISDIR(mode)) return Kind::Directory;
  return Kind::Other;
}

// The folder holding the last component of `parts`, opened component by component without
// following links. `probe` says why it could not be reached when the Fd is empty.
Fd open_parent(const std::string& root, const std::vector<std::string>& parts, Probe& why) {
  // The root itself is opened without O_NOFOLLOW, so it may be a link; only the components below
  // it are checked.
  Fd dir(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir) {
    why = errno == ENOENT ? Probe{Kind::Missing, 0} : Probe{Kind::Unreadable, errno};
    return Fd();
  }
  // The last component is never touched; with a single part the root's descriptor itself is
  // returned.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    struct stat st {};
    if (::fstatat(dir.get(), parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      why = (errno == ENOENT || errno == ENOTDIR) ? Probe{Kind::Missing, 0} : Probe{Kind::Unreadable, errno};
      return Fd();
    }
    // A link among the parents stops the walk as BeyondLink rather than Missing, so callers can
    // tell "behind a link" from "absent".
    if (S_ISLNK(st.st_mode)) {
      why = Probe{Kind::BeyondLink, 0};
      return Fd();
    }
    if (!S_ISDIR(st.st_mode)) {
      why = Probe{Kind::Missing, 0};
      return Fd();
    }
    Fd next(::openat(dir.get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      // Swapped for a link (ELOOP) or a file (ENOTDIR) between the stat and the open.
      why = errno == ELOOP                          ? Probe{Kind::BeyondLink, 0}
            : (errno == ENOENT || errno == ENOTDIR) ? Probe{Kind::Missing, 0}
                                                    : Probe{Kind::Unreadable, errno};
      return Fd();
    }
    // Assigning closes the previous folder's descriptor, so at most two are open at any time.
    dir = std::move(next);
  }
  return dir;
}

}  // namespace

// follow_leaf chooses between stat and lstat for the last component only. An empty path, a link
// among the parents or any stat failure all give nullopt.
std::optional<FileStamp> stamp_at(const std::string& root, const std::string& rel, bool follow_leaf) {
  auto parts = split(rel);
  if (parts.empty()) return std::nullopt;
  Probe why;
  Fd dir = open_parent(root, parts, why);
  if (!dir) return std::nullopt;
  struct stat st {};
  if (::fstatat(dir.get(), parts.back().c_str(), &st, follow_leaf ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  return stamp_of(st);
}

// Unlike stamp_at, this follows links anywhere in the path.
std::optional<FileStamp> stamp_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return stamp_of(st);
}

Result<std::optional<WholeFile>> read_whole(const std::string& path) {
  // O_NONBLOCK: a FIFO where the index belongs must not hang the reader; only a regular
  // file is read.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    // A missing file is an empty optional, not an error.
    if (errno == ENOENT) return std::optional<WholeFile>();
    return Error{"unable to read '" + path + "': " + error_text(errno)};
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Error{"unable to read '" + path + "': " + error_text(errno)};
  if (!S_ISREG(st.st_mode)) return Error{"unable to read '" + path + "': not a regular file"};
  WholeFile out;
  out.stamp = stamp_of(st);
  // The buffer is sized from fstat: a file that shrinks while read is cut at end of file, and one
  // that grows keeps only its first st_size bytes.
  out.data.resize(static_cast<std::size_t>(st.st_size));
  std::size_t have = 0;
  while (have < out.data.size()) {
    ssize_t n = ::read(fd.get(), out.data.data() + have, out.data.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{"unable to read '" + path + "': " + error_text(errno)};
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  out.data.resize(have);
  return std::optional<WholeFile>(std::move(out));
}

std::string error_text(int err) {
  char buf[256];
  // The GNU strerror_r returns the text (possibly a static string, not `buf`).
  return ::strerror_r(err, buf, sizeof buf);
}

// An empty path names the root and reports Directory without touching the disk. A link as the leaf
// reports Symlink, since lstat is used.
Probe probe(const std::string& root, const std::string& rel) {
  auto parts = split(rel);
  if (parts.empty()) return Probe{Kind::Directory, 0};
  Probe why;
  Fd dir = open_parent(root, parts, why);
  if (!dir) return why;
  struct stat st {};
  if (::fstatat(dir.get(), parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return (errno == ENOENT || errno == ENOTDIR) ? Probe{Kind::Missing, 0} : Probe{Kind::Unreadable, errno};
  }
  return Probe{kind_of(st.st_mode), 0};
}

// True when the leaf was unlinked; false when a link lies among its parents, so nothing outside
// the tree is removed. With flags 0 unlinkat does not remove a folder.
Result<bool> remove_file(const std::string& root, const std::string& rel) {
  auto parts = split(rel);
  if (parts.empty()) return Error{"cannot remove the working directory"};
  Probe why;
  Fd dir = open_parent(root, parts, why);
  if (!dir) {
    if (why.kind == Kind::BeyondLink) return false;  // nothing of ours to remove
    // A missing parent is reported with ENOENT's text.
    return Error{error_text(why.kind == Kind::Unreadable ? why.error : ENOENT)};
  }
  if (::unlinkat(dir.get(), parts.back().c_str(), 0) != 0) return Error{error_text(errno)};
  return true;
}

// Removes `dir` and then each parent in turn while it is empty, never the root; every failure
// stops it silently. For "a/b/c" the holders are root, a and a/b, and the removals go a/b/c, a/b,
// a.
void remove_empty_folders(const std::string& root, const std::string& dir) {
  auto parts = split(dir);
  if (parts.empty()) return;
  // holders[i] is the folder that holds parts[i].
  std::vector<Fd> holders;
  holders.emplace_back(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!holders.back()) return;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    Fd next(::openat(holders.back().get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return;
    holders.push_back(std::move(next));
  }
  // Innermost first, since a folder cannot be removed while it still holds its child.
  for (std::size_t i = holders.size(); i-- > 0;) {
    // Fails on a folder that still holds anything, and on a link (ENOTDIR).
    if (::unlinkat(holders[i].get(), parts[i].c_str(), AT_REMOVEDIR) != 0) return;
  }
}

// Replaces each symbolic link among rel's parents with a new empty folder. A missing part, or a
// file in the way, ends the walk with success, leaving it to the later checkout.
Result<void> make_parents_real(const std::string& root, const std::string& rel) {
  auto parts = split(rel);
  Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return Error{"cannot open the working directory: " + error_text(errno)};
  std::string walked;  // the parents seen so far, for messages
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const char* name = parts[i].c_str();
    walked += (walked.empty() ? "" : "/") + parts[i];
    struct stat st {};
    if (::fstatat(dir.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return {};  // created later
    if (S_ISLNK(st.st_mode)) {
      // The link is removed, not its target; the new folder gets 0777 less the umask.
      if (::unlinkat(dir.get(), name, 0) != 0 || ::mkdirat(dir.get(), name, 0777) != 0) {
        return Error{"unable to replace the link '" + walked + "' by a folder: " + error_text(errno)};
      }
    } else if (!S_ISDIR(st.st_mode)) {
      return {};  // a file in the way: the checkout replaces it
    }
    Fd next(::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return Error{"unable to open '" + walked + "': " + error_text(errno)};
    dir = std::move(next);
  }
  return {};
}

// A missing leaf, or one behind a link or a non-folder, gives a default CappedRead without error;
// only Unreadable parents become errors.
Result<CappedRead> read_capped(const std::string& root, const std::string& rel, std::size_t max_bytes,
                               bool follow_leaf) {
  CappedRead out;
  auto parts = split(rel);
  if (parts.empty()) return out;
  Probe why;
  Fd dir = open_parent(root, parts, why);
  if (!dir) {
    if (why.kind == Kind::Unreadable) { return Error{"unable to read '" + rel + "': " + error_text(why.error)}; }
    return out;
  }
  const char* leaf = parts.back().c_str();
  struct stat st {};
  if (::fstatat(dir.get(), leaf, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return out;
    return Error{"unable to read '" + rel + "': " + error_text(errno)};
  }
  out.kind = kind_of(st.st_mode);
  if (S_ISLNK(st.st_mode) && !follow_leaf) {
    out.size = static_cast<std::uint64_t>(st.st_size);
    if (out.size > max_bytes) {
      out.too_large = true;
      return out;
    }
    // One byte more than lstat's size; readlinkat writes no terminator, and the string is cut to
    // the n bytes it returned.
    std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
    ssize_t n = ::readlinkat(dir.get(), leaf, target.data(), target.size());
    if (n < 0) return Error{"unable to read '" + rel + "': " + error_text(errno)};
    target.resize(static_cast<std::size_t>(n));
    out.data = std::move(target);
    return out;
  }
  // O_NONBLOCK: a FIFO or device reached through a link must never stall the caller.
  Fd file(::openat(dir.get(), leaf, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) {
    if (errno == ENOENT) {
      out.kind = Kind::Missing;
      return out;
    }
    return Error{"unable to read '" + rel + "': " + error_text(errno)};
  }
  if (::fstat(file.get(), &st) != 0) return Error{"unable to read '" + rel + "': " + error_text(errno)};
  // No data for anything but a regular file; a link that resolves to one is reported as Other.
  if (!S_ISREG(st.st_mode)) {
    if (out.kind == Kind::Symlink) out.kind = Kind::Other;
    return out;
  }
  out.kind = Kind::File;
  out.size = static_cast<std::uint64_t>(st.st_size);
  out.stamp = stamp_of(st);
  if (out.size > max_bytes) {
    out.too_large = true;
    return out;
  }
  out.data.resize(static_cast<std::size_t>(out.size));
  std::size_t have = 0;
  for (;;) {
    // Grows when full, which happens when the file grew or fstat gave size 0. For a size of 0 and
    // max_bytes 10000: the first read gets up to 4096 bytes; if it fills them, the buffer becomes
    // min(10001, 12288) = 10001, and the extra byte shows an overrun.
    if (have == out.data.size()) out.data.resize(std::min(max_bytes + 1, have * 2 + 4096));
    ssize_t n = ::read(file.get(), out.data.data() + have, out.data.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{"unable to read '" + rel + "': " + error_text(errno)};
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
    // size then holds the bytes seen so far, not the file's true size.
    if (have > max_bytes) {  // grew while we read
      out.data.clear();
      out.size = have;
      out.too_large = true;
      return out;
    }
  }
  out.data.resize(have);
  out.size = have;
  return out;
}

// `expected` empty means the leaf must not exist; otherwise its stamp must equal `expected`.
// Anything else returns false without writing. Missing parent folders are created only when no
// file is expected.
Result<bool> replace_file(const std::string& root, const std::string& rel, std::string_view bytes,
                          const std::optional<FileStamp>& expected, bool executable) {
  auto parts = split(rel);
  if (parts.empty()) return Error{"cannot write the working directory"};
  auto failed = [&](int err) { return Error{"cannot write '" + rel + "': " + error_text(err)}; };
  Fd dir(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return failed(errno);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const char* name = parts[i].c_str();
    struct stat st {};
    if (::fstatat(dir.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return failed(errno);
      // An expected file cannot still be there when its folder is gone.
      if (expected) return false;  // the file went with its folder
      if (::mkdirat(dir.get(), name, 0777) != 0 && errno != EEXIST) return failed(errno);
    } else if (S_ISLNK(st.st_mode)) {
      return Error{"'" + rel + "' is beyond a symbolic link"};
    } else if (!S_ISDIR(st.st_mode)) {
      return failed(ENOTDIR);
    }
    Fd next(::openat(dir.get(), name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next)
      return errno == ELOOP || errno == ENOTDIR ? Error{"'" + rel + "' is beyond a symbolic link"} : failed(errno);
    dir = std::move(next);
  }
  const char* leaf = parts.back().c_str();
  // Whether the file on disk is still the one the bytes were worked out from; the permission
  // bits the new file takes.
  auto check = [&](mode_t& perm) -> Result<bool> {
    struct stat st {};
    if (::fstatat(dir.get(), leaf, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return failed(errno);
      perm = executable ? 0755 : 0644;
      return !expected;
    }
    if (!S_ISREG(st.st_mode)) return Error{"'" + rel + "' is not a regular file"};
    perm = st.st_mode & 07777;
    return expected && stamp_of(st) == *expected;
  };
  mode_t perm = 0644;
  auto same = check(perm);
  // A false or an error is returned as is, before any temporary file exists.
  if (!same || !*same) return same;

  static std::atomic<unsigned> serial{0};
  std::string tmp;
  Fd out;
  // O_EXCL makes an existing name fail with EEXIST; only that error retries, with a new serial and
  // tick, up to 100 times.
  for (int attempt = 0; !out && attempt < 100; ++attempt) {
    const auto tick = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    tmp = "." + parts.back() + ".quor-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + "-" +
          std::to_string(tick % 1000000);
    out = Fd(::openat(dir.get(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out && errno != EEXIST) return failed(errno);
  }
  if (!out) return failed(EEXIST);
  auto discard_tmp = [&](int err) -> Error {
    ::unlinkat(dir.get(), tmp.c_str(), 0);
    return failed(err);
  };
  // fchmod, not the open's mode: the umask must not take bits the file had.
  if (::fchmod(out.get(), perm) != 0) return discard_tmp(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(out.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return discard_tmp(n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  // release() first, so Fd does not close it a second time and close's own failure is reported.
  if (::close(out.release()) != 0) return discard_tmp(errno);
  // Looked at again just before the rename: a save made while the bytes were written wins.
  mode_t again = perm;
  auto still = check(again);
  // Changed contents, or permission bits that differ from the ones given to the temporary, abandon
  // the write: the temporary is removed and false returned.
  if (!still || !*still || again != perm) {
    ::unlinkat(dir.get(), tmp.c_str(), 0);
    if (!still) return still;
    return false;
  }
  // Within one folder, renameat swaps the new file in for the leaf in one step; on failure the
  // temporary is removed.
  if (::renameat(dir.get(), tmp.c_str(), dir.get(), leaf) != 0) return discard_tmp(errno);
  return true;
}

}  // namespace quor::git::worktree
