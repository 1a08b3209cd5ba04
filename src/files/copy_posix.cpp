#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "files/copy.h"
#include "files/copy_data.h"
#include "files/fs_ops.h"
#include "files/fs_ops_sys.h"

namespace quor::files {

namespace {

// Alternative names tried before the clock-based one; then a few of those.
constexpr std::uint64_t kMaxNameTries = 10000;
constexpr int kMaxClockNameTries = 3;
// A free name can be taken by someone else between the check and the claim: pick again.
constexpr int kMaxClaimTries = 8;
constexpr int kMaxTempTries = 64;
constexpr const char* kNotCopyable = "not a regular file or folder; not copied";

struct Fail {
  int err = 0;
  std::string text;
  std::string where;  // the entry below the source that failed ("sub/x.bin"), if any
  explicit operator bool() const { return err != 0 || !text.empty(); }
  std::string why() const { return text.empty() ? sys::error_text(err) : text; }
};

Fail below(Fail f, const std::string& dir_name) {
  f.where = f.where.empty() ? dir_name : dir_name + "/" + f.where;
  return f;
}

std::uint64_t mix(std::uint64_t x) {  // splitmix64: spreads a counter over 64 bits
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// State of one copy: counters, the shared buffer, the folders it made.
class Job {
 public:
  explicit Job(const CopyOptions& options)
      : options_(options),
        seed_(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
              (static_cast<std::uint64_t>(::getpid()) << 32)),
        umask_(sys::process_umask()) {}

  bool cancelled() const { return options_.cancel && options_.cancel->load(std::memory_order_relaxed); }
  void add_bytes(std::uint64_t n) {
    done_.bytes += n;
    report();
  }
  void add_file() {
    ++done_.files;
    report();
  }
  void add_skipped() { ++skipped_; }
  std::uint64_t skipped() const { return skipped_; }
  std::string temp_name() {
    char buf[40];
    std::snprintf(buf, sizeof buf, ".quor-copy-%016llx", static_cast<unsigned long long>(mix(seed_ + counter_++)));
    return buf;
  }
  // Whether a file created with `perm` needs a chmod to end up with exactly `perm`.
  bool umask_alters(mode_t perm) const { return umask_ < 0 || (perm & static_cast<mode_t>(umask_)) != 0; }
  std::vector<char>& buffer() { return buffer_; }
  void remember(const struct stat& st) { made_.emplace(st.st_dev, st.st_ino); }
  bool made(const struct stat& st) const { return made_.count({st.st_dev, st.st_ino}) != 0; }
  // Folder modes are applied once the whole tree is in place, so that a read-only folder can
  // still be filled, and a failed copy can still be removed.
  void defer_mode(std::string rel, mode_t mode) { modes_.emplace_back(std::move(rel), mode); }
  int apply_modes(int top) {
    for (auto it = modes_.rbegin(); it != modes_.rend(); ++it) {
      int rc = it->first.empty() ? ::fchmod(top, it->second) : ::fchmodat(top, it->first.c_str(), it->second, 0);
      if (rc != 0) return errno;
    }
    modes_.clear();
    return 0;
  }
  void drop_modes() { modes_.clear(); }

 private:
  void report() {
    if (options_.progress) options_.progress(done_);
  }

  const CopyOptions& options_;
  CopyProgress done_;
  std::uint64_t skipped_ = 0;
  std::uint64_t seed_;
  std::uint64_t counter_ = 0;
  int umask_;
  std::vector<char> buffer_;
  std::set<std::pair<dev_t, ino_t>> made_;
  std::vector<std::pair<std::string, mode_t>> modes_;
};

int exists_at(int dir, const std::string& name, bool& exists) {
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    exists = true;
    return 0;
  }
  if (errno != ENOENT) return errno;
  exists = false;
  return 0;
}

// `name` when nothing of any kind is at it in `dir`, else the first free alternative.
int free_name(int dir, const std::string& name, std::string& out) {
  bool taken = false;
  if (int err = exists_at(dir, name, taken)) return err;
  if (!taken) {
    out = name;
    return 0;
  }
  for (std::uint64_t n = 1; n <= kMaxNameTries; ++n) {
    std::string candidate = copy_name_candidate(name, n);
    if (int err = exists_at(dir, candidate, taken)) return err;
    if (!taken) {
      out = std::move(candidate);
      return 0;
    }
  }
  for (int k = 0; k < kMaxClockNameTries; ++k) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
    std::string candidate = name + "-" + std::to_string(static_cast<long long>(ns));
    if (int err = exists_at(dir, candidate, taken)) return err;
    if (!taken) {
      out = std::move(candidate);
      return 0;
    }
  }
  return EEXIST;
}

// Claims `name` in `dir` with `claim` (an exclusive create or rename returning errno). When
// the name was taken meanwhile and `base` is given, the next free alternative is tried.
template <class Claim>
int claim_name(int dir, std::string& name, const std::string* base, Claim&& claim) {
  for (int tries = 0;; ++tries) {
    int err = claim(name);
    if (err != EEXIST || !base || tries >= kMaxClaimTries) return err;
    if (int e = free_name(dir, *base, name)) return e;
  }
}

// One regular file into `ddir` as `name`. A file of its own (a source, `base` given) is
// written under a hidden temporary name and renamed into place when complete; inside a
// folder being copied it is written under its name, the folder itself being hidden until
// complete.
Fail copy_file_at(Job& job, int sdir, const char* sname, int ddir, std::string& name, const std::string* base) {
  if (job.cancelled()) return Fail{ECANCELED, {}, {}};
  // O_NONBLOCK: should the entry have been swapped for a FIFO, opening it cannot hang.
  sys::Fd in(::openat(sdir, sname, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!in.valid()) return Fail{errno, {}, {}};
  struct stat st;
  if (::fstat(in.get(), &st) != 0) return Fail{errno, {}, {}};
  if (!S_ISREG(st.st_mode)) return Fail{0, kNotCopyable, {}};
  const mode_t perm = st.st_mode & 0777;

  std::string written = name;
  sys::Fd out;
  constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  if (!base) {
    out = sys::Fd(::openat(ddir, written.c_str(), kCreate, perm));
    if (!out.valid()) return Fail{errno, {}, {}};
  } else {
    for (int t = 0; t < kMaxTempTries && !out.valid(); ++t) {
      written = job.temp_name();
      out = sys::Fd(::openat(ddir, written.c_str(), kCreate, perm));
      if (!out.valid() && errno != EEXIST) return Fail{errno, {}, {}};
    }
    if (!out.valid()) return Fail{EEXIST, {}, {}};
  }
  auto discard = [&](int err) {
    out.reset();
    ::unlinkat(ddir, written.c_str(), 0);
    return Fail{err, {}, {}};
  };
  int err = copy_data::copy_file_data(in.get(), out.get(), job.buffer(), [&](std::uint64_t n) {
    job.add_bytes(n);
    return !job.cancelled();
  });
  if (err != 0) return discard(err);
  if (job.umask_alters(perm) && ::fchmod(out.get(), perm) != 0) return discard(errno);
  if (int e = out.close_checked()) return discard(e);
  if (base) {
    err = claim_name(ddir, name, base, [&](const std::string& n) {
      return sys::rename_noreplace(ddir, written.c_str(), ddir, n.c_str());
    });
    if (err != 0) return discard(err);
  }
  job.add_file();
  return {};
}

// Copies the entries of the folder open as `src` (stat `sst`) into the new, empty folder
// `dname` of `ddir`; `rel` is that folder's path below the top of this copy.
Fail fill_dir(Job& job, sys::Fd src, const struct stat& sst, int ddir, const std::string& dname,
              const std::string& rel) {
  sys::Fd dst(::openat(ddir, dname.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dst.valid()) return Fail{errno, {}, {}};
  struct stat dst_st;
  if (::fstat(dst.get(), &dst_st) != 0) return Fail{errno, {}, {}};
  job.remember(dst_st);
  job.defer_mode(rel, sst.st_mode & 0777);

  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(src.get()), &::closedir);
  if (!dir) return Fail{errno, {}, {}};
  src.release();
  const int sfd = ::dirfd(dir.get());
  for (;;) {
    errno = 0;
    struct dirent* e = ::readdir(dir.get());
    if (!e) {
      if (errno != 0) return Fail{errno, {}, {}};
      return {};
    }
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    if (job.cancelled()) return Fail{ECANCELED, {}, {}};
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(sfd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) return below(Fail{errno, {}, {}}, n);
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
    }
    std::string child = n;
    Fail f;
    if (type == DT_DIR) {
      sys::Fd cfd(::openat(sfd, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      struct stat cst;
      if (!cfd.valid() || ::fstat(cfd.get(), &cst) != 0) return below(Fail{errno, {}, {}}, child);
      if (job.made(cst)) {
        f = Fail{0, "cannot copy a folder into itself", {}};
      } else if (::mkdirat(dst.get(), n, 0700) != 0) {
        f = Fail{errno, {}, {}};
      } else {
        f = fill_dir(job, std::move(cfd), cst, dst.get(), child,
                     rel.empty() ? child : std::string(rel).append("/").append(child));
      }
    } else if (type == DT_REG) {
      f = copy_file_at(job, sfd, n, dst.get(), child, nullptr);
    } else {
      // Links (recreated, one could point at ".." or at a device; followed, at anything) and
      // FIFOs, sockets, devices: never opened, never copied, counted.
      job.add_skipped();
      continue;
    }
    if (f) return f.err == ECANCELED ? f : below(std::move(f), child);
  }
}

// A whole folder: built under a hidden temporary name in `ddir`, then renamed to `name`
// (or, with `base`, the next free name) without replacing anything. A failed or cancelled
// copy removes what it built.
Fail copy_dir_fd(Job& job, sys::Fd src, const struct stat& sst, int ddir, std::string& name, const std::string* base) {
  if (job.cancelled()) return Fail{ECANCELED, {}, {}};
  if (job.made(sst)) return Fail{0, "cannot copy a folder into itself", {}};
  std::string temp;
  int err = EEXIST;
  for (int t = 0; t < kMaxTempTries && err == EEXIST; ++t) {
    temp = job.temp_name();
    err = ::mkdirat(ddir, temp.c_str(), 0700) == 0 ? 0 : errno;
  }
  if (err != 0) return Fail{err, {}, {}};
  Fail f = fill_dir(job, std::move(src), sst, ddir, temp, "");
  if (!f) {
    sys::Fd top(::openat(ddir, temp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    err = top.valid() ? job.apply_modes(top.get()) : errno;
    if (err == 0) {
      err = claim_name(ddir, name, base, [&](const std::string& n) {
        return sys::rename_noreplace(ddir, temp.c_str(), ddir, n.c_str());
      });
    }
    if (err == 0) return {};
    f = Fail{err, {}, {}};
  }
  job.drop_modes();
  sys::remove_tree_at(ddir, temp.c_str());
  return f;
}

std::string path_text(const std::filesystem::path& p) { return quote_name(p.native()); }

// `path` without trailing slashes ("/" stays).
std::string strip_slashes(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

bool split(const std::string& path, std::string& parent, std::string& name) {
  std::size_t slash = path.rfind('/');
  parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  return is_valid_entry_name(name);
}

Result<std::string> resolved(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> r(::realpath(path.c_str(), nullptr), &::free);
  if (!r) return Error{sys::error_text(errno)};
  return std::string(r.get());
}

std::string failure_text(const Fail& f) { return f.where.empty() ? f.why() : quote_name(f.where) + ": " + f.why(); }

// One source into the open destination folder, under its name `base` (or the next free one,
// which `name` becomes). `from` is where it is read: the source itself, or what a source that
// is a link names; `st` is what stat found there.
Fail copy_one(Job& job, const std::string& from, const std::string& base, const struct stat& st, int ddir,
              std::string& name) {
  std::string parent, entry;
  split(from, parent, entry);
  sys::Fd sdir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!sdir.valid()) return Fail{errno, {}, {}};
  if (int err = free_name(ddir, base, name)) return Fail{err, {}, {}};
  if (S_ISREG(st.st_mode)) return copy_file_at(job, sdir.get(), entry.c_str(), ddir, name, &base);
  sys::Fd fd(::openat(sdir.get(), entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat now;
  if (!fd.valid() || ::fstat(fd.get(), &now) != 0) return Fail{errno, {}, {}};
  if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) return Fail{0, "it changed while being copied", {}};
  return copy_dir_fd(job, std::move(fd), now, ddir, name, &base);
}

}  // namespace

Result<CopySummary> copy_sources(const std::vector<std::filesystem::path>& sources,
                                 const std::filesystem::path& destination, const CopyOptions& options) {
  struct stat dst;
  if (::stat(destination.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode)) {
    return Error{"destination is not a directory: " + path_text(destination)};
  }
  auto dest = resolved(destination.native());
  if (!dest) {
    return Error{"cannot canonicalize destination " + path_text(destination) + ": " + dest.error().message};
  }
  sys::Fd ddir(::open(dest->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!ddir.valid()) {
    std::string why = sys::error_text(errno);
    return Error{"cannot open destination " + path_text(*dest) + ": " + why};
  }

  Job job(options);
  const std::size_t total = sources.size();
  auto fail = [&](std::string msg, std::size_t done) {
    if (total > 1) msg += " (" + std::to_string(done) + " of " + std::to_string(total) + " copied)";
    return Error{std::move(msg)};
  };
  for (std::size_t i = 0; i < total; ++i) {
    const std::string src = strip_slashes(sources[i].native());
    std::string parent, base;
    if (!split(src, parent, base)) return fail("source has no basename: " + path_text(sources[i]), i);
    if (job.cancelled()) return fail("copy cancelled", i);
    // A dropped link stands for what it names: that is copied, under the link's name.
    struct stat st;
    if (::stat(src.c_str(), &st) != 0) {
      std::string why = sys::error_text(errno);
      return fail("copy " + path_text(src) + ": " + why, i);
    }
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return fail("copy " + path_text(src) + ": " + kNotCopyable, i);
    auto from = resolved(src);
    if (!from) return fail("cannot canonicalize source " + path_text(src) + ": " + from.error().message, i);
    if (S_ISDIR(st.st_mode) && path_is_within(*dest, *from)) {
      return fail("cannot copy " + path_text(src) + " into itself or a descendant " + path_text(*dest), i);
    }
    std::string name;
    Fail f = copy_one(job, *from, base, st, ddir.get(), name);
    if (!f) continue;
    if (f.err == ECANCELED) return fail("copy cancelled", i);
    std::string target = name.empty() ? *dest : *dest + "/" + name;
    return fail("copy " + path_text(src) + " → " + path_text(target) + ": " + failure_text(f), i);
  }
  return CopySummary{total, job.skipped()};
}

Result<void> copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& target,
                                const CopyOptions& options) {
  auto fail = [&](const std::string& why) {
    return Error{"copy " + path_text(source) + " → " + path_text(target) + ": " + why};
  };
  std::string parent, name;
  if (!split(strip_slashes(target.native()), parent, name)) return fail("not a valid name");
  auto canon_src = resolved(source.native());
  if (!canon_src) return fail(canon_src.error().message);
  auto canon_parent = resolved(parent);
  if (!canon_parent) return fail(canon_parent.error().message);
  if (path_is_within(*canon_parent + "/" + name, *canon_src)) return fail("cannot copy a folder into itself");
  struct stat existing;
  if (::lstat((*canon_parent + "/" + name).c_str(), &existing) == 0) return fail(sys::error_text(EEXIST));

  sys::Fd src(::open(canon_src->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st;
  if (!src.valid() || ::fstat(src.get(), &st) != 0) return fail(sys::error_text(errno));
  sys::Fd ddir(::open(canon_parent->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!ddir.valid()) return fail(sys::error_text(errno));
  Job job(options);
  Fail f = copy_dir_fd(job, std::move(src), st, ddir.get(), name, nullptr);
  if (!f) return {};
  if (f.err == ECANCELED) return Error{"copy cancelled"};
  return fail(failure_text(f));
}

}  // namespace quor::files
