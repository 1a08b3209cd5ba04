/*
 * Answers the history cache's questions about an open descriptor through fstat: a stamp for
 * regular files only, and whether the effective user alone may write it.
 */
#include "git/history_cache_fs.h"

#include <sys/stat.h>
#include <unistd.h>

#include "git/worktree_stat_posix.h"

namespace quor::git::history_cache_fs {

std::optional<worktree::FileStamp> regular_file_stamp(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return worktree::stamp_of(st);
}

bool owned_by_user_alone(int fd, bool folder) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) return false;
  // Mode 0770 passes for a folder, since only others' write bit is checked there, but a file also
  // needs group write clear, so 0620 fails.
  return (st.st_mode & (folder ? S_IWOTH : (S_IWGRP | S_IWOTH))) == 0;
}

}  // namespace quor::git::history_cache_fs
