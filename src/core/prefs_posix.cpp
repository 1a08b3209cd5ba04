#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/prefs_io.h"
#include "core/safe_file.h"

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
  // A folder or a device in its place is not ours to replace.
  struct stat old {};
  if (::lstat(path.c_str(), &old) == 0 && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) return false;
  // The folder is the user's own (a link to it, as dotfile managers make, is followed); the
  // file is replaced by rename, so a link at its name is replaced and never written through.
  auto dir = safe_file::open_dir(path.parent_path().empty() ? fs::path(".") : path.parent_path());
  return dir && safe_file::write_file(*dir, path.filename().string(), content, {.mode = 0666, .durable = true});
}

bool remove_file(const fs::path& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace quor::prefs::io
