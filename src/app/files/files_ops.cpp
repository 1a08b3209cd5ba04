// The Files tab's operations: tree listings and previews sent to the files worker, and what
// the keys, the toolbar and row clicks do to the tree.
//
// Every move of the selection (a key, a click on a row or below them, collapsing, a file shown
// from a search) drops a pending delete prompt: its "y" answers for the row the user was asked
// about, and must never land on that row once another one is selected.
#include <utility>

#include "app/files/files_tab.h"

namespace quor {

const files::TreeEntry* FilesState::selected_row() const {
  const auto& rows = tree.entries();
  const std::size_t sel = tree.selected();
  return sel < rows.size() ? &rows[sel] : nullptr;
}

void FilesTab::refresh_file_tree() { refresh_file_tree_with_target(tree.selected_path()); }

void FilesTab::refresh_file_tree_with_target(std::optional<std::filesystem::path> target) {
  const Generation g = file_tree_slot.issue();
  tx_->send(task::BuildTree{tree.make_request(std::move(target)), g});
}

void FilesTab::load_preview() {
  if (const files::TreeEntry* row = selected_row(); row && !row->is_dir) load_preview_for_path(row->path);
}

void FilesTab::load_preview_for_path(const std::filesystem::path& rel) {
  // A global-search hit stays the current match only while its own file is shown.
  auto& target = search_preview_target;
  if (target && files::path_key(target->path) != files::path_key(rel.native())) target.reset();
  const Generation g = preview_slot.issue();
  std::optional<std::uint64_t> around;
  if (target) around = target->line;  // wherever it is in the file
  tx_->send(task::LoadPreview{ctx_->root(), rel, g, ctx_->dark(), around});
}

void FilesTab::show_file(FileTarget target) {
  cancel_tree_delete();
  tree.reveal(target.path);
  refresh_file_tree_with_target(target.path);
  search_preview_target = std::move(target.hit);
  load_preview_for_path(target.path);
}

void FilesTab::preview_file(FileTarget target) {
  search_preview_target = std::move(target.hit);
  load_preview_for_path(target.path);
}

void FilesTab::toggle_selected_folder() {
  tree.toggle_expand(tree.selected());
  refresh_file_tree_with_target(tree.selected_path());
}

void FilesTab::move_selection(std::ptrdiff_t delta) {
  if (tree.entries().empty()) return;
  cancel_tree_delete();
  tree.move_selection(delta);
  load_preview();
}

void FilesTab::activate_selected() {
  const files::TreeEntry* row = selected_row();
  if (!row) return;
  if (row->is_dir) toggle_selected_folder();
  else open_selected_in_editor();
}

void FilesTab::open_selected_in_editor() {
  const files::TreeEntry* row = selected_row();
  if (row && !row->is_dir) ctx_->host().open_in_editor(ctx_->root() / row->path);
}

void FilesTab::click_row(std::size_t row) {
  cancel_tree_delete();
  tree.select(row);
  const files::TreeEntry* e = selected_row();
  if (!e) return;
  if (e->is_dir) toggle_selected_folder();
  else load_preview();
}

void FilesTab::clear_selection() {
  cancel_tree_delete();
  tree.select(tree.entries().size());
  cancel_tree_edit();
}

void FilesTab::refresh() {
  refresh_file_tree();
  ctx_->host().refresh_status();
}

void FilesTab::collapse_all() {
  cancel_tree_delete();
  std::optional<std::filesystem::path> first;
  if (!tree.entries().empty()) first = tree.entries().front().path;
  tree.collapse_all();
  refresh_file_tree_with_target(std::move(first));
}

void FilesTab::begin_create(bool folder) {
  const std::size_t sel = tree.selected();
  auto [parent, anchor] = resolve_create_anchor(sel < tree.entries().size() ? std::optional(sel) : std::nullopt);
  begin_tree_edit(folder ? TreeEditMode::NewFolder : TreeEditMode::NewFile, std::move(parent), std::nullopt, anchor);
}

void FilesTab::begin_rename() {
  if (hold_while_behind(HeldTreeKey::Rename)) return;
  const files::TreeEntry* row = selected_row();
  if (!row) return;
  std::filesystem::path full = ctx_->root() / row->path;
  std::filesystem::path parent = full.parent_path();
  begin_tree_edit(TreeEditMode::Rename, parent.empty() ? ctx_->root() : parent, full, tree.selected());
}

}  // namespace quor
