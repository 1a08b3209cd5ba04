// The Files tab's operations on App: tree listings and previews sent to the files worker, and
// what the keys, the toolbar and row clicks do to the tree.
#include <utility>

#include "app/app.h"

namespace quor {

void App::refresh_file_tree() { refresh_file_tree_with_target(files.tree.selected_path()); }

void App::refresh_file_tree_with_target(std::optional<std::filesystem::path> target) {
  const Generation g = files.file_tree_slot.issue();
  tasks.files_tx.send(task::BuildTree{files.tree.make_request(std::move(target)), g});
}

void App::load_preview() {
  const auto& rows = files.tree.entries();
  const std::size_t sel = files.tree.selected();
  if (sel < rows.size() && !rows[sel].is_dir) load_preview_for_path(rows[sel].path);
}

void App::load_preview_for_path(const std::filesystem::path& rel) {
  // A global-search hit stays the current match only while its own file is shown.
  auto& target = files.search_preview_target;
  if (target && files::path_key(target->path) != files::path_key(rel.native())) target.reset();
  const Generation g = files.preview_slot.issue();
  std::optional<std::uint64_t> around;
  if (target) around = target->line;  // wherever it is in the file
  tasks.files_tx.send(task::LoadPreview{root(), rel, g, theme.is_dark, around});
}

namespace files_tab {

namespace {

const files::TreeEntry* selected_row(const App& app) {
  const auto& rows = app.files.tree.entries();
  const std::size_t sel = app.files.tree.selected();
  return sel < rows.size() ? &rows[sel] : nullptr;
}

// Opens or closes the selected folder and lists the tree again with it still selected.
void toggle_selected_folder(App& app) {
  app.files.tree.toggle_expand(app.files.tree.selected());
  app.refresh_file_tree_with_target(app.files.tree.selected_path());
}

}  // namespace

void move_selection(App& app, std::ptrdiff_t delta) {
  if (app.files.tree.entries().empty()) return;
  app.files.tree.move_selection(delta);
  app.load_preview();
}

void activate_selected(App& app) {
  const files::TreeEntry* row = selected_row(app);
  if (!row) return;
  if (row->is_dir) toggle_selected_folder(app);
  else open_selected_in_editor(app);
}

void open_selected_in_editor(App& app) {
  const files::TreeEntry* row = selected_row(app);
  if (row && !row->is_dir) app.pending_editor_path = app.root() / row->path;
}

void click_row(App& app, std::size_t row) {
  app.files.tree.select(row);
  const files::TreeEntry* e = selected_row(app);
  if (!e) return;
  if (e->is_dir) toggle_selected_folder(app);
  else app.load_preview();
}

void clear_selection(App& app) {
  app.files.tree.select(app.files.tree.entries().size());
  app.cancel_tree_edit();
}

void refresh(App& app) {
  app.refresh_file_tree();
  if (app.has_repo()) app.git.refresh_status();
}

void collapse_all(App& app) {
  auto& tree = app.files.tree;
  std::optional<std::filesystem::path> first;
  if (!tree.entries().empty()) first = tree.entries().front().path;
  tree.collapse_all();
  app.refresh_file_tree_with_target(std::move(first));
}

void begin_create(App& app, bool folder) {
  const std::size_t sel = app.files.tree.selected();
  auto [parent, anchor] = app.resolve_create_anchor(sel < app.files.tree.entries().size() ? std::optional(sel) : std::nullopt);
  app.begin_tree_edit(folder ? TreeEditMode::NewFolder : TreeEditMode::NewFile, std::move(parent), std::nullopt, anchor);
}

void begin_rename(App& app) {
  if (tree_edit::hold_while_behind(app, HeldTreeKey::Rename)) return;
  const files::TreeEntry* row = selected_row(app);
  if (!row) return;
  std::filesystem::path full = app.root() / row->path;
  std::filesystem::path parent = full.parent_path();
  app.begin_tree_edit(TreeEditMode::Rename, parent.empty() ? app.root() : parent, full, app.files.tree.selected());
}

}  // namespace files_tab

}  // namespace quor
