#include "files/fs_ops_sys.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quor::files::sys {

int rename_noreplace(int from_dir, const char* from, int to_dir, const char* to) {
  if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  // EINVAL is also the answer for moving a folder into itself; the plain rename below gives
  // the same answer then, so falling through is harmless.
  if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
  struct stat st;
  if (::fstatat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::renameat(from_dir, from, to_dir, to) == 0 ? 0 : errno;
}

namespace {

int read_write_copy(int in, int out, std::vector<char>& buffer,
                    const std::function<bool(std::uint64_t)>& after_chunk) {
  if (buffer.size() < kCopyChunk) buffer.resize(kCopyChunk);
  for (;;) {
    ssize_t n = ::read(in, buffer.data(), kCopyChunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += w;
    }
    if (!after_chunk(static_cast<std::uint64_t>(n))) return ECANCELED;
  }
}

}  // namespace

int copy_contents(int in, int out, std::vector<char>& buffer,
                  const std::function<bool(std::uint64_t)>& after_chunk) {
  bool copied_any = false;
  for (;;) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kCopyChunk, 0);
    if (n < 0) {
      int err = errno;
      if (err == EINTR) continue;
      // Not supported here (another file system, an old kernel, a special file): the same
      // offsets carry on through read/write.
      if (err == EXDEV || err == ENOSYS || err == EOPNOTSUPP || err == EINVAL || err == EBADF ||
          err == ETXTBSY || err == EPERM) {
        return read_write_copy(in, out, buffer, after_chunk);
      }
      return err;
    }
    if (n == 0) {
      // Some pseudo file systems report files of size 0 and copy nothing; reading tells.
      return copied_any ? 0 : read_write_copy(in, out, buffer, after_chunk);
    }
    copied_any = true;
    if (!after_chunk(static_cast<std::uint64_t>(n))) return ECANCELED;
  }
}

int process_umask() {
  // umask() can only be read by setting it, which races with other threads creating files.
  int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buf[4096];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return -1;
  buf[n] = 0;
  const char* line = ::strstr(buf, "\nUmask:");
  if (!line) return -1;
  return static_cast<int>(::strtol(line + 8, nullptr, 8)) & 0777;
}

std::string error_text(int err) {
  char buf[256];
  return ::strerror_r(err, buf, sizeof buf);  // the GNU form: thread-safe, returns the text
}

}  // namespace quor::files::sys
