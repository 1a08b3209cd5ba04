// The tree's right-click menu: opening it on a row or on empty space, and running
// its items on the entry that was right-clicked, found again by path and kind.
#include <optional>

#include "app/files/files_tab.h"

namespace quor {

namespace {

// The row of the menu's target in the tree as it is now; none when the entry is gone (or
// is now something else: a folder replaced by a file of the same name).
std::optional<std::size_t> target_row(const files::FileTree& tree, const ContextMenuTarget& t) {
  const auto& rows = tree.entries();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].path == t.path && rows[i].is_dir == t.is_dir) return i;
  return std::nullopt;
}

}  // namespace

void FilesTab::open_tree_context_menu(std::optional<std::size_t> row, std::uint16_t x, std::uint16_t y) {
  if (tree_edit.active || place_mode.active) return;
  std::optional<ContextMenuTarget> target;
  const auto& rows = tree.entries();
  if (row) {
    if (*row >= rows.size()) return;
    target = ContextMenuTarget{rows[*row].path, rows[*row].is_dir};
  }
  context_menu.open(x, y, std::move(target));
}

void FilesTab::close_tree_context_menu() { context_menu.close(); }

void FilesTab::dispatch_context_menu_item(ContextMenuItem id) {
  const std::optional<ContextMenuTarget> target = context_menu.target;
  close_tree_context_menu();
  std::optional<std::size_t> row;
  if (target) {
    row = target_row(tree, *target);
    // The entry the user right-clicked is gone: nothing is done to whatever took its place.
    if (!row) return;
  }
  const auto& rows = tree.entries();
  switch (id) {
    case ContextMenuItem::NewFile:
    case ContextMenuItem::NewFolder: {
      auto [parent, anchor] = resolve_create_anchor(row);
      begin_tree_edit(id == ContextMenuItem::NewFile ? TreeEditMode::NewFile : TreeEditMode::NewFolder,
                      std::move(parent), std::nullopt, anchor);
      return;
    }
    case ContextMenuItem::Rename: {
      if (!row) return;
      std::filesystem::path full = ctx_->root() / rows[*row].path;
      std::filesystem::path parent = full.parent_path();
      begin_tree_edit(TreeEditMode::Rename, parent.empty() ? ctx_->root() : parent, full, row);
      return;
    }
    case ContextMenuItem::Delete:
      if (row) prompt_tree_delete(ctx_->root() / rows[*row].path, rows[*row].is_dir, false);
      return;
    case ContextMenuItem::Reveal: reveal_in_file_manager(row ? ctx_->root() / rows[*row].path : ctx_->root()); return;
  }
}

}  // namespace quor
