/*
 * Copies up to `limit` bytes between two descriptors through the caller's buffer, retrying
 * interrupted reads and writes and asking `after_chunk` after each chunk whether to go on.
 */
#include <errno.h>
#include <unistd.h>

#include <algorithm>

#include "files/copy_data.h"

namespace quor::files::copy_data {

int read_write_copy(int in, int out, std::uint64_t limit, std::vector<char>& buffer, const AfterChunk& after_chunk) {
  if (buffer.size() < kBufferSize) buffer.resize(kBufferSize);
  while (limit > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(limit, kBufferSize));
    ssize_t n = ::read(in, buffer.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // End of input before the limit counts as success.
    if (n == 0) return 0;
    // A short write only advances `done`, so the rest of the chunk is written again.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += w;
    }
    limit -= static_cast<std::uint64_t>(n);
    // The chunk is already fully written when a false return yields ECANCELED.
    if (!after_chunk(static_cast<std::uint64_t>(n))) return ECANCELED;
  }
  return 0;
}

}  // namespace quor::files::copy_data
