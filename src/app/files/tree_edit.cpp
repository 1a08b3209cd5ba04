// The inline editor and the delete confirmation on App, and the outcome of the file
// operations they start.
#include "app/files/tree_edit.h"

#include <utility>

#include "app/app.h"
#include "app/files/file_ops_texts.h"
#include "core/utf8.h"
#include "core/whitespace.h"
#include "files/fs_ops.h"

namespace quor {

namespace {

bool is_forbidden(char32_t c) {
  return c == U'/' || c == U'\\' || c == 0 || c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// `full` relative to the root when it lies below it (component by component).
std::optional<std::filesystem::path> relative_to_root(const App& app, const std::filesystem::path& full) {
  if (!files::path_is_within(full, app.root())) return std::nullopt;
  std::filesystem::path rel = full.lexically_relative(app.root());
  if (rel.empty() || rel == ".") return std::nullopt;
  return rel;
}

// Sends one file operation: the slot advances so only this answer is applied.
template <class Task>
void start_mutation(App& app, Task task) {
  task.generation = app.files.mutation_slot.issue();
  app.tasks.files_tx.send(std::move(task));
}

}  // namespace

std::variant<std::string, TreeEditError> validate_basename(std::string_view text) {
  const std::string_view name = whitespace::trim(text);
  if (name.empty() || name == "." || name == "..") return TreeEditError{i18n::EditError::EmptyOrDot, {}};
  for (std::size_t i = 0; i < name.size();) {
    const utf8::Decoded d = utf8::decode(name, i);
    // Bytes that are not UTF-8 cannot be typed; a pasted one is refused like a control.
    if (!d.valid || is_forbidden(d.cp)) return TreeEditError{i18n::EditError::ForbiddenChar, {}};
    i += d.len;
  }
  return std::string(name);
}

void ContextMenuState::open(std::uint16_t x_in, std::uint16_t y_in, std::optional<ContextMenuTarget> target_in) {
  using I = ContextMenuItem;
  is_open = true;
  x = x_in;
  y = y_in;
  target = std::move(target_in);
  items = target ? std::vector<I>{I::NewFile, I::NewFolder, I::Rename, I::Delete, I::Reveal}
                 : std::vector<I>{I::NewFile, I::NewFolder, I::Reveal};
  selected_item = 0;
}

void ContextMenuState::navigate(int delta) {
  if (items.empty()) return;
  const auto n = static_cast<long long>(items.size());
  const long long pos = (static_cast<long long>(selected_item) + delta % n + n) % n;
  selected_item = static_cast<std::size_t>(pos);
}

namespace tree_edit {

bool refuse_while_running(App& app) {
  if (!app.files.mutation_slot.in_flight) return false;
  app.push_toast(std::string(i18n::t(file_ops_texts::kStillRunning)), Toast::Kind::Warning);
  return true;
}

void prompt_delete_selected(App& app, bool permanent) {
  if (hold_while_behind(app, permanent ? HeldTreeKey::Delete : HeldTreeKey::Trash)) return;
  const auto& rows = app.files.tree.entries();
  const std::size_t sel = app.files.tree.selected();
  if (sel >= rows.size()) return;
  app.prompt_tree_delete(app.root() / rows[sel].path, rows[sel].is_dir, permanent);
}

void reconcile(App& app) {
  TreeEditState& e = app.files.tree_edit;
  if (!e.active || !e.anchor_path) return;
  const auto& rows = app.files.tree.entries();
  std::optional<std::size_t> found;
  if (e.anchor && *e.anchor < rows.size() && rows[*e.anchor].path == *e.anchor_path) {
    found = e.anchor;
  } else {
    for (std::size_t i = 0; i < rows.size() && !found; ++i)
      if (rows[i].path == *e.anchor_path) found = i;
  }
  if (found) {
    e.anchor = found;
  } else if (e.mode == TreeEditMode::Rename) {
    e.clear();
  } else {
    e.anchor.reset();
    e.anchor_path.reset();
    e.parent_dir = app.root();
  }
}

bool hold_while_behind(App& app, HeldTreeKey key) {
  if (refuse_while_running(app)) return true;
  if (!app.files.rows_behind) return false;
  app.files.held_key = HeldTreeAction{key, app.files.tree.selected_path(), app.ctx().input_batch()};
  return true;
}

void run_held(App& app, const std::optional<std::filesystem::path>& selected_before) {
  FilesTab& f = app.files;
  f.rows_behind = false;
  const std::optional<HeldTreeAction> held = std::exchange(f.held_key, std::nullopt);
  if (!held) return;
  // The user moved, or opened something else, while the listing ran: the key was meant for
  // what they left.
  if (held->selected != selected_before || app.active_tab != Tab::Files || f.tree_edit.active ||
      f.context_menu.is_open || f.tree_delete_pending || app.place_mode.active)
    return;
  if (held->key == HeldTreeKey::Rename) {
    files_tab::begin_rename(app);
    return;
  }
  prompt_delete_selected(app, held->key == HeldTreeKey::Delete);
  // The prompt counts from the key that asked for it: a "y" in a later batch answers it.
  if (f.tree_delete_pending) f.tree_delete_pending->batch = held->batch;
}

void drop_held(App& app) {
  app.files.rows_behind = false;
  app.files.held_key.reset();
}

bool may_confirm(const App& app) {
  const auto& p = app.files.tree_delete_pending;
  return p && app.ctx().input_batch() > p->batch && app.now() - p->shown_at >= kConfirmDelay;
}

}  // namespace tree_edit

void App::begin_tree_edit(TreeEditMode mode, std::filesystem::path parent_dir,
                          std::optional<std::filesystem::path> rename_source, std::optional<std::size_t> anchor) {
  if (tree_edit::refuse_while_running(*this)) return;
  if (mode == TreeEditMode::Rename && rename_source && !files::entry_identity(*rename_source)) {
    // The row names an entry that is gone: nothing to rename; the rows are listed again.
    refresh_file_tree();
    return;
  }
  close_tree_context_menu();
  files.tree_delete_pending.reset();
  if (place_mode.active) exit_place_mode();
  set_active_tab(Tab::Files);

  TreeEditState& e = files.tree_edit;
  e.clear();
  if (mode == TreeEditMode::Rename && rename_source) {
    std::string last = rename_source->filename().string();
    if (utf8::is_valid(last)) e.buffer = std::move(last);
  }
  e.cursor = e.buffer.size();
  const auto& rows = files.tree.entries();
  if (anchor && *anchor < rows.size()) {
    e.anchor = anchor;
    e.anchor_path = rows[*anchor].path;
  }
  e.parent_dir = std::move(parent_dir);
  e.rename_source = std::move(rename_source);
  e.active = true;
  e.mode = mode;
}

std::pair<std::filesystem::path, std::optional<std::size_t>> App::resolve_create_anchor(std::optional<std::size_t> row) {
  const auto& rows = files.tree.entries();
  if (!row || *row >= rows.size()) return {root(), std::nullopt};
  const files::TreeEntry& e = rows[*row];
  std::filesystem::path full = root() / e.path;
  if (e.is_dir) {
    if (!e.is_expanded) {
      files.tree.toggle_expand(*row);
      refresh_file_tree_with_target(files.tree.selected_path());
    }
    return {std::move(full), row};
  }
  std::filesystem::path parent = full.parent_path();
  return {parent.empty() ? root() : std::move(parent), row};
}

void App::commit_tree_edit() {
  TreeEditState& e = files.tree_edit;
  if (files.mutation_slot.in_flight) return;
  if (e.mode == TreeEditMode::None || !e.parent_dir) {
    e.clear();
    return;
  }
  auto valid = validate_basename(e.buffer);
  if (auto* err = std::get_if<TreeEditError>(&valid)) {
    e.error = *err;
    return;
  }
  const std::string& name = std::get<std::string>(valid);
  const std::filesystem::path target = *e.parent_dir / name;
  if (e.mode == TreeEditMode::Rename) {
    if (!e.rename_source) {
      e.clear();
      return;
    }
    if (target.lexically_normal() == e.rename_source->lexically_normal()) {
      e.clear();
      return;
    }
  }
  // lstat: a dangling link is something there too. The worker never replaces anything
  // either; this check only gives the refusal its words before any task is sent.
  if (files::entry_identity(target)) {
    e.error = TreeEditError{i18n::EditError::Exists, name};
    return;
  }
  files.pending_select_path = relative_to_root(*this, target);
  switch (e.mode) {
    case TreeEditMode::NewFile: start_mutation(*this, task::CreateFile{target, 0}); break;
    case TreeEditMode::NewFolder: start_mutation(*this, task::CreateFolder{target, 0}); break;
    case TreeEditMode::Rename: start_mutation(*this, task::Rename{*e.rename_source, target, 0}); break;
    case TreeEditMode::None: break;
  }
}

void App::cancel_tree_edit() { files.tree_edit.clear(); }

void App::prompt_tree_delete(const std::filesystem::path& full_path, bool is_dir, bool permanent) {
  close_tree_context_menu();
  const auto identity = files::entry_identity(full_path);
  if (!identity) {
    // Nothing there to ask about (the rows were behind the disk): list them again instead.
    refresh_file_tree();
    return;
  }
  TreeDeletePending p;
  p.path = full_path;
  p.name = std::string(whitespace::trim(files::basename_str(full_path)));
  p.is_dir = is_dir;
  p.permanent = permanent;
  p.identity = *identity;
  p.shown_at = now();
  p.batch = ctx().input_batch();
  files.tree_delete_pending = std::move(p);
}

void App::confirm_tree_delete() {
  if (!files.tree_delete_pending || tree_edit::refuse_while_running(*this)) return;
  TreeDeletePending p = std::move(*files.tree_delete_pending);
  files.tree_delete_pending.reset();
  std::vector<files::EntryIdentity> identities;
  if (p.identity) identities.push_back(*p.identity);
  if (p.permanent) {
    start_mutation(*this, task::HardDelete{{p.path}, 0, std::move(identities)});
  } else {
    start_mutation(*this, task::Trash{{p.path}, 0, std::move(identities)});
  }
}

void apply(App& app, result::FsMutationDone&& r) {
  FilesTab& f = app.files;
  RequestSlot& slot = f.mutation_slot;
  if (!slot.accepts(r.generation)) return;
  slot.settle_ok();
  slot.stale = false;
  f.tree_delete_pending.reset();
  if (r.error) {
    // The editor stays open with what was typed, so the name can be corrected.
    f.pending_select_path.reset();
    app.push_toast(i18n::fs_mutation_error_toast(r.kind, *r.error), Toast::Kind::Error);
    return;
  }
  app.push_toast(i18n::fs_mutation_success_toast(r.kind), Toast::Kind::Info);
  f.tree_edit.clear();
  std::optional<std::filesystem::path> target = std::exchange(f.pending_select_path, std::nullopt);
  if (!target) target = f.tree.selected_path();
  app.refresh_file_tree_with_target(std::move(target));
  // Until that listing lands the rows are the ones from before the operation.
  f.rows_behind = true;
  f.held_key.reset();
}

}  // namespace quor
