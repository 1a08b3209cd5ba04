// The stat structure as a FileStamp, shared by the POSIX sources of the git layer.
#pragma once

#include <sys/stat.h>

#include "git/worktree_fs.h"

namespace quor::git::worktree {

inline FileStamp stamp_of(const struct stat& st) {
  FileStamp s;
  s.dev = static_cast<std::uint64_t>(st.st_dev);
  s.ino = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<std::uint64_t>(st.st_size);
#ifdef __APPLE__
  const struct timespec& m = st.st_mtimespec;
  const struct timespec& c = st.st_ctimespec;
#else
  const struct timespec& m = st.st_mtim;
  const struct timespec& c = st.st_ctim;
#endif
  s.mtime_s = m.tv_sec;
  s.mtime_ns = m.tv_nsec;
  s.ctime_s = c.tv_sec;
  s.ctime_ns = c.tv_nsec;
  s.mode = st.st_mode;
  s.uid = st.st_uid;
  s.gid = st.st_gid;
  return s;
}

}  // namespace quor::git::worktree
