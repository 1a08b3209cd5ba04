// The changed-path tree: a flat list of FileEntry turned into nested directories, and the one
// order in which any level of it is shown.
//
// Storage order and display order differ on purpose. The maps keep names in byte order (cheap,
// deterministic, and what makes the display sort stable); `ordered_children` gives the order
// the user sees: directories first, then names compared after full Unicode lower-casing.
// Directories are never merged, so every path component is its own node and its own row.
//
//   a/b/c.txt, a/d.txt, README   ->   a/            (Dir path "a")
//                                       b/          (Dir path "a/b")
//                                         c.txt
//                                       d.txt
//                                     README
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "git/status.h"

namespace quor::git::tree {

struct Node;
// name (one path component) -> node; byte-wise key order.
using Tree = std::map<std::string, Node, std::less<>>;

struct File {
  FileEntry entry;
};

struct Dir {
  std::string path;  // full relative path, e.g. "src/ui"
  Tree children;
};

// One name at one level: a file, a folder, or both — a change that replaced a file "docs" by
// a folder "docs/" lists both, and both are shown.
struct Node {
  std::optional<File> file_part;
  std::optional<Dir> dir_part;

  bool is_dir() const { return dir_part.has_value(); }
  const Dir* dir() const { return dir_part ? &*dir_part : nullptr; }
  Dir* dir() { return dir_part ? &*dir_part : nullptr; }
  const File* file() const { return file_part ? &*file_part : nullptr; }
};

// Builds the tree in list order. Empty components ("a//b", "a/", "/a") add no level; an
// entry without components is skipped; a later entry for the same path replaces the earlier.
// A file and a folder of the same name (a file replaced by a folder) are both kept.
Tree build(const std::vector<FileEntry>& entries);

// The recursive step of `build`: places `entry` (split into `components`) from `index` on,
// below the directory whose full path is `prefix` ("" at the top).
void insert(Tree& tree, const FileEntry& entry, const std::vector<std::string_view>& components, std::size_t index,
            const std::string& prefix);

struct Child {
  const std::string* name;
  const Node* node;
  bool is_dir = false;  // which part of the node this child is

  const Dir* dir() const { return is_dir ? node->dir() : nullptr; }
  const File* file() const { return is_dir ? nullptr : node->file(); }
};

// One level in display order: directories, then files; within each, names compared byte-wise
// after full Unicode lower-casing; ties keep byte order (Makefile before makefile). A name that
// is both a folder and a file gives two children.
std::vector<Child> ordered_children(const Tree& level);

// Full Unicode lower-casing (special cases such as U+0130 and final sigma included); invalid
// UTF-8 bytes become U+FFFD. This is the sort key of `ordered_children`.
std::string lower_name(std::string_view name);

}  // namespace quor::git::tree
