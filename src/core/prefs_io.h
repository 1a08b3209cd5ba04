// The operating-system side of the preferences store: reading one small file without ever
// blocking on it, and replacing one atomically. Implemented per platform (prefs_posix.cpp).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quor::prefs::io {

enum class ReadStatus { Ok, Missing, Unreadable };

struct FileRead {
  ReadStatus status = ReadStatus::Missing;
  std::string bytes;
};

// Reads a regular file. Anything else in its place (a directory, a FIFO, a device) is
// Unreadable without being opened for long: a FIFO must not hang the start-up.
FileRead read_regular_file(const std::filesystem::path& path);

// Writes `content` to a fresh temporary file next to `path`, flushes it to disk and renames it
// over `path`. On any failure the temporary is removed and `path` is left as it was.
// A symbolic link at `path` is followed, so the link itself survives the rewrite.
bool replace_file(const std::filesystem::path& path, std::string_view content);

// Removes a file (not a directory). False when it could not be removed.
bool remove_file(const std::filesystem::path& path);

}  // namespace quor::prefs::io
