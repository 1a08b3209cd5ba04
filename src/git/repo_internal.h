// Helpers shared by the .cpp files of GitRepo; not part of the layer's interface.
#pragma once

#include <cstdint>
#include <string>

namespace quor::git {

// Lines of the regular file at `file` (a last line without "\n" counts), read in 8 KiB
// blocks; 0 when it holds a NUL byte, cannot be read or is not a regular file. Saturates.
std::uint32_t count_untracked_lines(const std::string& file);

}  // namespace quor::git
