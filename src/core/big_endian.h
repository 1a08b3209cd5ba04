#pragma once
// Big-endian integers in on-disk formats (git's index, commit-graph and our history cache).
#include <cstdint>

namespace quor::core {

inline std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}
inline std::uint32_t be32(const char* p) { return be32(reinterpret_cast<const unsigned char*>(p)); }
inline std::uint64_t be64(const unsigned char* p) { return (std::uint64_t{be32(p)} << 32) | be32(p + 4); }

}  // namespace quor::core
