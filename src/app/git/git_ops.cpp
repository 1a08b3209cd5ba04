// The Git tab's operations on App: selection, status and diff requests, staging, discard
// and push. Stage, unstage and restore run on the git worker as one batch each (one index
// write), so that a thousand paths never hold up the interface; a failure is shown as a toast
// in git's words, and the status requested afterwards shows what happened.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>

#include "app/app.h"
#include "core/display_text.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "core/process.h"
#include "core/utf8.h"
#include "core/whitespace.h"

namespace quor {

bool folder_contains(std::string_view folder, std::string_view path) {
  if (path == folder) return true;
  std::string_view trimmed = folder;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  return path.size() > trimmed.size() && path.substr(0, trimmed.size()) == trimmed && path[trimmed.size()] == '/';
}

namespace {
// A prompt is about one entry or section: moving to another entry, or acting on anything else,
// takes it away, so that y can never discard what the user is no longer looking at.
void cancel_discard_prompt(GitTab& g) { g.status.discard.reset(); }
}  // namespace

void App::select_file(std::string path, bool staged) {
  if (git.selected_file != path || git.selected_is_staged != staged) cancel_discard_prompt(git);
  git.selected_file = std::move(path);
  git.selected_is_staged = staged;
  git.diff.reset_scroll();
  load_diff();
}

void App::navigate_files(int step) {
  const std::vector<ShownFile> shown = git.shown_files();
  if (shown.empty()) return;
  auto path_of = [&](const ShownFile& f) -> const std::string& {
    return (f.staged ? git.staged_files : git.unstaged_files)[f.index].path;
  };
  std::ptrdiff_t current = 0;
  if (git.selected_file) {
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (shown[i].staged == git.selected_is_staged && path_of(shown[i]) == *git.selected_file) {
        current = static_cast<std::ptrdiff_t>(i);
        break;
      }
    }
  }
  std::ptrdiff_t next = std::clamp<std::ptrdiff_t>(current + step, 0, static_cast<std::ptrdiff_t>(shown.size()) - 1);
  const ShownFile& to = shown[static_cast<std::size_t>(next)];
  if (git.selected_file != path_of(to) || git.selected_is_staged != to.staged) cancel_discard_prompt(git);
  git.selected_file = path_of(to);
  git.selected_is_staged = to.staged;
  git.diff.reset_scroll();
  git.status.list.follow_cursor = true;
}

void App::refresh_status() {
  if (!repo) return;
  Generation g = git.status_slot.issue();
  tasks.git_tx.send(task::LoadStatus{root_.string(), g});
}

void App::load_diff() {
  if (!git.selected_file || !repo) {
    git.highlighted_diff.reset();
    // A request still on its way is for a selection that is gone: its reply must not bring
    // the old diff back. With nothing to show, nothing is awaited or out of date either.
    if (git.diff_slot.in_flight) git.diff_slot.advance();
    git.diff_slot.settle_ok();
    git.diff_slot.stale = false;
    git.diff_requested_for.reset();
    return;
  }
  auto wanted = std::make_pair(*git.selected_file, git.selected_is_staged);
  if (git.diff_requested_for != wanted) {
    // Newly selected: a submodule whose content changed has nothing to show in lines here.
    const auto* e = git::find_entry(git.selected_is_staged ? git.staged_files : git.unstaged_files, wanted.first);
    if (e && e->submodule && (e->submodule->modified_content || e->submodule->untracked_content))
      push_toast(i18n::submodule_refusal(i18n::SubmoduleRefusal::LineCounts, display_text::substitute_controls(e->path)),
                 Toast::Kind::Info);
  }
  Generation g = git.diff_slot.issue();
  git.diff_requested_for = std::move(wanted);
  tasks.git_tx.send(task::LoadDiff{root_.string(), *git.selected_file, g,
                                   git.diff.full_file ? git::kFullFileContext : git::kCompactContext,
                                   git.selected_is_staged, theme.is_dark});
}

namespace {
void write_diff_prefs(bool side_by_side, bool full_file) {
  prefs::set("diff.layout", side_by_side ? "side_by_side" : "unified");
  prefs::set("diff.mode", full_file ? "full_file" : "compact");
}
}  // namespace

