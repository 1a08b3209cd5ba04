#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "files/fs_ops.h"
#include "files/fs_ops_sys.h"

namespace quor::files {

namespace {

// A path split into the folder that holds the entry and the entry's name (bytes).
struct Split {
  std::string parent;
  std::string name;
};

// Fails for a path whose last component is not a usable name ("", ".", "..", a trailing
// slash): such a path names no single entry to act on.
bool split_entry(const std::filesystem::path& path, Split& out) {
  const std::string& p = path.native();
  std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) {
    out.parent = ".";
    out.name = p;
  } else {
    out.parent = slash == 0 ? "/" : p.substr(0, slash);
    out.name = p.substr(slash + 1);
  }
  return is_valid_entry_name(out.name);
}

Error op_error(const char* op, const std::filesystem::path& path, const std::string& why) {
  return Error{std::string(op) + " " + quote_name(basename_str(path)) + ": " + why};
}

EntryIdentity identity_of(const struct stat& st) {
  return EntryIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                       static_cast<std::uint32_t>(st.st_mode & S_IFMT)};
}

// Why a removal stopped: an errno, or a text of our own when no errno says it.
struct Stop {
  int err = 0;
  std::string text;
  explicit operator bool() const { return err != 0 || !text.empty(); }
  std::string message() const { return text.empty() ? sys::error_text(err) : text; }
};

Stop remove_dir_at(int parent, const char* name, dev_t device);

// Removes everything inside the folder open as `dir` without following a link: entries are
// unlinked where they are; sub-folders are opened with O_NOFOLLOW relative to `dir`.
Stop empty_dir(DIR* dir, dev_t device) {
  int fd = ::dirfd(dir);
  for (;;) {
    errno = 0;
    struct dirent* e = ::readdir(dir);
    if (!e) {
      if (errno != 0) return Stop{errno, {}};
      return {};
    }
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    bool is_dir = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;
        return Stop{errno, {}};
      }
      is_dir = S_ISDIR(st.st_mode);
    }
    if (!is_dir) {
      if (::unlinkat(fd, n, 0) == 0 || errno == ENOENT) continue;
      if (errno != EISDIR) return Stop{errno, {}};  // EISDIR: it became a folder meanwhile
    }
    if (Stop s = remove_dir_at(fd, n, device)) return s;
  }
}

// Removes the folder `name` in `parent` and everything in it. Entries on another file system
// (a mount point inside the tree) are not touched: the removal stops there.
Stop remove_dir_at(int parent, const char* name, dev_t device) {
  int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT) return {};
    if (err == ELOOP || err == ENOTDIR) {
      // Replaced by a link or a file since it was listed: remove that, never its target.
      if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) return {};
      return Stop{errno, {}};
    }
    return Stop{err, {}};
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return Stop{err, {}};
  }
  if (st.st_dev != device) {
    ::close(fd);
    return Stop{0, quote_name(basename_str(name)) + " is another file system's mount point"};
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    int err = errno;
    ::close(fd);
    return Stop{err, {}};
  }
  Stop s = empty_dir(dir, device);
  ::closedir(dir);
  if (s) return s;
  if (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return {};
  return Stop{errno, {}};
}

Stop delete_one(const DeleteTarget& target) {
  Split split;
  if (!split_entry(target.path, split)) return Stop{0, "not a single entry's path"};
  sys::Fd parent(::open(split.parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) return Stop{errno, {}};
  struct stat st;
  if (::fstatat(parent.get(), split.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) { return Stop{errno, {}}; }
  if (identity_of(st) != target.identity) {
    return Stop{0, "it changed since the deletion was confirmed; nothing was deleted"};
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(parent.get(), split.name.c_str(), 0) == 0) return {};
    return Stop{errno, {}};
  }
  return remove_dir_at(parent.get(), split.name.c_str(), st.st_dev);
}

}  // namespace

int sys::remove_tree_at(int parent, const char* name) {
  struct stat st;
  if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(parent, name, 0) == 0 ? 0 : errno;
  Stop s = remove_dir_at(parent, name, st.st_dev);
  return s.err != 0 ? s.err : s.text.empty() ? 0 : EXDEV;
}

int sys::identity_at(int dir, const char* name, EntryIdentity& out) {
  struct stat st;
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  out = identity_of(st);
  return 0;
}

Result<EntryIdentity> entry_identity(const std::filesystem::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return Error{sys::error_text(errno)};
  return identity_of(st);
}

Result<void> run_create_file(const std::filesystem::path& path) {
  Split split;
  if (!split_entry(path, split)) return op_error("create", path, "not a valid name");
  // O_EXCL also fails on a dangling link instead of creating its target.
  sys::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.valid()) return op_error("create", path, sys::error_text(errno));
  if (int err = fd.close_checked()) return op_error("create", path, sys::error_text(err));
  return {};
}

Result<void> run_create_folder(const std::filesystem::path& path) {
  Split split;
  if (!split_entry(path, split)) return op_error("mkdir", path, "not a valid name");
  if (::mkdir(path.c_str(), 0777) != 0) return op_error("mkdir", path, sys::error_text(errno));
  return {};
}

Result<void> run_rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto fail = [&](const std::string& why) {
    return Error{"rename " + quote_name(basename_str(from)) + " → " + quote_name(basename_str(to)) + ": " + why};
  };
  Split a, b;
  if (!split_entry(from, a) || !split_entry(to, b)) return fail("not a valid name");
  if (int err = sys::rename_noreplace(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str())) {
    return fail(sys::error_text(err));
  }
  return {};
}

Result<void> run_hard_delete(const std::vector<DeleteTarget>& targets) {
  for (std::size_t i = 0; i < targets.size(); ++i) {
    Stop s = delete_one(targets[i]);
    if (!s) continue;
    std::string msg = s.message();
    if (targets.size() > 1) { msg += " (" + std::to_string(i) + " of " + std::to_string(targets.size()) + " deleted)"; }
    return op_error("delete", targets[i].path, msg);
  }
  return {};
}

}  // namespace quor::files
