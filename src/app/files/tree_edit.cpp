// The inline editor and the delete confirmation, and the outcome of the file operations they
// start.
#include "app/files/tree_edit.h"

#include <utility>

#include "app/files/files_tab.h"
#include "core/display_text.h"
#include "core/i18n.h"
#include "core/utf8.h"
#include "core/whitespace.h"
#include "files/fs_ops.h"

namespace quor {

namespace {

constexpr i18n::Text kStillRunning{"A file operation is still running — please wait", "文件操作仍在进行中 — 请稍候"};

bool is_forbidden(char32_t c) { return c == U'/' || c == U'\\' || c == 0 || c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// `full` relative to the root when it lies below it (component by component).
std::optional<std::filesystem::path> relative_to_root(const std::filesystem::path& root,
                                                      const std::filesystem::path& full) {
  if (!files::path_is_within(full, root)) return std::nullopt;
  std::filesystem::path rel = full.lexically_relative(root);
  if (rel.empty() || rel == ".") return std::nullopt;
  return rel;
}

// Where the entry lies with every link on its way resolved (not the entry's own: a link is
// removed, not its target), when that is outside the root; nothing when it is inside or
// cannot be told.
std::optional<std::filesystem::path> real_location_outside(const std::filesystem::path& root,
                                                           const std::filesystem::path& full) {
  std::error_code ec_parent, ec_root;
  const std::filesystem::path parent = std::filesystem::weakly_canonical(full.parent_path(), ec_parent);
  const std::filesystem::path real_root = std::filesystem::weakly_canonical(root, ec_root);
  if (ec_parent || ec_root) return std::nullopt;
  std::filesystem::path real = parent / full.filename();
  if (files::path_is_within(real, real_root)) return std::nullopt;
  return real;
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

// Sends one file operation: the slot advances so only this answer is applied.
template <class Task>
void FilesTab::start_mutation(Task task) {
  task.generation = mutation_slot.issue();
  tx_->send(std::move(task));
}

bool FilesTab::refuse_while_running() {
  if (!mutation_slot.in_flight) return false;
  ctx_->toast(std::string(i18n::t(kStillRunning)), Toast::Kind::Warning);
  return true;
}

void FilesTab::prompt_delete_selected(bool permanent) {
  if (hold_while_behind(permanent ? HeldTreeKey::Delete : HeldTreeKey::Trash)) return;
  const files::TreeEntry* row = selected_row();
  if (!row) return;
  prompt_tree_delete(ctx_->root() / row->path, row->is_dir, permanent);
}

void FilesTab::reconcile() {
  TreeEditState& e = tree_edit;
  if (!e.active || !e.anchor_path) return;
  const auto& rows = tree.entries();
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
    e.parent_dir = ctx_->root();
  }
}

bool FilesTab::hold_while_behind(HeldTreeKey key) {
  if (refuse_while_running()) return true;
  if (!rows_behind) return false;
  held_key = HeldTreeAction{key, tree.selected_path(), ctx_->input_batch()};
  return true;
}

void FilesTab::run_held(const std::optional<std::filesystem::path>& selected_before) {
  rows_behind = false;
  const std::optional<HeldTreeAction> held = std::exchange(held_key, std::nullopt);
  if (!held) return;
  // The user moved, or opened something else, while the listing ran: the key was meant for
  // what they left.
  if (held->selected != selected_before || !ctx_->host().is_shown(Tab::Files) || tree_edit.active ||
      context_menu.is_open || tree_delete_pending || place_mode.active)
    return;
  if (held->key == HeldTreeKey::Rename) {
    begin_rename();
    return;
  }
  prompt_delete_selected(held->key == HeldTreeKey::Delete);
  // The prompt counts from the key that asked for it: a "y" in a later batch answers it.
  if (tree_delete_pending) tree_delete_pending->shown.batch = held->batch;
}

void FilesTab::drop_held() {
  rows_behind = false;
  held_key.reset();
}

void FilesTab::begin_tree_edit(TreeEditMode mode, std::filesystem::path parent_dir,
                               std::optional<std::filesystem::path> rename_source, std::optional<std::size_t> anchor) {
  if (refuse_while_running()) return;
  if (mode == TreeEditMode::Rename && rename_source && !files::entry_identity(*rename_source)) {
    // The row names an entry that is gone: nothing to rename; the rows are listed again.
    refresh_file_tree();
    return;
  }
  close_tree_context_menu();
  tree_delete_pending.reset();
  if (place_mode.active) exit_place_mode();
  ctx_->host().show_tab(Tab::Files);

  TreeEditState& e = tree_edit;
  e.clear();
  if (mode == TreeEditMode::Rename && rename_source) {
    std::string last = rename_source->filename().string();
    if (utf8::is_valid(last)) e.buffer = std::move(last);
  }
  e.cursor = e.buffer.size();
  const auto& rows = tree.entries();
  if (anchor && *anchor < rows.size()) {
    e.anchor = anchor;
    e.anchor_path = rows[*anchor].path;
  }
  e.parent_dir = std::move(parent_dir);
  e.rename_source = std::move(rename_source);
  e.active = true;
  e.mode = mode;
}

std::pair<std::filesystem::path, std::optional<std::size_t>> FilesTab::resolve_create_anchor(
    std::optional<std::size_t> row) {
  const std::filesystem::path& root = ctx_->root();
  const auto& rows = tree.entries();
  if (!row || *row >= rows.size()) return {root, std::nullopt};
  const files::TreeEntry& e = rows[*row];
  std::filesystem::path full = root / e.path;
  if (e.is_dir) {
    if (!e.is_expanded) {
      tree.toggle_expand(*row);
      refresh_file_tree_with_target(tree.selected_path());
    }
    return {std::move(full), row};
  }
  std::filesystem::path parent = full.parent_path();
  if (parent.empty()) return {root, row};
  return {std::move(parent), row};
}

void FilesTab::commit_tree_edit() {
  TreeEditState& e = tree_edit;
  if (mutation_slot.in_flight) return;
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
  pending_select_path = relative_to_root(ctx_->root(), target);
  switch (e.mode) {
    case TreeEditMode::NewFile: start_mutation(task::CreateFile{target, 0}); break;
    case TreeEditMode::NewFolder: start_mutation(task::CreateFolder{target, 0}); break;
    case TreeEditMode::Rename: start_mutation(task::Rename{*e.rename_source, target, 0}); break;
    case TreeEditMode::None: break;
  }
}

void FilesTab::cancel_tree_edit() { tree_edit.clear(); }

void FilesTab::prompt_tree_delete(const std::filesystem::path& full_path, bool is_dir, bool permanent) {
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
  // Through a folder that links out of the root, the name alone would hide what goes: the
  // prompt names the real path then.
  if (auto real = real_location_outside(ctx_->root(), full_path))
    p.name = display_text::substitute_controls(real->native());
  p.is_dir = is_dir;
  p.permanent = permanent;
  p.identity = *identity;
  p.shown = ConfirmStamp::now(*ctx_);
  tree_delete_pending = std::move(p);
}

void FilesTab::confirm_tree_delete() {
  if (!tree_delete_pending || refuse_while_running()) return;
  TreeDeletePending p = std::move(*tree_delete_pending);
  tree_delete_pending.reset();
  std::vector<files::EntryIdentity> identities;
  if (p.identity) identities.push_back(*p.identity);
  if (p.permanent) {
    start_mutation(task::HardDelete{{p.path}, 0, std::move(identities)});
  } else {
    start_mutation(task::Trash{{p.path}, 0, std::move(identities)});
  }
}

void FilesTab::apply(result::FsMutationDone&& r) {
  RequestSlot& slot = mutation_slot;
  if (!slot.accepts(r.generation)) return;
  slot.settle_ok();
  slot.stale = false;
  tree_delete_pending.reset();
  if (r.error) {
    // The editor stays open with what was typed, so the name can be corrected.
    pending_select_path.reset();
    ctx_->toast(i18n::fs_mutation_error_toast(r.kind, *r.error), Toast::Kind::Error);
    return;
  }
  ctx_->toast(i18n::fs_mutation_success_toast(r.kind), Toast::Kind::Info);
  tree_edit.clear();
  std::optional<std::filesystem::path> target = std::exchange(pending_select_path, std::nullopt);
  if (!target) target = tree.selected_path();
  refresh_file_tree_with_target(std::move(target));
  // Until that listing lands the rows are the ones from before the operation.
  rows_behind = true;
  held_key.reset();
}

}  // namespace quor
