// Low-level pieces shared by the file operations, the Trash and the copy: an owned descriptor,
// a rename that never replaces, a tree removal. Everything here speaks errno (0 = success) so
// that callers can word the error for their own operation. File contents are copied by
// copy_data.h.
//
// The rename and the umask are the only platform-specific pieces (renameat2 and /proc on
// Linux); the rest of the file code is plain POSIX.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <utility>

namespace quor::files {
struct EntryIdentity;
}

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

// Removes `name` in `parent`: a folder with everything in it, never following a link, never
// entering another file system (EXDEV); anything else is unlinked. A missing entry is fine.
int remove_tree_at(int parent, const char* name);

// What `name` in `dir` is (lstat-like: a link is not followed) into `out`.
int identity_at(int dir, const char* name, EntryIdentity& out);

// The process's umask (read without changing it), or -1 when it cannot be known.
int process_umask();

// errno as text ("File exists").
std::string error_text(int err);

}  // namespace quor::files::sys
