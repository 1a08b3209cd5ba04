// Directory listings on POSIX: openat + fdopendir + readdir, the record's d_type where the
// file system fills it in, fstatat (following links) otherwise.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/file_tree_listing.h"

namespace quor::files {
namespace {

DIR* as_dir(void* h) { return static_cast<DIR*>(h); }

std::optional<DIR*> open_at(int parent, const char* name) {
  int fd;
  do {
    fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return std::nullopt;
  }
  return d;
}

bool is_dot_or_dotdot(const char* n) {
  return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

}  // namespace

std::optional<DirListing> DirListing::open(const std::filesystem::path& dir) {
  auto d = open_at(AT_FDCWD, dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  return DirListing(*d);
}

std::optional<DirListing> DirListing::open_child(const char* name) const {
  if (!handle_) return std::nullopt;
  auto d = open_at(::dirfd(as_dir(handle_)), name);
  if (!d) return std::nullopt;
  return DirListing(*d);
}

void DirListing::read(DirEntries& out) {
  out.names.clear();
  out.entries.clear();
  if (!handle_) return;
  DIR* d = as_dir(handle_);
  const int fd = ::dirfd(d);
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (!e) break;  // end, or an error reading the directory: keep what was read
    if (is_dot_or_dotdot(e->d_name)) continue;
    bool is_dir = false;
    switch (e->d_type) {
      case DT_DIR: is_dir = true; break;
      case DT_LNK:
      case DT_UNKNOWN: {
        struct stat st;
        // Follows links; a dangling or looping link fails and is not a directory.
        if (::fstatat(fd, e->d_name, &st, 0) == 0) is_dir = S_ISDIR(st.st_mode);
        else if (e->d_type == DT_UNKNOWN && errno != ENOENT && errno != ELOOP) continue;
        break;
      }
      default: break;
    }
    const std::size_t len = std::strlen(e->d_name);
    if (out.names.size() + len >= UINT32_MAX) break;  // offsets are 32-bit
    out.entries.push_back({static_cast<std::uint32_t>(out.names.size()),
                           static_cast<std::uint32_t>(len), is_dir});
    out.names.append(e->d_name, len + 1);  // with its NUL
  }
}

DirListing::DirListing(DirListing&& other) noexcept : handle_(other.handle_) {
  other.handle_ = nullptr;
}

DirListing& DirListing::operator=(DirListing&& other) noexcept {
  if (this != &other) {
    if (handle_) ::closedir(as_dir(handle_));
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

DirListing::~DirListing() {
  if (handle_) ::closedir(as_dir(handle_));
}

}  // namespace quor::files
