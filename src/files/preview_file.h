// Opening and reading a file for the preview, behind a portable face (the platform part is
// preview_posix.cpp). Only regular files are ever opened, and opening never blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "core/result.h"

namespace quor::files {

class PreviewFile {
 public:
  // Opens `path` for reading if it is a regular file (links followed); else an Error naming
  // what it is ("a directory", "a FIFO", ...) or why it cannot be opened.
  static Result<PreviewFile> open(const std::filesystem::path& path);

  // The size and the modification time (nanoseconds) fstat reported at opening: together the
  // stamp that tells a later reader whether the file is still the one that was shown.
  std::uint64_t size() const { return size_; }
  std::int64_t modified_ns() const { return modified_ns_; }
  // Up to `n` bytes into `buf`; 0 at the end of the file.
  Result<std::size_t> read(char* buf, std::size_t n);
  // Up to `n` bytes from byte `offset` of the file, without moving the read position; fewer
  // only at the end of the file.
  Result<std::size_t> read_at(std::uint64_t offset, char* buf, std::size_t n);

  PreviewFile(PreviewFile&& other) noexcept;
  PreviewFile& operator=(PreviewFile&& other) noexcept;
  PreviewFile(const PreviewFile&) = delete;
  PreviewFile& operator=(const PreviewFile&) = delete;
  ~PreviewFile();

 private:
  PreviewFile(int fd, std::uint64_t size, std::int64_t modified_ns) : fd_(fd), size_(size), modified_ns_(modified_ns) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::int64_t modified_ns_ = 0;
};

}  // namespace quor::files
