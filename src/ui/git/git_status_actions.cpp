// The Git tab sidebar's keys and click commands. They change the App only through its Git
// operations (select_file, stage_file, confirm_discard, run_push, ...).
#include <algorithm>

#include "app/app.h"
#include "core/display_text.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "ui/git/git_status_panel.h"

namespace quor::ui::git_status_panel {

namespace {

void toggle_tree_mode(App& app) {
  app.git.status.tree_mode = !app.git.status.tree_mode;
  // The new mode is stored in prefs under the text "true" or "false".
  prefs::set("status.tree_mode", app.git.status.tree_mode ? "true" : "false");
}

// The selected path when it is the entry of the given section.
std::optional<std::string> selection_in(const App& app, bool staged) {
  // The selection is returned only when it belongs to the requested section. So `stage` without a
  // path acts on an unstaged selection, and `unstage` on a staged one.
  if (app.git.selected_file && app.git.selected_is_staged == staged) return app.git.selected_file;
  return std::nullopt;
}

std::optional<std::string> path_of(const Value& args) { return args.get_string("path"); }
// A missing "staged" argument means the unstaged section.
bool staged_of(const Value& args) { return args.get_bool("staged").value_or(false); }
std::optional<std::string> nonempty_path_of(const Value& args) {
  auto p = path_of(args);
  // An empty path counts as absent, so the folder and discard commands ignore it.
  if (p && p->empty()) return std::nullopt;
  return p;
}

GitStatusState& st(App& app) { return app.git.status; }

// A submodule is not discarded from here: saying so beats a prompt whose y would do nothing.
bool refuse_submodule_discard(App& app, const std::string& path) {
  const git::FileEntry* e = git::find_entry(app.git.unstaged_files, path);
  // Only a path listed among the unstaged files and flagged as a submodule is refused. Any other
  // path lets the caller go on.
  if (!e || !e->submodule) return false;
  app.push_toast(i18n::submodule_refusal(i18n::SubmoduleRefusal::Discard, display_text::substitute_controls(path)),
                 Toast::Kind::Warning);
  return true;
}

void select_file(App& app, const Value& a) {
  // A pending discard prompt is cleared when the selection changes, so a later y cannot confirm a
  // prompt about another path.
  st(app).discard.reset();
  app.select_file(path_of(a).value_or(std::string()), staged_of(a));
}
void toggle_dir(App& app, const Value& a) {
  if (auto path = path_of(a)) {
    // The prefix keeps a folder's collapsed state separate in the staged and unstaged sections.
    // erase returns 0 when the key is absent, and only then is the key inserted, so each call
    // toggles it.
    std::string key = (staged_of(a) ? "s:" : "u:") + *path;
    if (!st(app).collapsed_dirs.erase(key)) st(app).collapsed_dirs.insert(std::move(key));
  }
}
void stage(App& app, const Value& a) {
  // An explicit path from a click wins; otherwise the selection in the matching section is used.
  if (auto path = path_of(a)) app.stage_file(*path);
  else if (auto sel = selection_in(app, false)) app.stage_file(*sel);
}
void unstage(App& app, const Value& a) {
  if (auto path = path_of(a)) app.unstage_file(*path);
  else if (auto sel = selection_in(app, true)) app.unstage_file(*sel);
}
void stage_all(App& app, const Value&) { app.stage_all(); }
void unstage_all(App& app, const Value&) { app.unstage_all(); }
void toggle_tree(App& app, const Value&) { toggle_tree_mode(app); }
void toggle_staged(App& app, const Value&) { st(app).staged_collapsed = !st(app).staged_collapsed; }
void toggle_unstaged(App& app, const Value&) { st(app).unstaged_collapsed = !st(app).unstaged_collapsed; }
void stage_folder(App& app, const Value& a) {
  if (auto path = nonempty_path_of(a)) app.stage_folder(*path);
}
void unstage_folder(App& app, const Value& a) {
  if (auto path = nonempty_path_of(a)) app.unstage_folder(*path);
}
void discard_prompt(App& app, const Value& a) {
  if (auto path = nonempty_path_of(a); path && !refuse_submodule_discard(app, *path)) {
    // The discarded file becomes the unstaged selection, with its diff reloaded from the top, so
    // the panel shows what y would discard.
    app.git.selected_file = *path;
    app.git.selected_is_staged = false;
    st(app).discard = discard::File{*path};
    app.git.diff.reset_scroll();
    app.load_diff();
  }
}
void discard_folder_prompt(App& app, const Value& a) {
  if (auto path = nonempty_path_of(a)) st(app).discard = discard::Folder{*path, staged_of(a)};
}
void discard_all_prompt(App& app, const Value& a) {
  const bool staged = staged_of(a);
  // No prompt opens for an empty section.
  if (!(staged ? app.git.staged_files : app.git.unstaged_files).empty()) st(app).discard = discard::All{staged};
}
void discard_confirm(App& app, const Value&) { app.confirm_discard(); }
void discard_cancel(App& app, const Value&) { st(app).discard.reset(); }
void push_prompt(App& app, const Value&) {
  // Ignored while a push runs. The two push prompts exclude each other, and a push error still on
  // screen is cleared.
  if (app.git.pushing) return;
  st(app).push_confirm = true;
  st(app).force_push_confirm = false;
  st(app).push_error.reset();
}
void force_push_prompt(App& app, const Value&) {
  if (app.git.pushing) return;
  st(app).force_push_confirm = true;
  st(app).push_confirm = false;
  st(app).push_error.reset();
}
void push_confirm(App& app, const Value&) {
  // The prompt closes before run_push is called.
  st(app).push_confirm = false;
  app.run_push(false);
}
void force_push_confirm(App& app, const Value&) {
  st(app).force_push_confirm = false;
  app.run_push(true);
}
void push_cancel(App& app, const Value&) { st(app).push_confirm = false; }
void force_push_cancel(App& app, const Value&) { st(app).force_push_confirm = false; }
void dismiss_push_error(App& app, const Value&) { st(app).push_error.reset(); }

// Maps each command id to its handler; handle_command dispatches through run_command by id.
constexpr CommandEntry kCommands[] = {
    {"git.selectFile", select_file},
    {"git.toggleDir", toggle_dir},
    {"git.stage", stage},
    {"git.unstage", unstage},
    {"git.stageAll", stage_all},
    {"git.unstageAll", unstage_all},
    {"git.toggleTree", toggle_tree},
    {"git.toggleStaged", toggle_staged},
    {"git.toggleUnstaged", toggle_unstaged},
    {"git.stageFolder", stage_folder},
    {"git.unstageFolder", unstage_folder},
    {"git.discardPrompt", discard_prompt},
    {"git.discardFolderPrompt", discard_folder_prompt},
    {"git.discardAllPrompt", discard_all_prompt},
    {"git.discardConfirm", discard_confirm},
    {"git.discardCancel", discard_cancel},
    {"git.pushPrompt", push_prompt},
    {"git.forcePushPrompt", force_push_prompt},
    {"git.pushConfirm", push_confirm},
    {"git.forcePushConfirm", force_push_confirm},
    {"git.pushCancel", push_cancel},
    {"git.forcePushCancel", force_push_cancel},
    {"git.dismissPushError", dismiss_push_error},
};

}  // namespace

std::span<const CommandEntry> commands() { return kCommands; }

bool handle_command(App& app, std::string_view id, const Value& args) { return run_command(kCommands, app, id, args); }

bool handle_key(App& app, Key key) {
  GitStatusState& gs = app.git.status;
  switch (key) {
    case Key::Discard:
      // Only an unstaged selection still listed among the unstaged files gets a prompt. The key is
      // consumed either way.
      if (app.git.selected_file && !app.git.selected_is_staged) {
        const std::string& path = *app.git.selected_file;
        bool listed = std::any_of(app.git.unstaged_files.begin(), app.git.unstaged_files.end(),
                                  [&](const git::FileEntry& e) { return e.path == path; });
        if (listed && !refuse_submodule_discard(app, path)) gs.discard = discard::File{path};
      }
      return true;
    case Key::No:
    case Key::Escape:
      // Each press closes one thing, in this order: the discard prompt, the force-push prompt, the
      // push prompt, then the push error. When nothing is open, the key is not consumed.
      if (gs.discard) gs.discard.reset();
      else if (gs.force_push_confirm) gs.force_push_confirm = false;
      else if (gs.push_confirm) gs.push_confirm = false;
      else if (gs.push_error) gs.push_error.reset();
      else return false;
      return true;
    case Key::Refresh:
      // Reloads both the status lists and the shown diff.
      app.refresh_status();
      app.load_diff();
      return true;
    case Key::Stage:
      // Passes a copy of the path, not a reference into the App state that the call operates on.
      if (app.git.selected_file && !app.git.selected_is_staged) app.stage_file(std::string(*app.git.selected_file));
      return true;
    case Key::ToggleTree:
      toggle_tree_mode(app);
      return true;
    case Key::Unstage:
      if (app.git.selected_file && app.git.selected_is_staged) app.unstage_file(std::string(*app.git.selected_file));
      return true;
    case Key::Yes:
      // Confirms in the same order that Escape closes things. A push error has nothing to confirm,
      // so y falls through and is not consumed.
      if (gs.discard) {
        app.confirm_discard();
      } else if (gs.force_push_confirm) {
        gs.force_push_confirm = false;
        app.run_push(true);
      } else if (gs.push_confirm) {
        gs.push_confirm = false;
        app.run_push(false);
      } else {
        return false;
      }
      return true;
  }
  return false;
}

}  // namespace quor::ui::git_status_panel