void App::toggle_diff_mode() {
  git.diff.full_file = !git.diff.full_file;
  git.diff.reset_scroll();
  load_diff();
  write_diff_prefs(git.diff.side_by_side, git.diff.full_file);
}

void App::toggle_diff_layout() {
  git.diff.side_by_side = !git.diff.side_by_side;
  git.diff.reset_scroll();
  write_diff_prefs(git.diff.side_by_side, git.diff.full_file);
}

namespace {

// Sends one change of the index for every path at once; the status and the diff asked for
// after it run after it on the same worker, so they show its outcome.
void change_index(App& app, IndexOp op, std::vector<std::string> paths) {
  if (!app.repo || paths.empty()) return;
  ++app.git.index_changes_pending;
  app.tasks.git_tx.send(task::ChangeIndex{app.root().string(), op, std::move(paths), 0});
  app.refresh_status();
  app.load_diff();
}

// The paths of `list` that `pick` accepts; the selection follows them into the other section.
template <class Pick>
std::vector<std::string> move_selection_with(App& app, const std::vector<git::FileEntry>& list, bool to_staged,
                                             Pick pick) {
  std::vector<std::string> paths;
  for (const auto& e : list)
    if (pick(e.path)) paths.push_back(e.path);
  if (app.git.selected_file && std::find(paths.begin(), paths.end(), *app.git.selected_file) != paths.end())
    app.git.selected_is_staged = to_staged;
  return paths;
}

auto every = [](const std::string&) { return true; };

// A submodule's own changes are staged inside it; from here only its commit can be.
bool refuse_submodule_stage(App& app, const std::string& path) {
  const git::FileEntry* e = git::find_entry(app.git.unstaged_files, path);
  if (!e || !e->submodule || e->submodule->new_commits || e->status == git::FileStatus::Deleted) return false;
  app.push_toast(i18n::submodule_refusal(i18n::SubmoduleRefusal::StageContent, display_text::substitute_controls(path)),
                 Toast::Kind::Warning);
  return true;
}

}  // namespace

void App::stage_file(const std::string& path) {
  cancel_discard_prompt(git);
  if (!repo || refuse_submodule_stage(*this, path)) return;
  if (git.selected_file == path && !git.selected_is_staged) git.selected_is_staged = true;
  change_index(*this, IndexOp::Stage, {path});
}

void App::unstage_file(const std::string& path) {
  cancel_discard_prompt(git);
  if (!repo) return;
  if (git.selected_file == path && git.selected_is_staged) git.selected_is_staged = false;
  change_index(*this, IndexOp::Unstage, {path});
}

void App::stage_all() {
  cancel_discard_prompt(git);
  change_index(*this, IndexOp::Stage, move_selection_with(*this, git.unstaged_files, true, every));
}
void App::unstage_all() {
  cancel_discard_prompt(git);
  change_index(*this, IndexOp::Unstage, move_selection_with(*this, git.staged_files, false, every));
}
void App::stage_folder(const std::string& folder) {
  cancel_discard_prompt(git);
  auto inside = [&](const std::string& p) { return folder_contains(folder, p); };
  change_index(*this, IndexOp::Stage, move_selection_with(*this, git.unstaged_files, true, inside));
}
void App::unstage_folder(const std::string& folder) {
  cancel_discard_prompt(git);
  auto inside = [&](const std::string& p) { return folder_contains(folder, p); };
  change_index(*this, IndexOp::Unstage, move_selection_with(*this, git.staged_files, false, inside));
}

