// SHA-1 of a byte string, for checking the trailing checksum of the files git writes (the
// index). Not for anything that needs collision resistance: git's own objects are hashed by
// libgit2.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quor::git {

using Sha1Digest = std::array<std::uint8_t, 20>;

Sha1Digest sha1(const void* data, std::size_t size);
// The same, calling `done` with each whole `window` of bytes (a multiple of 64) once it is
// hashed: how a mapped file of gigabytes is hashed without keeping it all resident.
Sha1Digest sha1(const void* data, std::size_t size, std::size_t window, void (*done)(const void*, std::size_t));

}  // namespace quor::git
