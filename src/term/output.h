// Output: where frames go. The real one buffers everything written during a frame and
// hands it to the terminal in one write(2) sequence on flush(), so a frame appears at once
// and costs one system call in the common case. Tests use MemoryOutput.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quor::term {

struct Size {
  std::uint16_t cols = 0, rows = 0;
  friend constexpr bool operator==(const Size&, const Size&) = default;
};

// The most cells a frame covers. A terminal may report up to 65535 x 65535, and a frame
// keeps two buffers of some 50 bytes a cell; 2^20 cells (about 100 MB for both) hold any
// real screen, such as 1920 x 540, an 8K display in a 4 x 8 pixel font. A larger size is
// drawn with all its columns and as many rows from the top as the bound allows (65535
// columns: 16 rows); the rows below stay blank. Mouse positions and layout widths are meant
// within that area, and the real output reports it as the size.
inline constexpr std::uint32_t kMaxDrawnCells = std::uint32_t{1} << 20;

constexpr Size drawn_size(Size s) {
  if (s.cols == 0 || std::uint32_t{s.cols} * s.rows <= kMaxDrawnCells) return s;
  return Size{s.cols, static_cast<std::uint16_t>(kMaxDrawnCells / s.cols)};
}

class Output {  // where frames go; the real one is stdout, tests use a memory one
 public:
  virtual ~Output() = default;
  virtual Result<void> write(std::string_view bytes) = 0;  // buffered
  virtual Result<void> flush() = 0;                        // one write(2) of the buffer
  virtual Result<Size> size() = 0;                         // current terminal size (capped)
};

// Standard output. flush() writes the whole buffer (retrying on EINTR, partial writes and
// a non-blocking descriptor) and empties it whether or not the write succeeded, so a
// failed frame is not replayed in front of the next one.
std::unique_ptr<Output> stdout_output();
// The same on any descriptor (not owned); size() asks that descriptor.
std::unique_ptr<Output> fd_output(int fd);

// In-memory output for tests: write() appends to `pending`, flush() moves it to `written`.
// Set `fail` to make every call report an error (a terminal that has gone away).
class MemoryOutput : public Output {
 public:
  explicit MemoryOutput(Size size = {80, 24}) : sz(size) {}

  Result<void> write(std::string_view bytes) override;
  Result<void> flush() override;
  Result<Size> size() override;

  std::string written;  // everything flushed so far
  std::string pending;  // written but not yet flushed
  Size sz;
  int flushes = 0;
  bool fail = false;
};

}  // namespace quor::term
