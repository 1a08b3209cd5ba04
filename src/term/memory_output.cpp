/*
 * Test output kept in memory: flush moves pending bytes into the flushed record and counts the
 * flush, and setting fail makes every call return an error.
 */
#include "term/output.h"

namespace quor::term {

Result<void> MemoryOutput::write(std::string_view bytes) {
  if (fail) return Error{"write to terminal failed"};
  pending.append(bytes);
  return {};
}

Result<void> MemoryOutput::flush() {
  if (fail) return Error{"write to terminal failed"};
  written += pending;
  pending.clear();
  ++flushes;
  return {};
}

Result<Size> MemoryOutput::size() {
  if (fail) return Error{"terminal size unavailable"};
  return sz;
}

}  // namespace quor::term
