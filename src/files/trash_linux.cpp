#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "files/fs_ops.h"
#include "files/fs_ops_sys.h"
#include "files/trash.h"

namespace quor::files {

namespace {

namespace fs = std::filesystem;

// Names tried in one trash before giving up (each try is one exclusive create).
constexpr unsigned kMaxNameTries = 1000;

Error sys_error(const std::string& what, int err) {
  return Error{what.empty() ? sys::error_text(err) : what + ": " + sys::error_text(err)};
}

// mkdir with 0700, parents too; an existing folder (or a link to one) is fine.
int make_dirs_0700(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return 0;
  int err = errno;
  if (err == ENOENT) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return err;
    if (int e = make_dirs_0700(path.substr(0, slash))) return e;
    if (::mkdir(path.c_str(), 0700) == 0) return 0;
    err = errno;
  }
  if (err != EEXIST) return err;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// The device a path is on, or would be on once created: that of its nearest existing ancestor.
bool device_of_nearest(fs::path p, dev_t& out) {
  for (;;) {
    struct stat st;
    if (::stat(p.c_str(), &st) == 0) {
      out = st.st_dev;
      return true;
    }
    if (errno != ENOENT && errno != ENOTDIR) return false;
    fs::path up = p.parent_path();
    if (up == p || up.empty()) return false;
    p = std::move(up);
  }
}

// The top directory of the mount holding `dir` (a resolved absolute folder on `device`): the
// highest ancestor still on that device.
fs::path top_dir_of(fs::path dir, dev_t device) {
  for (;;) {
    fs::path up = dir.parent_path();
    if (up == dir || up.empty()) return dir;
    struct stat st;
    if (::stat(up.c_str(), &st) != 0 || st.st_dev != device) return dir;
    dir = std::move(up);
  }
}

Result<std::string> resolved(const std::string& dir) {
  std::unique_ptr<char, decltype(&::free)> r(::realpath(dir.c_str(), nullptr), &::free);
  if (!r) return sys_error("", errno);
  return std::string(r.get());
}

bool owned_real_dir(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// Parent folder and entry name of `path`; false when it names no single entry.
bool split(const fs::path& path, std::string& parent, std::string& name) {
  const std::string& p = path.native();
  std::size_t slash = p.rfind('/');
  parent = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  name = slash == std::string::npos ? p : p.substr(slash + 1);
  return is_valid_entry_name(name);
}

Error changed_error() { return Error{"it changed since the move to the Trash was confirmed; nothing was moved"}; }

int write_all(int fd, const std::string& s) {
  for (std::size_t done = 0; done < s.size();) {
    ssize_t w = ::write(fd, s.data() + done, s.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(w);
  }
  return 0;
}

}  // namespace

Result<fs::path> home_trash_path() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return fs::path(xdg) / "Trash";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return fs::path(home) / ".local" / "share" / "Trash";
  return Error{"no home folder for the Trash ($HOME is not set)"};
}

Result<TrashDir> top_dir_trash(const fs::path& top) {
  const std::string uid = std::to_string(static_cast<unsigned long>(::getuid()));
  // $top/.Trash only when an administrator made it a real, sticky folder: a link or a plain
  // shared folder could hand our files to someone else.
  fs::path shared = top / ".Trash";
  struct stat st;
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    fs::path mine = shared / uid;
    if (::mkdir(mine.c_str(), 0700) == 0 || errno == EEXIST) {
      if (owned_real_dir(mine)) return TrashDir{mine, top};
    }
  }
  fs::path own = top / (".Trash-" + uid);
  if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
    int err = errno;
    return sys_error("cannot create " + quote_name(own.native()), err);
  }
  if (!owned_real_dir(own)) {
    return Error{"no usable Trash on this file system: " + quote_name(own.native()) + " is not a folder of yours"};
  }
  return TrashDir{own, top};
}

