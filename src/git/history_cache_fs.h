// What the history cache asks of the system about a file it has open: whether it is still the
// version seen before, and whether only the user could have written it. Kept apart so that the
// cache's format code stays portable; the platform's answer is in history_cache_fs_posix.cpp.
#pragma once

#include <optional>

#include "git/worktree_fs.h"

namespace quor::git::history_cache_fs {

// The stamp of the regular file open at `fd`; absent for anything else (a folder, a FIFO) or
// when the system cannot say.
std::optional<worktree::FileStamp> regular_file_stamp(int fd);

// Whether the file or folder open at `fd` is the user's own and nobody else may write it: owned
// by the effective user, and not writable by others (a folder) or by group and others (a file).
// A folder's group may write it: the user's own files in it are still checked one by one.
bool owned_by_user_alone(int fd, bool folder);

}  // namespace quor::git::history_cache_fs
