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

  // The size fstat reported at opening.
  std::uint64_t size() const { return size_; }
  // Up to `n` bytes into `buf`; 0 at the end of the file.
  Result<std::size_t> read(char* buf, std::size_t n);

  PreviewFile(PreviewFile&& other) noexcept;
  PreviewFile& operator=(PreviewFile&& other) noexcept;
  PreviewFile(const PreviewFile&) = delete;
  PreviewFile& operator=(const PreviewFile&) = delete;
  ~PreviewFile();

 private:
  PreviewFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace quor::files