Result<TrashedItem> move_to_trash(const fs::path& path, const std::optional<EntryIdentity>& expected) {
  std::string parent, name;
  if (!split(path, parent, name)) return Error{"not a valid name"};
  auto dir = resolved(parent);
  if (!dir) return dir.error();
  fs::path full = fs::path(*dir) / name;
  EntryIdentity item;
  if (int err = sys::identity_at(AT_FDCWD, full.c_str(), item)) return sys_error("", err);
  // Checked before any trash folder is chosen or made: another entry reached through a
  // swapped folder must not even get a .Trash-$uid made on its file system.
  if (expected && item != *expected) return changed_error();
  struct stat folder;
  if (::stat(dir->c_str(), &folder) != 0) return sys_error("", errno);

  auto home = home_trash_path();
  dev_t home_device = 0;
  if (home && device_of_nearest(*home, home_device) && home_device == folder.st_dev) {
    return move_into_trash(full, TrashDir{*home, {}}, expected);
  }
  auto top = top_dir_trash(top_dir_of(*dir, folder.st_dev));
  if (!top) return top.error();
  return move_into_trash(full, *top, expected);
}

Result<TrashedItem> move_into_trash(const fs::path& path, const TrashDir& trash,
                                    const std::optional<EntryIdentity>& expected) {
  std::string parent, name;
  if (!split(path, parent, name)) return Error{"not a valid name"};
  std::string encoded;
  if (trash.top_dir.empty()) {
    encoded = trash_percent_encode(path.native());
  } else {
    if (!path_is_within(path, trash.top_dir)) return Error{"not below the Trash's top folder"};
    std::string rel = path.lexically_relative(trash.top_dir).native();
    encoded = trash_percent_encode(rel);
  }

  const fs::path files = trash.root / "files";
  const fs::path info = trash.root / "info";
  for (const fs::path* d : {&trash.root, &files, &info}) {
    if (int err = make_dirs_0700(d->native())) { return sys_error("cannot create " + quote_name(d->native()), err); }
  }
  if (auto root = resolved(trash.root.native()); !root || path_is_within(path, *root)) {
    return Error{root ? "it is already in the Trash" : "cannot open the Trash: " + root.error().message};
  }
  sys::Fd from(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!from.valid()) return sys_error("", errno);
  sys::Fd files_fd(::open(files.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  sys::Fd info_fd(::open(info.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!files_fd.valid() || !info_fd.valid()) {
    int err = errno;
    return sys_error("cannot open the Trash", err);
  }
  // The rename below works through `from`, so this is the entry it would move.
  if (expected) {
    EntryIdentity now;
    if (int err = sys::identity_at(from.get(), name.c_str(), now)) return sys_error("", err);
    if (now != *expected) return changed_error();
  }

  const std::string text = trashinfo_text(encoded, std::time(nullptr));
  for (unsigned n = 0; n < kMaxNameTries; ++n) {
    std::string candidate = trash_name_candidate(name, n);
    std::string info_name = candidate + ".trashinfo";
    // Creating the info file exclusively is what reserves the name.
    sys::Fd fd(::openat(info_fd.get(), info_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
      int err = errno;
      if (err == EEXIST) continue;
      return sys_error("cannot write the Trash's info file", err);
    }
    int err = write_all(fd.get(), text);
    if (int close_err = fd.close_checked(); err == 0) err = close_err;
    if (err != 0) {
      ::unlinkat(info_fd.get(), info_name.c_str(), 0);
      return sys_error("cannot write the Trash's info file", err);
    }
    err = sys::rename_noreplace(from.get(), name.c_str(), files_fd.get(), candidate.c_str());
    if (err == 0) return TrashedItem{trash.root, candidate};
    ::unlinkat(info_fd.get(), info_name.c_str(), 0);
    // files/NAME without its info file (left by someone else): keep it, take the next name.
    if (err == EEXIST) continue;
    if (err == EXDEV) return Error{"the Trash is on another file system; nothing was moved"};
    return sys_error("", err);
  }
  return Error{"no free name for it in the Trash"};
}

}  // namespace quor::files
