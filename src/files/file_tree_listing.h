// The directory reading under the file tree walk, behind a portable face (the platform part
// is file_tree_posix.cpp).
//
// A listing keeps its directory open so that children are opened relative to it (no path is
// resolved twice, and a long path costs nothing more than a short one). Whether an entry is a
// directory comes from the directory record's type where the file system supplies one; only
// symbolic links and entries of unknown type cost a stat, which follows the link: a link to
// a directory is a directory, a dangling or looping link is not.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor::files {

// One folder's entries, the names packed in one buffer, each followed by a NUL. A walk reuses
// one of these per depth, so once the buffers have grown it allocates nothing per entry.
struct DirEntries {
  struct Entry {
    std::uint32_t offset = 0;  // of the name in `names`
    std::uint32_t size = 0;
    bool is_dir = false;
  };
  std::string names;
  std::vector<Entry> entries;

  std::string_view name(const Entry& e) const { return {names.data() + e.offset, e.size}; }
  const char* c_name(const Entry& e) const { return names.data() + e.offset; }
};

class DirListing {
 public:
  // Nothing when the directory cannot be opened (missing, not a directory, no permission).
  static std::optional<DirListing> open(const std::filesystem::path& dir);
  // The child directory `name` of this one (links followed).
  std::optional<DirListing> open_child(const char* name) const;

  // Replaces `out` with every entry but "." and ".."; entries that fail to read are skipped.
  void read(DirEntries& out);

  DirListing(DirListing&& other) noexcept;
  DirListing& operator=(DirListing&& other) noexcept;
  DirListing(const DirListing&) = delete;
  DirListing& operator=(const DirListing&) = delete;
  ~DirListing();

 private:
  explicit DirListing(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;  // the platform's open directory
};

}  // namespace quor::files
