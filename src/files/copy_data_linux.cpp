#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "files/copy_data.h"

namespace quor::files::copy_data {

namespace {

using Clock = std::chrono::steady_clock;

// A call quicker than this doubles the next one; slower than kSlowCall halves it.
constexpr auto kQuickCall = std::chrono::milliseconds(40);
constexpr auto kSlowCall = std::chrono::milliseconds(250);
// Below this a file is copied without hints or a look for holes: those calls would cost more
// than they save.
constexpr off_t kSmallFile = off_t{128} << 10;

// Answers meaning "not this way, here" (another file system, an old kernel, a file system or
// file kind without it) rather than a failure of the copy.
bool refused(int err) {
  return err == EXDEV || err == ENOSYS || err == EOPNOTSUPP || err == EINVAL || err == EBADF || err == ETXTBSY ||
         err == EPERM;
}

// Copies from the current offsets of `in` and `out`, by the best way still open: the kernel's
// file-to-file copy, then sendfile, then read/write. A way refused once stays closed for the
// rest of the file.
class Copier {
 public:
  Copier(int in, int out, std::vector<char>& buffer, const AfterChunk& after)
      : in_(in), out_(out), buffer_(buffer), after_(after) {}

  // At most `len` bytes (fewer when `in` ends first); `copied` is increased by what was.
  int run(std::uint64_t len, std::uint64_t& copied) {
    std::uint64_t left = len;
    while (left > 0) {
      if (way_ == Way::ReadWrite) {
        return read_write_copy(in_, out_, left, buffer_, [&](std::uint64_t n) {
          copied += n;
          moved_ = true;
          return after_(n);
        });
      }
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, call_));
      const Clock::time_point t0 = Clock::now();
      const ssize_t n = way_ == Way::Range ? ::copy_file_range(in_, nullptr, out_, nullptr, want, 0)
                                           : ::sendfile(out_, in_, nullptr, want);
      if (n < 0) {
        const int err = errno;
        if (err == EINTR) continue;
        if (!refused(err)) return err;
        way_ = way_ == Way::Range ? Way::Sendfile : Way::ReadWrite;
        continue;
      }
      if (n == 0) {
        // Pseudo file systems report a size of 0 and give nothing to the kernel's copies:
        // reading tells whether there is more.
        if (moved_) return 0;
        way_ = Way::ReadWrite;
        continue;
      }
      moved_ = true;
      copied += static_cast<std::uint64_t>(n);
      left -= static_cast<std::uint64_t>(n);
      adapt(Clock::now() - t0, static_cast<std::size_t>(n) == want);
      if (!after_(static_cast<std::uint64_t>(n))) return ECANCELED;
    }
    return 0;
  }

 private:
  enum class Way { Range, Sendfile, ReadWrite };

  void adapt(Clock::duration took, bool full) {
    if (took > kSlowCall) call_ = std::max(call_ / 2, kMinCopyCall);
    else if (full && took < kQuickCall) call_ = std::min(call_ * 2, kMaxCopyCall);
  }

  int in_, out_;
  std::vector<char>& buffer_;
  const AfterChunk& after_;
  Way way_ = Way::Range;
  std::size_t call_ = kMinCopyCall;
  bool moved_ = false;
};

// The data extents of `in` one by one, each at its own offset in `out`, which is then given
// the source's length so that a hole at the end stays one too. 1 when the file system cannot
// say where the data is (the caller copies the whole file instead).
int copy_extents(int in, int out, Copier& copier) {
  off_t pos = 0;
  bool first = true;
  for (;;) {
    const off_t data = ::lseek(in, pos, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // only a hole (or nothing) from pos to the end
      if (first) return 1;
      return errno;
    }
    const off_t hole = ::lseek(in, data, SEEK_HOLE);
    if (hole < 0) return first ? 1 : errno;
    first = false;
    if (::lseek(in, data, SEEK_SET) < 0 || ::lseek(out, data, SEEK_SET) < 0) return errno;
    std::uint64_t copied = 0;
    const std::uint64_t len = static_cast<std::uint64_t>(hole - data);
    if (int err = copier.run(len, copied)) return err;
    if (copied < len) break;  // the source got shorter meanwhile
    pos = hole;
  }
  struct stat st;
  if (::fstat(in, &st) != 0) return errno;
  // Nothing but a hole, or a file system that answers ENXIO for everything: a file that is
  // all hole has no blocks at all, so anything else is copied whole.
  if (first && st.st_blocks != 0) return 1;
  const off_t end = std::max(st.st_size, ::lseek(out, 0, SEEK_CUR));
  return ::ftruncate(out, end) == 0 ? 0 : errno;
}

}  // namespace

int copy_file_data(int in, int out, std::vector<char>& buffer, const AfterChunk& after_chunk) {
  struct stat st;
  if (::fstat(in, &st) != 0) return errno;
  if (st.st_size > 0 && ::ioctl(out, FICLONE, in) == 0) {
    return after_chunk(static_cast<std::uint64_t>(st.st_size)) ? 0 : ECANCELED;
  }
  Copier copier(in, out, buffer, after_chunk);
  if (st.st_size >= kSmallFile) {
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Fewer blocks than the size needs: there are holes worth keeping.
    if (st.st_blocks < st.st_size / 512) {
      const int rc = copy_extents(in, out, copier);
      if (rc != 1) return rc;
      if (::lseek(in, 0, SEEK_SET) < 0 || ::lseek(out, 0, SEEK_SET) < 0 || ::ftruncate(out, 0) != 0) return errno;
    }
  }
  std::uint64_t copied = 0;
  return copier.run(UINT64_MAX, copied);
}

}  // namespace quor::files::copy_data
