// The operating-system side of the preferences store: reading one small file without ever
// blocking on it, and replacing one atomically. Implemented per platform (prefs_posix.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quor::prefs::io {

// A preferences file holds a handful of lines; anything near this size is not one, and
// reading it would stall the start-up.
inline constexpr std::size_t kMaxFileBytes = 1024 * 1024;

enum class ReadStatus { Ok, Missing, Unreadable, TooLarge };

struct FileRead {
  ReadStatus status = ReadStatus::Missing;
  std::string bytes;
};

// Reads a regular file (a link is followed) of at most kMaxFileBytes; a larger one is
// TooLarge without being read. Anything else in its place (a directory, a FIFO, a device) is
// Unreadable without being opened for long: a FIFO must not hang the start-up.
FileRead read_regular_file(const std::filesystem::path& path);

// What a file is at a moment, to tell whether it changed since it was read: a rewrite (a new
// inode), an edit in place (size, modification or change time) or its removal.
struct Stamp {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t mtime_ns = 0, ctime_ns = 0;
  bool operator==(const Stamp&) const = default;
};
// nullopt when nothing is there (a link is followed, as reading does).
std::optional<Stamp> stamp_of(const std::filesystem::path& path);

// Writes `content` to a fresh temporary file next to `path`, flushes it to disk and renames it
// over `path`. On any failure the temporary is removed and `path` is left as it was.
// A symbolic link at `path` is replaced by the file, never written through: whatever it
// points at stays as it was.
bool replace_file(const std::filesystem::path& path, std::string_view content);

// Removes a file (not a directory). False when it could not be removed.
bool remove_file(const std::filesystem::path& path);

}  // namespace quor::prefs::io
