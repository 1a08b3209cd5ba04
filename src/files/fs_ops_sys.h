// Low-level pieces shared by the file operations, the Trash and the copy: an owned descriptor,
// a rename that never replaces, and an in-kernel content copy. Everything here speaks errno
// (0 = success) so that callers can word the error for their own operation.
//
// The rename, the content copy and the umask are the only platform-specific pieces
// (renameat2, copy_file_range and /proc on Linux); the rest of the file code is plain POSIX.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quor::files::sys {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Closes now and reports close's own error (a late write error on some file systems).
  int close_checked() {
    int fd = std::exchange(fd_, -1);
    if (fd < 0) return 0;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_ = -1;
};

// Renames `from` (relative to from_dir) to `to` (relative to to_dir) only when nothing exists
// at `to`; EEXIST otherwise. Where the file system refuses the no-replace flag, `to` is
// checked with lstat right before a plain rename (a narrow race, the best that is possible
// there).
int rename_noreplace(int from_dir, const char* from, int to_dir, const char* to);

// The chunk a content copy reports after, and the bound of the fallback buffer.
inline constexpr std::size_t kCopyChunk = std::size_t{1} << 20;

// Copies `in` from its current offset to its end into `out`, in pieces of at most
// kCopyChunk, calling `after_chunk(bytes)` after each; when it returns false the copy stops
// with ECANCELED. Uses the kernel's file-to-file copy where possible and falls back to
// read/write through `buffer` (grown to at most kCopyChunk, never the whole file).
int copy_contents(int in, int out, std::vector<char>& buffer,
                  const std::function<bool(std::uint64_t)>& after_chunk);

// Removes `name` in `parent`: a folder with everything in it, never following a link, never
// entering another file system (EXDEV); anything else is unlinked. A missing entry is fine.
int remove_tree_at(int parent, const char* name);

// The process's umask (read without changing it), or -1 when it cannot be known.
int process_umask();

// errno as text ("File exists").
std::string error_text(int err);

}  // namespace quor::files::sys
