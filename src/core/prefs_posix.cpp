#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <random>

#include "core/prefs_io.h"

namespace quor::prefs::io {

namespace {

namespace fs = std::filesystem;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now and reports whether the close succeeded (a deferred write error shows here).
  bool close_checked() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

int open_retry(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::open(path, flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

bool write_all_bytes(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Unique within this process by the counter, across processes by the pid and a random
// part; O_EXCL makes a collision a retry rather than a shared file.
std::string temp_name(std::string_view base) {
  static std::atomic<unsigned> counter{0};
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return "." + std::string(base) + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) +
         "." + std::to_string(rng() & 0xFFFFFF);
}

void sync_directory(const fs::path& dir) {
  Fd d(open_retry(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d) ::fsync(d.get());
}

}  // namespace

FileRead read_regular_file(const fs::path& path) {
  Fd fd(open_retry(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return {errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Unreadable, {}};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {ReadStatus::Unreadable, {}};
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) return {ReadStatus::TooLarge, {}};
  FileRead out{ReadStatus::Ok, {}};
  out.bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {ReadStatus::Unreadable, {}};
    }
    if (n == 0) break;
    out.bytes.append(buf, static_cast<std::size_t>(n));
    // Growing while it is read: the size checked above no longer bounds it.
    if (out.bytes.size() > kMaxFileBytes) return {ReadStatus::TooLarge, {}};
  }
  return out;
}

std::optional<Stamp> stamp_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  auto ns = [](const struct timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
#if defined(__APPLE__)
  const struct timespec &mtime = st.st_mtimespec, &ctime = st.st_ctimespec;
#else
  const struct timespec &mtime = st.st_mtim, &ctime = st.st_ctim;
#endif
  return Stamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
               static_cast<std::uint64_t>(st.st_size), ns(mtime), ns(ctime)};
}

bool replace_file(const fs::path& path, std::string_view content) {
  const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();

  // Keep the permission bits of the file being replaced (a user may have made it private).
  // lstat: a link is replaced like a missing file, and what it points at is never looked at.
  mode_t mode = 0666;
  struct stat old {};
  bool had_old = ::lstat(path.c_str(), &old) == 0;
  if (had_old) {
    if (S_ISLNK(old.st_mode)) had_old = false;
    else if (!S_ISREG(old.st_mode)) return false;  // a directory or device is not ours to replace
    else mode = old.st_mode & 07777;
  }

  fs::path tmp;
  int raw = -1;
  for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
    tmp = dir / temp_name(path.filename().string());
    raw = open_retry(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (raw < 0 && errno != EEXIST) return false;
  }
  if (raw < 0) return false;
  Fd fd(raw);

  bool ok = write_all_bytes(fd.get(), content) && (!had_old || ::fchmod(fd.get(), mode) == 0) && ::fsync(fd.get()) == 0;
  ok = fd.close_checked() && ok;
  // rename() replaces the directory entry itself: a link there is replaced, not followed.
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  sync_directory(dir);
  return true;
}

bool remove_file(const fs::path& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace quor::prefs::io
