/*
 * Reads directories on POSIX. read_dir lists a folder by its path and stats an entry only when
 * d_type leaves its kind unknown. DirHandle keeps an open DIR whose children are opened relative
 * to its descriptor, and its read also follows links to learn which entries lead to folders. Both
 * pack NUL-terminated names into one string, with items holding 32-bit offsets into it. ClosingDir
 * and Fd close what they hold when they leave scope.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "walk/dir_reader.h"

namespace quor::walk {
namespace {

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Dir;
  if (S_ISLNK(mode)) return EntryKind::Link;
  return EntryKind::Other;
}

class ClosingDir {
 public:
  explicit ClosingDir(DIR* d) : d_(d) {}
  ClosingDir(const ClosingDir&) = delete;
  ClosingDir& operator=(const ClosingDir&) = delete;
  ~ClosingDir() {
    if (d_) ::closedir(d_);
  }
  DIR* get() const { return d_; }

 private:
  DIR* d_;
};

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool read_dir(const std::string& dir, DirListing& out, bool follow_link) {
  out.names.clear();
  out.items.clear();
  // O_DIRECTORY makes the open fail on a non-folder. Without follow_link, O_NOFOLLOW also makes it
  // fail when the last part of the path is a symbolic link.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW));
  if (dfd < 0) return false;
  ClosingDir d(::fdopendir(dfd));  // owns dfd from here: closedir closes it
  // fdopendir failed, so the descriptor is still ours to close.
  if (!d.get()) {
    ::close(dfd);
    return false;
  }

  for (;;) {
    // readdir returns null both at the end and on an error. Clearing errno first tells the two
    // apart, so only a real error yields false.
    errno = 0;
    const dirent* e = ::readdir(d.get());
    if (!e) return errno == 0;
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    EntryKind kind;
    switch (e->d_type) {
      case DT_REG: kind = EntryKind::File; break;
      case DT_DIR: kind = EntryKind::Dir; break;
      case DT_LNK: kind = EntryKind::Link; break;
      case DT_UNKNOWN: {
        struct stat st {};
        if (::fstatat(dfd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished meanwhile
        kind = kind_of_mode(st.st_mode);
        break;
      }
      default: kind = EntryKind::Other; break;
    }
    const std::size_t len = std::strlen(n);
    // Offsets are 32-bit, so a listing whose names, with their NULs, would pass that size stops
    // with false.
    if (out.names.size() + len + 1 > std::numeric_limits<std::uint32_t>::max()) return false;
    out.items.push_back({static_cast<std::uint32_t>(out.names.size()), static_cast<std::uint32_t>(len), kind});
    out.names.append(n, len + 1);
  }
}

namespace {

DIR* as_dir(void* h) { return static_cast<DIR*>(h); }

std::optional<DIR*> open_at(int parent, const char* name) {
  int fd;
  // Retried while a signal interrupts it. Without O_NOFOLLOW, a link to a folder opens as that
  // folder.
  do { fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK); } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return std::nullopt;
  }
  return d;
}

}  // namespace

std::optional<DirHandle> DirHandle::open(const std::filesystem::path& dir) {
  // An empty path opens the current folder.
  auto d = open_at(AT_FDCWD, dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  return DirHandle(*d);
}

std::optional<DirHandle> DirHandle::open_child(const char* name) const {
  if (!handle_) return std::nullopt;
  auto d = open_at(::dirfd(as_dir(handle_)), name);
  if (!d) return std::nullopt;
  return DirHandle(*d);
}

void DirHandle::read(DirListing& out) {
  out.names.clear();
  out.items.clear();
  if (!handle_) return;
  DIR* d = as_dir(handle_);
  const int fd = ::dirfd(d);
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (!e) break;  // end, or an error reading the folder: keep what was read
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    DirListing::Item item;
    switch (e->d_type) {
      case DT_REG: item.kind = EntryKind::File; break;
      case DT_DIR:
        item.kind = EntryKind::Dir;
        item.leads_to_dir = true;
        break;
      case DT_LNK:
      case DT_UNKNOWN: {
        // A DT_UNKNOWN entry starts as Other and takes the kind of what it leads to once the stat
        // succeeds.
        item.kind = e->d_type == DT_LNK ? EntryKind::Link : EntryKind::Other;
        struct stat st {};
        // Follows links; a dangling or looping link fails and leads to no folder.
        if (::fstatat(fd, n, &st, 0) == 0) {
          item.leads_to_dir = S_ISDIR(st.st_mode);
          if (e->d_type == DT_UNKNOWN) item.kind = kind_of_mode(st.st_mode);
        } else if (e->d_type == DT_UNKNOWN && errno != ENOENT && errno != ELOOP) {
          continue;
        }
        break;
      }
      default: break;
    }
    const std::size_t len = std::strlen(n);
    if (out.names.size() + len >= std::numeric_limits<std::uint32_t>::max()) break;  // offsets are 32-bit
    item.offset = static_cast<std::uint32_t>(out.names.size());
    item.size = static_cast<std::uint32_t>(len);
    out.items.push_back(item);
    out.names.append(n, len + 1);  // with its NUL
  }
}

// The source is left empty, so its destructor closes nothing and its read yields an empty listing.
DirHandle::DirHandle(DirHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

DirHandle& DirHandle::operator=(DirHandle&& other) noexcept {
  if (this != &other) {
    // The folder held so far is closed before the other's is taken. The self-check stops a
    // self-move from closing its own folder.
    if (handle_) ::closedir(as_dir(handle_));
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

DirHandle::~DirHandle() {
  if (handle_) ::closedir(as_dir(handle_));
}

Result<EntryKind> kind_of(const std::filesystem::path& path) {
  struct stat st {};
  // lstat does not follow a final link, so a link reports Link.
  if (::lstat(path.c_str(), &st) != 0) return Error{std::strerror(errno)};
  return kind_of_mode(st.st_mode);
}

Result<std::string> read_regular_file(const std::filesystem::path& path) {
  int raw;
  // O_NONBLOCK lets a FIFO open without waiting for a writer. The type is then checked on the
  // opened descriptor, so the file checked is the one read.
  do { raw = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); } while (raw < 0 && errno == EINTR);
  if (raw < 0) return Error{std::strerror(errno)};
  Fd fd(raw);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Error{std::strerror(errno)};
  if (!S_ISREG(st.st_mode)) return Error{"not a regular file"};
  std::string bytes;
  char buf[8192];
  for (;;) {
    // Reads 8 KiB chunks until read returns 0, retrying an interrupted read.
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{std::strerror(errno)};
    }
    if (n == 0) return bytes;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace quor::walk
