// Writing and reading files in places someone else may have prepared: a repository's git
// folder (which arrives in archives and clones), the cache and configuration folders.
//
// Every write goes one way. A folder is opened once, and each folder below the trusted base is
// opened (or made, owner-only) without following a link; the file is then written to a fresh
// temporary name created in that folder with no-follow and exclusive flags, and renamed over
// its name within the same folder. So a link planted at the file's name, at its temporary's
// name or at a folder on the way is never written through: the rename replaces a link at the
// name, and anything else in the way makes the write fail.
//
//   Dir d = open_dir(git_dir, {"quor"}, Create::Yes)     git_dir trusted, "quor" never a link
//   write_file(d, "COMMIT_DRAFT", text)                  .COMMIT_DRAFT.tmp.<pid>.<n>.<rand>
//                                                        renamed to COMMIT_DRAFT
//
// Reads of files someone else may have put there open without following a link and without
// blocking (a FIFO answers at once), accept only a regular file, and read at most a given
// number of bytes, so a link to /dev/zero, a FIFO or a sparse file of gigabytes costs nothing.
//
// The base given to open_dir is trusted as it is (links followed): it is where the caller was
// told to look (the repository libgit2 opened, the user's cache folder).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quor::safe_file {

// An open folder; files are created, read and renamed relative to it.
class Dir {
 public:
  Dir() = default;
  Dir(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  Dir(Dir&& other) noexcept;
  Dir& operator=(Dir&& other) noexcept;
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  ~Dir();

  int fd() const { return fd_; }
  // The path it was opened by, for messages.
  const std::filesystem::path& path() const { return path_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

enum class Create : std::uint8_t { No, Yes };

// Opens `base` (following links), then each of `below` in turn without following a link;
// with Create::Yes a missing folder of `below` is made owner-only (0700). `below` names are
// single components ("quor", not "a/b").
Result<Dir> open_dir(const std::filesystem::path& base, std::initializer_list<std::string_view> below = {},
                     Create create = Create::No);

struct WriteOptions {
  // Permission bits for a new file (before the umask); a replaced file keeps its own.
  std::uint32_t mode = 0666;
  // Flush the file and the folder to the disk before returning (preferences, caches that are
  // expensive to rebuild); off for files that live a moment (a message handed to git).
  bool durable = false;
};

// Replaces `name` in `dir` with `bytes`: a temporary created beside it (no-follow, exclusive)
// renamed over it. On failure `name` is as it was and no temporary is left.
Result<void> write_file(const Dir& dir, std::string_view name, std::string_view bytes, WriteOptions options = {});
// Removes `name` from `dir` (a link is removed, not followed); nothing there is no failure.
Result<void> remove_file(const Dir& dir, std::string_view name);

// Whether `name` is a temporary write_file makes (".<name>.tmp.<digits>.<digits>.<digits>").
bool is_temporary_name(std::string_view name);
// Removes the temporaries in `dir` (regular files only, never followed) older than `age`: a
// program ended between writing one and renaming it leaves it behind. Returns how many.
// `also` names further temporaries to treat the same (those of an older naming).
std::size_t remove_stale_temporaries(const Dir& dir, std::chrono::seconds age,
                                     bool (*also)(std::string_view name) = nullptr);

enum class ReadStatus : std::uint8_t {
  Ok,
  Missing,     // nothing by that name (or a folder on the way is missing)
  NotRegular,  // a link, a FIFO, a device, a folder, a socket
  TooLarge,    // more than the cap, now or while being read
  Unreadable,  // any other failure
};

struct ReadResult {
  ReadStatus status = ReadStatus::Missing;
  std::string bytes;
  bool ok() const { return status == ReadStatus::Ok; }
};

// Reads the regular file `name` in `dir`, or the file at `path` (its last component not
// followed), if it holds at most `max_bytes`.
ReadResult read_file(const Dir& dir, std::string_view name, std::size_t max_bytes);
ReadResult read_file(const std::filesystem::path& path, std::size_t max_bytes);

// A file opened for reading by the same rules (no-follow, non-blocking, regular only), for
// callers that map or stat it; closed on destruction.
class OpenFile {
 public:
  OpenFile() = default;
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};
Result<OpenFile> open_regular(const Dir& dir, std::string_view name);

// The text of a failed read, for a message.
std::string_view describe(ReadStatus status);

}  // namespace quor::safe_file
