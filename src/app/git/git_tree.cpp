// The Git tab's two sections as the sidebar shows them: the tree view's rows, built once per
// status reply, and the order the keyboard moves through (the order drawn).
#include <string_view>
#include <unordered_map>

#include "app/git/git_tab.h"
#include "git/path_tree.h"

namespace quor {

namespace {

void flatten(const git::tree::Tree& level, std::uint32_t depth,
             const std::unordered_map<std::string_view, std::size_t>& index_of, std::vector<ChangedTreeRow>& out) {
  for (const git::tree::Child& child : git::tree::ordered_children(level)) {
    if (const git::tree::Dir* dir = child.dir()) {
      out.push_back(ChangedTreeRow{*child.name, dir->path, depth, true, 0});
      flatten(dir->children, depth + 1, index_of, out);
    } else if (const git::tree::File* file = child.file()) {
      auto it = index_of.find(file->entry.path);
      if (it == index_of.end()) continue;
      out.push_back(ChangedTreeRow{*child.name, file->entry.path, depth, false, it->second});
    }
  }
}

std::vector<ChangedTreeRow> tree_rows(const std::vector<git::FileEntry>& list) {
  // A repeated path: the tree keeps the last entry, and so does the index.
  std::unordered_map<std::string_view, std::size_t> index_of;
  for (std::size_t i = 0; i < list.size(); ++i) index_of[list[i].path] = i;
  std::vector<ChangedTreeRow> out;
  out.reserve(list.size());
  flatten(git::tree::build(list), 1, index_of, out);
  return out;
}

}  // namespace

void GitState::rebuild_trees() {
  staged_tree = tree_rows(staged_files);
  unstaged_tree = tree_rows(unstaged_files);
}

std::vector<ShownFile> GitState::shown_files() const {
  std::vector<ShownFile> out;
  auto section = [&](bool staged) {
    if (staged ? status.staged_collapsed : status.unstaged_collapsed) return;
    const auto& list = staged ? staged_files : unstaged_files;
    if (!status.tree_mode) {
      for (std::size_t i = 0; i < list.size(); ++i) out.push_back({staged, i});
      return;
    }
    const std::string prefix = staged ? "s:" : "u:";
    std::uint32_t folded_below = UINT32_MAX;  // depth of the folded folder being skipped
    for (const ChangedTreeRow& row : staged ? staged_tree : unstaged_tree) {
      if (row.depth > folded_below) continue;
      folded_below = UINT32_MAX;
      if (row.is_dir) {
        if (status.collapsed_dirs.count(prefix + row.path)) folded_below = row.depth;
      } else {
        out.push_back({staged, row.entry});
      }
    }
  };
  section(true);
  section(false);
  return out;
}

}  // namespace quor
