#include <cstdint>

#include "files/copy_data.h"

namespace quor::files::copy_data {

// Plain read/write: clonefile() and fcopyfile() want paths or copy more than the content.
int copy_file_data(int in, int out, std::vector<char>& buffer, const AfterChunk& after_chunk) {
  return read_write_copy(in, out, UINT64_MAX, buffer, after_chunk);
}

}  // namespace quor::files::copy_data
