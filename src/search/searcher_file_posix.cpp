#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "search/searcher_file.h"

namespace quor::search::detail {

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

InputFile::Open InputFile::open(const char* path) {
  // O_NONBLOCK: opening a FIFO without a writer returns at once instead of waiting; the
  // flag has no effect on reading a regular file. O_NOCTTY: a terminal device never becomes
  // our controlling terminal.
  int fd;
  do { fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY); } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // ELOOP: a symbolic link; ENXIO, ENODEV: a socket or a device without a driver.
    return errno == ELOOP || errno == ENXIO || errno == ENODEV ? Open::NotRegular : Open::Failed;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return Open::Failed;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Open::NotRegular;
  }
  fd_ = fd;
  size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return Open::Ok;
}

InputFile::Read InputFile::read(char* buf, std::size_t n) {
  Read r;
  while (r.bytes < n && !eof_) {
    ssize_t got = ::read(fd_, buf + r.bytes, n - r.bytes);
    if (got < 0) {
      if (errno == EINTR) continue;
      r.error = true;
      return r;
    }
    if (got == 0) {
      eof_ = true;
      break;
    }
    r.bytes += static_cast<std::size_t>(got);
    offset_ += static_cast<std::uint64_t>(got);
    // A short read that reaches the size seen at open time is the end of the file.
    if (r.bytes < n && offset_ >= size_) eof_ = true;
  }
  r.eof = eof_;
  return r;
}

}  // namespace quor::search::detail
