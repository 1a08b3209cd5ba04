// The tree's right-click menu on App: opening it on a row or on empty space, and running
// its items on the entry that was right-clicked, found again by path and kind.
#include <optional>

#include "app/app.h"
#include "app/files/tree_edit.h"

namespace quor {

namespace {

// The row of the menu's target in the tree as it is now; none when the entry is gone (or
// is now something else: a folder replaced by a file of the same name).
std::optional<std::size_t> target_row(const App& app, const ContextMenuTarget& t) {
  const auto& rows = app.files.tree.entries();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].path == t.path && rows[i].is_dir == t.is_dir) return i;
  return std::nullopt;
}

}  // namespace

void App::open_tree_context_menu(std::optional<std::size_t> row, std::uint16_t x, std::uint16_t y) {
  if (files.tree_edit.active || place_mode.active) return;
  std::optional<ContextMenuTarget> target;
  const auto& rows = files.tree.entries();
  if (row) {
    if (*row >= rows.size()) return;
    target = ContextMenuTarget{rows[*row].path, rows[*row].is_dir};
  }
  files.context_menu.open(x, y, std::move(target));
}

void App::close_tree_context_menu() { files.context_menu.close(); }

void App::dispatch_context_menu_item(ContextMenuItem id) {
  const std::optional<ContextMenuTarget> target = files.context_menu.target;
  close_tree_context_menu();
  std::optional<std::size_t> row;
  if (target) {
    row = target_row(*this, *target);
    // The entry the user right-clicked is gone: nothing is done to whatever took its place.
    if (!row) return;
  }
  const auto& rows = files.tree.entries();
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
      std::filesystem::path full = root() / rows[*row].path;
      std::filesystem::path parent = full.parent_path();
      begin_tree_edit(TreeEditMode::Rename, parent.empty() ? root() : parent, full, row);
      return;
    }
    case ContextMenuItem::Delete:
      if (row) prompt_tree_delete(root() / rows[*row].path, rows[*row].is_dir, false);
      return;
    case ContextMenuItem::Reveal:
      reveal_in_file_manager(row ? root() / rows[*row].path : root());
      return;
  }
}

}  // namespace quor