void App::confirm_discard() {
  std::optional<DiscardTarget> target = std::move(git.status.discard);
  git.status.discard.reset();
  if (!target || !repo) return;
  bool staged = false;
  std::vector<std::string> paths;
  std::vector<std::string> submodules;  // not discarded from here: said so instead
  auto collect = [&](bool from_staged, auto pick) {
    staged = from_staged;
    for (const auto& e : from_staged ? git.staged_files : git.unstaged_files)
      if (pick(e.path)) (e.submodule ? submodules : paths).push_back(e.path);
  };
  std::visit(
      [&](const auto& t) {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, discard::File>) {
          paths.push_back(t.path);  // an unstaged entry: back to the index's version
        } else if constexpr (std::is_same_v<T, discard::All>) {
          collect(t.staged, every);
        } else {
          collect(t.staged, [&](const std::string& p) { return folder_contains(t.path, p); });
        }
      },
      *target);
  if (!submodules.empty()) {
    std::string names = display_text::substitute_controls(submodules.front());
    if (submodules.size() > 1) names += " (+" + std::to_string(submodules.size() - 1) + ")";
    push_toast(i18n::submodule_refusal(i18n::SubmoduleRefusal::Discard, names), Toast::Kind::Warning);
  }
  if (git.selected_file && std::find(paths.begin(), paths.end(), *git.selected_file) != paths.end()) {
    git.selected_file.reset();
    git.highlighted_diff.reset();
  }
  if (paths.empty()) {
    refresh_status();
    load_diff();
    return;
  }
  change_index(*this, staged ? IndexOp::DiscardStaged : IndexOp::DiscardUnstaged, std::move(paths));
}

namespace {

using namespace std::chrono_literals;

// Long enough for a large push over a slow link; short enough that a stalled connection does
// not leave "Pushing…" up for good.
constexpr auto kPushTimeout = 10min;

// ssh must fail instead of asking for a passphrase or a host key confirmation: the child has
// no terminal to ask on. A user's own choice (the environment, or core.sshCommand, which the
// environment variable would override) is left alone.
std::optional<std::string> batch_ssh_command(const std::filesystem::path& dir) {
  if (std::getenv("GIT_SSH_COMMAND") || std::getenv("GIT_SSH")) return std::nullopt;
  ProcessSpec config;
  config.program = "git";
  config.args = {"config", "--get", "core.sshCommand"};
  config.cwd = dir;
  config.new_session = true;
  config.timeout = 10s;
  auto r = run_process(config);
  if (r && r->exit_status == 0 && !whitespace::trim(r->out).empty()) return std::nullopt;
  return "ssh -o BatchMode=yes";
}

}  // namespace

std::optional<std::string> push_at(const std::filesystem::path& dir, bool force) {
  ProcessSpec command;
  command.program = "git";
  command.args = {"push"};
  if (force) command.args.push_back("--force-with-lease");
  command.cwd = dir;
  // git must never prompt over the full-screen interface (or wait for input that cannot
  // come): it runs without a controlling terminal and fails with its own message instead.
  command.env = {{"GIT_TERMINAL_PROMPT", "0"}};
  if (auto ssh = batch_ssh_command(dir)) command.env.emplace_back("GIT_SSH_COMMAND", *ssh);
  command.new_session = true;
  command.timeout = kPushTimeout;
  auto r = run_process(command);
  if (!r) return "failed to run git: " + r.error().message;
  if (r->timed_out) return "push timed out after 10 minutes";
  if (r->exit_status == 0) return std::nullopt;
  std::string err(whitespace::trim(utf8::replace_invalid(r->err)));
  if (err.empty()) err = "push failed";
  return err;
}

void App::run_push(bool force) {
  if (git.pushing) return;
  if (!repo) return;
  auto wd = repo->workdir();
  if (!wd) return;
  auto [tx, rx] = make_channel<PushOutcome>(1);
  git.push_rx.emplace(std::move(rx));
  git.pushing = true;
  try {
    std::thread([dir = *wd, force, tx = std::move(tx)] {
      // Nothing may escape this thread: an exception here would end the whole program.
      PushOutcome outcome{force, std::nullopt};
      try {
        outcome.error = push_at(dir, force);
      } catch (const std::exception& e) {
        outcome.error = std::string("push failed: ") + e.what();
      } catch (...) {
        outcome.error = "push failed";
      }
      tx.send(std::move(outcome));
    }).detach();
  } catch (const std::system_error&) {
    // The sender went with the thread object: the next tick reports the lost push.
  }
}

}  // namespace quor
