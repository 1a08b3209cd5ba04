// The directory reading under the file tree walk, behind a portable face (the platform part
// is file_tree_posix.cpp).
//
// A listing keeps its directory open so that children are opened relative to it (no path is
// resolved twice, and a long path costs nothing more than a short one). Whether an entry is a
// directory comes from the directory record's type where the file system supplies one; only
// symbolic links and entries of unknown type cost a stat, which follows the link: a link to
// a directory is a directory, a dangling or looping link is not.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quor::files {

struct RawDirEntry {
  std::string name;  // the name's bytes, as the file system holds them
  bool is_dir = false;
};

class DirListing {
 public:
  // Nothing when the directory cannot be opened (missing, not a directory, no permission).
  static std::optional<DirListing> open(const std::filesystem::path& dir);
  // The child directory `name` of this one (links followed).
  std::optional<DirListing> open_child(const std::string& name) const;

  // Appends every entry but "." and ".."; entries that fail to read are skipped.
  void read(std::vector<RawDirEntry>& out);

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
