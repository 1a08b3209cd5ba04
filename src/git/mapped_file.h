// MappedFile: a whole file mapped read-only into memory, for formats read by random access
// (the commit-graph file) where copying the file would cost more than the few pages touched.
//
// The mapping is private and read-only; a file replaced on disk after mapping keeps showing
// its old contents (git writes these files by rename, never in place). An empty file, or one
// that cannot be opened or mapped, gives no MappedFile at all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quor::git {

class MappedFile {
 public:
  static std::optional<MappedFile> open(const std::string& path);
  // Maps the regular file open at `fd` (the caller keeps and closes it).
  static std::optional<MappedFile> map(int fd);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Gives back the memory of [at, at + size) of a mapping (page-aligned `at`) once read: read
  // again, those pages are fetched from the file again.
  static void release_pages(const void* at, std::size_t size);

  const unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  MappedFile(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace quor::git
