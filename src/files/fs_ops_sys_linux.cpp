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
