// InputFile: a file opened for the content searcher, the platform part of reading.
//
// Opening never blocks and never follows a final symbolic link, and only a regular file is
// kept open: a FIFO in the tree (whose open or read would wait for a writer), a device or a
// socket is reported as NotRegular without a byte read. Reads go through read() into the
// caller's buffer; the size fstat reported lets a short read that reaches it count as the
// end, saving the extra read() that would return 0 for every small file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quor::search::detail {

class InputFile {
 public:
  enum class Open { Ok, NotRegular, Failed };
  struct Read {
    std::size_t bytes = 0;
    bool eof = false;
    bool error = false;
  };

  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  Open open(const char* path);
  // Fills buf with up to n bytes, stopping early only at the end of the file.
  Read read(char* buf, std::size_t n);

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;    // as fstat reported it when opened
  std::uint64_t offset_ = 0;  // bytes read so far
  bool eof_ = false;
};

}  // namespace quor::search::detail
