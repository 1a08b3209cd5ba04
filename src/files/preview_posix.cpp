// Preview files on POSIX. stat first, so that nothing but a regular file is ever opened (an
// open can block on a FIFO, and opening some devices has effects); then a non-blocking open
// that does not follow a link in the last component unless stat went through one, and fstat
// to check that what was opened is the regular file stat saw.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "files/preview_file.h"

namespace quor::files {
namespace {

std::string kind_of(mode_t m) {
  if (S_ISDIR(m)) return "a directory";
  if (S_ISFIFO(m)) return "a FIFO";
  if (S_ISSOCK(m)) return "a socket";
  if (S_ISCHR(m)) return "a character device";
  if (S_ISBLK(m)) return "a block device";
  return "not a regular file";
}

Error os_error(const char* what, int err) { return Error{std::string(what) + ": " + std::strerror(err)}; }

int open_retrying(const char* path, int flags) {
  int fd;
  do { fd = ::open(path, flags); } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

Result<PreviewFile> PreviewFile::open(const std::filesystem::path& path) {
  const char* p = path.c_str();
  struct stat before;
  if (::stat(p, &before) != 0) return os_error("cannot open", errno);
  if (!S_ISREG(before.st_mode)) return Error{"not a regular file: " + kind_of(before.st_mode)};

  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  int fd = open_retrying(p, kFlags | O_NOFOLLOW);
  if (fd < 0 && errno == ELOOP) fd = open_retrying(p, kFlags);  // the path is a link
  if (fd < 0) return os_error("cannot open", errno);

  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return os_error("cannot open", err);
  }
  if (!S_ISREG(st.st_mode) || st.st_dev != before.st_dev || st.st_ino != before.st_ino) {
    ::close(fd);
    return Error{"not a regular file: it changed while being opened"};
  }
#if defined(__APPLE__)
  const struct timespec& m = st.st_mtimespec;
#else
  const struct timespec& m = st.st_mtim;
#endif
  const std::int64_t modified = std::int64_t{m.tv_sec} * 1'000'000'000 + m.tv_nsec;
  return PreviewFile(fd, st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0, modified);
}

Result<std::size_t> PreviewFile::read(char* buf, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd_, buf, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return os_error("cannot read", errno);
  }
}

Result<std::size_t> PreviewFile::read_at(std::uint64_t offset, char* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd_, buf + done, n - done, static_cast<off_t>(offset + done));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_error("cannot read", errno);
    }
    done += static_cast<std::size_t>(got);
  }
  return done;
}

PreviewFile::PreviewFile(PreviewFile&& other) noexcept
    : fd_(other.fd_), size_(other.size_), modified_ns_(other.modified_ns_) {
  other.fd_ = -1;
}

PreviewFile& PreviewFile::operator=(PreviewFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    size_ = other.size_;
    modified_ns_ = other.modified_ns_;
    other.fd_ = -1;
  }
  return *this;
}

PreviewFile::~PreviewFile() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace quor::files
