// Directory reading for the walker, behind one small interface (dir_reader_posix.cpp).
//
// A listing is refilled for every folder and reused by its thread: all names go into one
// byte buffer and the items point into it, so reading a folder of any size costs no heap
// allocation once the buffers have grown. The kind of each entry comes from the directory
// itself where the file system records it (d_type), so no entry needs a stat of its own;
// only file systems that leave it unknown cost one lstat per entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quor::walk {

// Link: a symbolic link, never followed. Other: FIFOs, sockets, devices.
enum class EntryKind : std::uint8_t { File, Dir, Link, Other };

struct DirListing {
  struct Item {
    std::uint32_t offset;
    std::uint32_t size;
    EntryKind kind;
  };
  std::string names;  // every name, each followed by a NUL byte
  std::vector<Item> items;

  std::string_view name(const Item& it) const { return {names.data() + it.offset, it.size}; }
};

// Fills `out` with the entries of `dir` ("." and ".." left out), in the order the system
// gives them. False when the folder cannot be opened or read (`out` then holds what was read).
// Unless `follow_link`, a `dir` that is (now) a symbolic link is refused: a folder swapped for
// a link after it was listed is not followed.
bool read_dir(const std::string& dir, DirListing& out, bool follow_link);

// The kind of `path` itself (a link is not followed); absent when it cannot be examined.
Result<EntryKind> kind_of(const std::filesystem::path& path);

// The bytes of a regular file. Anything else (missing, a folder, a FIFO, unreadable) is an
// error, and a FIFO is never waited on.
Result<std::string> read_regular_file(const std::filesystem::path& path);

}  // namespace quor::walk
