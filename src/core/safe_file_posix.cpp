/*
 * Opens folders, writes, removes and reads files relative to an open folder descriptor so that
 * links planted in the way are not followed. open_dir yields a Dir whose descriptor anchors every
 * later *at call. write_file creates an exclusive temporary beside the target, fills it, and
 * renames it over the name. read_file and open_regular share no-follow read flags, and read_open
 * bounds how much is read. The temporary names from temp_name are what is_temporary_name
 * recognises and what remove_stale_temporaries cleans up.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>
#include <utility>

#include "core/safe_file.h"

namespace quor::safe_file {

namespace {

namespace fs = std::filesystem;

// Message shape: "cannot write <path>: <strerror text>", with the system's reason last.
Error os_error(std::string_view what, const fs::path& where, int err) {
  return Error{std::string(what) + " " + where.string() + ": " + std::strerror(err)};
}

int open_retry(const char* path, int flags) {
  int fd;
  do fd = ::open(path, flags);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// The mode only matters when the flags include O_CREAT.
int openat_retry(int dir, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::openat(dir, name, flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now; false when the close reports a failure (a deferred write error shows here).
  bool close_checked() {
    // The descriptor is cleared before closing, so the destructor cannot close it a second time
    // even when close fails.
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// A short write leaves the rest in `data`, and the loop writes again from there.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Rejects "", ".", "..", "a/b" and embedded NULs, so an *at call always names an entry directly
// inside the folder; a NUL would cut the C string short.
bool single_component(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Unique within this process by the counter, across processes by the pid and a random part;
// O_EXCL turns a collision into another try rather than a shared file.
std::string temp_name(std::string_view name) {
  // The counter is shared by all threads, hence atomic; each thread seeds its own generator once.
  static std::atomic<unsigned> counter{0};
  static thread_local std::mt19937 rng{std::random_device{}()};
  // Example: ".prefs.tmp.4242.7.9876543"; the random part is masked to 24 bits.
  return "." + std::string(name) + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) +
         "." + std::to_string(rng() & 0xFFFFFF);
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Takes ownership of `raw`: the Fd closes it on every return path.
ReadResult read_open(int raw, std::size_t max_bytes) {
  Fd fd(raw);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return {ReadStatus::Unreadable, {}};
  if (!S_ISREG(st.st_mode)) return {ReadStatus::NotRegular, {}};
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > max_bytes) return {ReadStatus::TooLarge, {}};
  ReadResult out{ReadStatus::Ok, {}};
  // One byte beyond the size stat reported, so a file that grew fills the buffer and the growth is
  // noticed instead of being cut off silently.
  out.bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t have = 0;
  for (;;) {
    if (have == out.bytes.size()) {
      // Growing while it is read: the size checked above no longer bounds it.
      if (have > max_bytes) return {ReadStatus::TooLarge, {}};
      // Doubling, capped at one byte past the limit. Example with max_bytes 100 and a 10-byte file
      // that keeps growing: 11, 22, 44, 88, 101; once 101 bytes are held, the check above returns
      // TooLarge.
      out.bytes.resize(std::min(max_bytes + 1, have * 2));
    }
    const ssize_t n = ::read(fd.get(), out.bytes.data() + have, out.bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {ReadStatus::Unreadable, {}};
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have > max_bytes) return {ReadStatus::TooLarge, {}};
  out.bytes.resize(have);
  return out;
}

// Turns an open failure from read_file into a status: a missing name or folder is Missing, while a
// link met by O_NOFOLLOW, a socket or a folder is NotRegular.
ReadStatus status_of_open_error(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return ReadStatus::Missing;
    case ELOOP:  // O_NOFOLLOW met a link
    case ENXIO:  // a socket, or a FIFO's write side
    case EISDIR: return ReadStatus::NotRegular;
    default: return ReadStatus::Unreadable;
  }
}

// Shared by both read_file forms and open_regular; O_NOCTTY keeps a terminal device from becoming
// this process's controlling terminal.
constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace

Dir::Dir(Dir&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

// The current descriptor is closed before taking the other's, and self-assignment is skipped so it
// does not close its own descriptor.
Dir& Dir::operator=(Dir&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

Dir::~Dir() {
  if (fd_ >= 0) ::close(fd_);
}

OpenFile::OpenFile(OpenFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<Dir> open_dir(const fs::path& base, std::initializer_list<std::string_view> below, Create create) {
  constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  // Only the base follows links; each name in `below` is opened with O_NOFOLLOW.
  Dir dir(open_retry(base.c_str(), kDirFlags), base);
  if (!dir) return os_error("cannot open", base, errno);
  for (std::string_view part : below) {
    if (!single_component(part)) return Error{"not a folder name: " + std::string(part)};
    const std::string name(part);
    fs::path path = dir.path() / name;
    int fd = openat_retry(dir.fd(), name.c_str(), kDirFlags | O_NOFOLLOW);
    // EEXIST is accepted because another process may make the folder between the failed open and
    // mkdirat; the reopen still refuses a link placed in that gap.
    if (fd < 0 && errno == ENOENT && create == Create::Yes) {
      if (::mkdirat(dir.fd(), name.c_str(), 0700) != 0 && errno != EEXIST) return os_error("cannot make", path, errno);
      fd = openat_retry(dir.fd(), name.c_str(), kDirFlags | O_NOFOLLOW);
    }
    // A link is ELOOP, or ENOTDIR on systems that check O_DIRECTORY first.
    if (fd < 0) return os_error("cannot open", path, errno == ENOTDIR ? ELOOP : errno);
    // The assignment closes the parent folder's descriptor, so only the deepest folder stays open,
    // together with its joined path for messages.
    dir = Dir(fd, std::move(path));
  }
  return dir;
}

Result<void> write_file(const Dir& dir, std::string_view name, std::string_view bytes, WriteOptions options) {
  // Built before the name is checked, and used only in messages.
  const fs::path target = dir.path() / std::string(name);
  if (!single_component(name)) return Error{"not a file name: " + std::string(name)};
  const std::string leaf(name);

  // A replaced file keeps its permission bits (a user may have made it private). A link in
  // its place is replaced like a missing file; whatever it points at is never looked at.
  bool keep_mode = false;
  mode_t mode = static_cast<mode_t>(options.mode);
  struct stat old {};
  // The lstat-like call does not follow a link; a link or a missing name leaves keep_mode false,
  // so the new file gets options.mode.
  if (::fstatat(dir.fd(), leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(old.st_mode)) return os_error("cannot replace", target, EISDIR);
    if (S_ISREG(old.st_mode)) {
      keep_mode = true;
      // Keeps the permission, setuid, setgid and sticky bits: st_mode 0100600 gives 0600.
      mode = old.st_mode & 07777;
    }
  }

  std::string tmp;
  int raw = -1;
  // Up to 16 names are tried; only a name collision (EEXIST) leads to another try, and any other
  // error returns at once.
  for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
    tmp = temp_name(leaf);
    // Created with options.mode under the umask; a kept mode is applied afterwards by fchmod,
    // which the umask does not alter.
    raw = openat_retry(dir.fd(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       static_cast<mode_t>(options.mode));
    if (raw < 0 && errno != EEXIST) return os_error("cannot write", dir.path() / tmp, errno);
  }
  if (raw < 0) return os_error("cannot write", dir.path() / tmp, EEXIST);
  Fd fd(raw);
  int err = 0;
  // Order is write, chmod, fsync, close, rename; the first errno is kept, and the rename happens
  // only when everything before it succeeded, so the name never shows partial content.
  if (!write_all(fd.get(), bytes)) err = errno;
  if (!err && keep_mode && ::fchmod(fd.get(), mode) != 0) err = errno;
  if (!err && options.durable && ::fsync(fd.get()) != 0) err = errno;
  // The close always runs, since a write error may only appear here.
  if (!fd.close_checked() && !err) err = errno;
  if (!err && ::renameat(dir.fd(), tmp.c_str(), dir.fd(), leaf.c_str()) != 0) err = errno;
  if (err) {
    ::unlinkat(dir.fd(), tmp.c_str(), 0);
    return os_error("cannot write", target, err);
  }
  // Flushing the folder makes the rename itself persist; a failure here is not reported.
  if (options.durable) ::fsync(dir.fd());
  return {};
}

Result<void> remove_file(const Dir& dir, std::string_view name) {
  if (!single_component(name)) return Error{"not a file name: " + std::string(name)};
  const std::string leaf(name);
  // A missing name counts as removed; a folder by that name fails, because no AT_REMOVEDIR is
  // given.
  if (::unlinkat(dir.fd(), leaf.c_str(), 0) != 0 && errno != ENOENT) {
    return os_error("cannot remove", dir.path() / leaf, errno);
  }
  return {};
}

bool is_temporary_name(std::string_view name) {
  // ".<name>.tmp.<pid>.<n>.<rand>"
  if (name.size() < 2 || name.front() != '.') return false;
  std::string_view rest = name;
  for (int i = 0; i < 3; ++i) {
    const auto dot = rest.rfind('.');
    if (dot == std::string_view::npos || !all_digits(rest.substr(dot + 1))) return false;
    rest = rest.substr(0, dot);
  }
  return rest.size() > 5 && rest.ends_with(".tmp");
}

std::size_t remove_stale_temporaries(const Dir& dir, std::chrono::seconds age, bool (*also)(std::string_view name)) {
  // A second descriptor, because fdopendir takes ownership of it and closedir closes it, while
  // dir's descriptor must stay open.
  const int listing_fd = openat_retry(dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return 0;
  DIR* listing = ::fdopendir(listing_fd);
  if (!listing) {
    ::close(listing_fd);
    return 0;
  }
  // Age in whole seconds from mtime: with age 3600, a temporary written 600 seconds ago is kept.
  const std::int64_t now = static_cast<std::int64_t>(::time(nullptr));
  std::size_t removed = 0;
  while (const dirent* e = ::readdir(listing)) {
    if (!is_temporary_name(e->d_name) && !(also && also(e->d_name))) continue;
    struct stat st {};
    // Not followed, so a link or folder with a temporary-looking name is skipped.
    if (::fstatat(dir.fd(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - static_cast<std::int64_t>(st.st_mtime) < age.count()) continue;
    if (::unlinkat(dir.fd(), e->d_name, 0) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}

ReadResult read_file(const Dir& dir, std::string_view name, std::size_t max_bytes) {
  // A bad name yields a status rather than an error text, in keeping with this form's ReadResult.
  if (!single_component(name)) return {ReadStatus::Unreadable, {}};
  const int fd = openat_retry(dir.fd(), std::string(name).c_str(), kReadFlags);
  if (fd < 0) return {status_of_open_error(errno), {}};
  return read_open(fd, max_bytes);
}

ReadResult read_file(const fs::path& path, std::size_t max_bytes) {
  // O_NOFOLLOW applies only to the last component here; folders on the way are followed.
  const int fd = open_retry(path.c_str(), kReadFlags);
  if (fd < 0) return {status_of_open_error(errno), {}};
  return read_open(fd, max_bytes);
}

Result<OpenFile> open_regular(const Dir& dir, std::string_view name) {
  const fs::path path = dir.path() / std::string(name);
  if (!single_component(name)) return Error{"not a file name: " + std::string(name)};
  OpenFile file(openat_retry(dir.fd(), std::string(name).c_str(), kReadFlags));
  if (file.fd() < 0) return os_error("cannot open", path, errno);
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) return os_error("cannot read", path, errno);
  // The non-blocking open also succeeds on a FIFO or device, so the type is checked on the open
  // descriptor.
  if (!S_ISREG(st.st_mode)) return Error{"not a regular file: " + path.string()};
  return file;
}

std::string_view describe(ReadStatus status) {
  switch (status) {
    case ReadStatus::Ok: return "read";
    case ReadStatus::Missing: return "no such file";
    case ReadStatus::NotRegular: return "not a regular file";
    case ReadStatus::TooLarge: return "file too large";
    case ReadStatus::Unreadable: return "cannot be read";
  }
  // Reached only for a value outside the listed enumerators.
  return "cannot be read";
}

}  // namespace quor::safe_file
