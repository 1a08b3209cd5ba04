// Directory reading for the walker and the file tree, behind one small interface
// (dir_reader_posix.cpp): one listing type, filled by a folder's path (the walker) or by an
// open folder whose children are opened relative to it (the file tree, DirHandle).
//
// A listing is refilled for every folder and reused by its thread: all names go into one
// byte buffer and the items point into it, so reading a folder of any size costs no heap
// allocation once the buffers have grown. The kind of each entry comes from the directory
// itself where the file system records it (d_type), so no entry needs a stat of its own;
// only file systems that leave it unknown cost one stat per entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quor::walk {

// Link: a symbolic link, never followed. Other: FIFOs, sockets, devices.
enum class EntryKind : std::uint8_t { File, Dir, Link, Other };

struct DirListing {
  struct Item {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    EntryKind kind = EntryKind::Other;
    // Filled by DirHandle::read only: the entry is a folder or a link that leads to one.
    bool leads_to_dir = false;
  };
  std::string names;  // every name, each followed by a NUL byte
  std::vector<Item> items;

  std::string_view name(const Item& it) const { return {names.data() + it.offset, it.size}; }
  const char* c_name(const Item& it) const { return names.data() + it.offset; }
};

// Fills `out` with the entries of `dir` ("." and ".." left out), in the order the system
// gives them. False when the folder cannot be opened or read (`out` then holds what was read).
// Unless `follow_link`, a `dir` that is (now) a symbolic link is refused: a folder swapped for
// a link after it was listed is not followed.
bool read_dir(const std::string& dir, DirListing& out, bool follow_link);

// An open folder: its children are opened relative to it, so no path is resolved twice and a
// long path costs nothing more than a short one.
class DirHandle {
 public:
  // Nothing when the folder cannot be opened (missing, not a folder, no permission).
  static std::optional<DirHandle> open(const std::filesystem::path& dir);
  // The child folder `name` of this one (links followed).
  std::optional<DirHandle> open_child(const char* name) const;

  // Replaces `out` with every entry but "." and ".."; entries that fail to read are skipped.
  // Links, and entries of a file system that records no type, cost a stat that follows the
  // link: a link to a folder leads to one, a dangling or looping link does not. (Such an
  // unrecorded entry takes the kind of what it leads to.)
  void read(DirListing& out);

  DirHandle(DirHandle&& other) noexcept;
  DirHandle& operator=(DirHandle&& other) noexcept;
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  ~DirHandle();

 private:
  explicit DirHandle(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;  // the platform's open folder
};

// The kind of `path` itself (a link is not followed); absent when it cannot be examined.
Result<EntryKind> kind_of(const std::filesystem::path& path);

// The bytes of a regular file. Anything else (missing, a folder, a FIFO, unreadable) is an
// error, and a FIFO is never waited on.
Result<std::string> read_regular_file(const std::filesystem::path& path);

}  // namespace quor::walk
