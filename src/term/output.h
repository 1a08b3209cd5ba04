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

// The largest area a frame covers. Terminals may report up to 65535 x 65535; frames are
// drawn in the top-left part of that size at most, and mouse positions and layout widths
// are meant within it. The real output reports sizes capped at it.
inline constexpr Size kMaxDrawnSize{1000, 500};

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
