// The Git tab's operations: selection, status and diff requests, staging, discard and push. Stage, unstage and restore
// run on the git worker as one batch each (one index write), so that a thousand paths never hold up the interface; a
// failure is shown as a toast in git's words, and the status requested afterwards shows what happened.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "app/git/git_tab.h"
#include "app/git/git_texts.h"
#include "core/display_text.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "core/process.h"
#include "core/utf8.h"
#include "core/whitespace.h"
#include "files/fs_watcher.h"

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
void cancel_discard_prompt(GitState& g) {
  g.status.discard.reset();
  g.hunk_discard.reset();
}
}  // namespace

void GitTab::select_file(std::string path, bool staged) {
  if (selected_file != path || selected_is_staged != staged) cancel_discard_prompt(*this);
  selected_file = std::move(path);
  selected_is_staged = staged;
  diff.reset_scroll();
  cursor = {};
  load_diff();
}

void GitTab::navigate_files(int step) {
  const std::vector<ShownFile> shown = shown_files();
  if (shown.empty()) return;
  auto path_of = [&](const ShownFile& f) -> const std::string& {
    return (f.staged ? staged_files : unstaged_files)[f.index].path;
  };
  std::ptrdiff_t current = 0;
  if (selected_file) {
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (shown[i].staged == selected_is_staged && path_of(shown[i]) == *selected_file) {
        current = static_cast<std::ptrdiff_t>(i);
        break;
      }
    }
  }
  std::ptrdiff_t next = std::clamp<std::ptrdiff_t>(current + step, 0, static_cast<std::ptrdiff_t>(shown.size()) - 1);
  const ShownFile& to = shown[static_cast<std::size_t>(next)];
  if (selected_file != path_of(to) || selected_is_staged != to.staged) cancel_discard_prompt(*this);
  selected_file = path_of(to);
  selected_is_staged = to.staged;
  diff.reset_scroll();
  cursor = {};
  status.list.follow_cursor = true;
}

void GitTab::refresh_status() {
  status_full = true;
  request_status();
}

void GitTab::refresh_git_state() { request_status(); }

void GitTab::note_changes(const std::vector<std::string>& paths, bool full) {
  // Beyond as many paths as one watcher signal names, one walk of the tree costs less than
  // looking at each.
  constexpr std::size_t kMaxChanged = fs_watcher::kMaxPaths;
  if (!full && !status_full) {
    status_changed.insert(status_changed.end(), paths.begin(), paths.end());
    if (status_changed.size() > kMaxChanged) {
      std::sort(status_changed.begin(), status_changed.end());
      status_changed.erase(std::unique(status_changed.begin(), status_changed.end()), status_changed.end());
      full = status_changed.size() > kMaxChanged;
    }
  }
  if (full) {
    status_full = true;
    status_changed = {};
  }
}

void GitTab::request_status(bool check) {
  if (!ctx_->has_repo()) return;
  task::LoadStatus t{ctx_->root().string(), status_slot.issue()};
  // After a full refresh the kept state knows nothing of what changed: nothing to compare.
  t.check = check && !status_full;
  t.full = status_full;
  if (!status_full) t.changed = std::move(status_changed);
  if (status_full || check) status_check_due = ctx_->now() + kStatusCheckPeriod;
  status_changed = {};
  status_full = false;
  tx_->send(std::move(t));
}

void GitTab::load_diff() {
  if (!selected_file || !ctx_->has_repo()) {
    highlighted_diff.reset();
    diff_shown_for.reset();
    // A request still on its way is for a selection that is gone: its reply must not bring
    // the old diff back. With nothing to show, nothing is awaited or out of date either.
    if (diff_slot.in_flight) diff_slot.advance();
    diff_slot.settle_ok();
    diff_slot.stale = false;
    diff_requested_for.reset();
    return;
  }
  auto wanted = std::make_pair(*selected_file, selected_is_staged);
  if (diff_requested_for != wanted) {
    // Newly selected: a submodule whose content changed has nothing to show in lines here.
    const auto* e = git::find_entry(selected_is_staged ? staged_files : unstaged_files, wanted.first);
    if (e && e->submodule && (e->submodule->modified_content || e->submodule->untracked_content))
      ctx_->toast(
          i18n::submodule_refusal(i18n::SubmoduleRefusal::LineCounts, display_text::substitute_controls(e->path)),
          Toast::Kind::Info);
  }
  Generation g = diff_slot.issue();
  diff_requested_for = std::move(wanted);
  tx_->send(task::LoadDiff{ctx_->root().string(), *selected_file, g,
                           diff.full_file ? git::kFullFileContext : git::kCompactContext, selected_is_staged,
                           ctx_->dark()});
}

namespace {
void write_diff_prefs(bool side_by_side, bool full_file) {
  prefs::set("diff.layout", side_by_side ? "side_by_side" : "unified");
  prefs::set("diff.mode", full_file ? "full_file" : "compact");
}
}  // namespace

void GitTab::toggle_diff_mode() {
  diff.full_file = !diff.full_file;
  diff.reset_scroll();
  cursor = {};
  hunk_discard.reset();
  load_diff();
  write_diff_prefs(diff.side_by_side, diff.full_file);
}

void GitTab::toggle_diff_layout() {
  diff.side_by_side = !diff.side_by_side;
  diff.reset_scroll();
  cursor = {};
  write_diff_prefs(diff.side_by_side, diff.full_file);
}

namespace {

// The paths of `list` that `pick` accepts; the selection follows them into the other section.
template <class Pick>
std::vector<std::string> move_selection_with(GitState& g, const std::vector<git::FileEntry>& list, bool to_staged,
                                             Pick pick) {
  std::vector<std::string> paths;
  for (const auto& e : list)
    if (pick(e.path)) paths.push_back(e.path);
  if (g.selected_file && std::find(paths.begin(), paths.end(), *g.selected_file) != paths.end())
    g.selected_is_staged = to_staged;
  return paths;
}

auto every = [](const std::string&) { return true; };

}  // namespace

bool GitTab::refuse_submodule_stage(const std::string& path) {
  const git::FileEntry* e = git::find_entry(unstaged_files, path);
  if (!e || !e->submodule || e->submodule->new_commits || e->status == git::FileStatus::Deleted) return false;
  ctx_->toast(i18n::submodule_refusal(i18n::SubmoduleRefusal::StageContent, display_text::substitute_controls(path)),
              Toast::Kind::Warning);
  return true;
}

bool GitTab::refuse_submodule_discard(const std::string& path) {
  const git::FileEntry* e = git::find_entry(unstaged_files, path);
  if (!e || !e->submodule) return false;
  ctx_->toast(i18n::submodule_refusal(i18n::SubmoduleRefusal::Discard, display_text::substitute_controls(path)),
              Toast::Kind::Warning);
  return true;
}

// Sends one change of the index for every path at once; the status and the diff asked for
// after it run after it on the same worker, so they show its outcome.
void GitTab::change_index(IndexOp op, std::vector<std::string> paths,
                          std::optional<std::vector<git::PathState>> expected) {
  if (!ctx_->has_repo() || paths.empty()) return;
  ++index_changes_pending;
  tx_->send(task::ChangeIndex{ctx_->root().string(), op, std::move(paths), 0, std::move(expected)});
  refresh_status();
  load_diff();
}

void GitTab::step_past_selected() {
  const std::vector<ShownFile> shown = shown_files();
  auto path_of = [&](const ShownFile& f) -> const std::string& {
    return (f.staged ? staged_files : unstaged_files)[f.index].path;
  };
  auto at = std::find_if(shown.begin(), shown.end(), [&](const ShownFile& f) {
    return f.staged == selected_is_staged && path_of(f) == selected_file;
  });
  const ShownFile* to = nullptr;
  if (at != shown.end()) {
    auto same_section = [&](const ShownFile& f) { return f.staged == selected_is_staged; };
    if (auto next = std::find_if(at + 1, shown.end(), same_section); next != shown.end()) {
      to = &*next;
    } else if (auto prev = std::find_if(std::make_reverse_iterator(at), shown.rend(), same_section);
               prev != shown.rend()) {
      to = &*prev;
    }
  }
  if (!to) {
    // The section's last file: the selection goes with it to the other section.
    selected_is_staged = !selected_is_staged;
    return;
  }
  selected_file = path_of(*to);
  selected_is_staged = to->staged;
  diff.reset_scroll();
  cursor = {};
  status.list.follow_cursor = true;
}

// The selection stays at its place in the list: the file after the one staged or unstaged
// takes it, so that s (or u) pressed again goes on down the list.
void GitTab::stage_file(const std::string& path) {
  cancel_discard_prompt(*this);
  if (!ctx_->has_repo() || refuse_submodule_stage(path)) return;
  if (selected_file == path && !selected_is_staged) step_past_selected();
  change_index(IndexOp::Stage, {path});
}

void GitTab::unstage_file(const std::string& path) {
  cancel_discard_prompt(*this);
  if (!ctx_->has_repo()) return;
  if (selected_file == path && selected_is_staged) step_past_selected();
  change_index(IndexOp::Unstage, {path});
}

void GitTab::stage_all() {
  cancel_discard_prompt(*this);
  change_index(IndexOp::Stage, move_selection_with(*this, unstaged_files, true, every));
}
void GitTab::unstage_all() {
  cancel_discard_prompt(*this);
  change_index(IndexOp::Unstage, move_selection_with(*this, staged_files, false, every));
}
void GitTab::stage_folder(const std::string& folder) {
  cancel_discard_prompt(*this);
  auto inside = [&](const std::string& p) { return folder_contains(folder, p); };
  change_index(IndexOp::Stage, move_selection_with(*this, unstaged_files, true, inside));
}
void GitTab::unstage_folder(const std::string& folder) {
  cancel_discard_prompt(*this);
  auto inside = [&](const std::string& p) { return folder_contains(folder, p); };
  change_index(IndexOp::Unstage, move_selection_with(*this, staged_files, false, inside));
}

GitTab::DiscardNames GitTab::names_of(const DiscardTarget& target) const {
  DiscardNames names;
  auto collect = [&](bool from_staged, auto pick) {
    names.staged = from_staged;
    for (const auto& e : from_staged ? staged_files : unstaged_files)
      if (pick(e.path)) (e.submodule ? names.submodules : names.paths).push_back(e.path);
  };
  std::visit(
      [&](const auto& t) {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, discard::File>) {
          // An unstaged entry: back to the index's version.
          collect(false, [&](const std::string& p) { return p == t.path; });
        } else if constexpr (std::is_same_v<T, discard::All>) {
          collect(t.staged, every);
        } else {
          collect(t.staged, [&](const std::string& p) { return folder_contains(t.path, p); });
        }
      },
      target);
  return names;
}

bool GitTab::name_discard() {
  DiscardNames names = names_of(*status.discard);
  if (names.paths.empty() && names.submodules.empty()) {
    status.discard.reset();
    return false;
  }
  status.discard_staged = names.staged;
  status.discard_paths = std::move(names.paths);
  status.discard_submodules = std::move(names.submodules);
  status.discard_states.reset();
  status.prompt_shown = ConfirmStamp::now(*ctx_);
  if (status.discard_paths.empty() || !ctx_->has_repo()) {
    discard_states_slot.advance();
    status.discard_states.emplace();
    return true;
  }
  tx_->send(task::ReadPathStates{ctx_->root().string(), status.discard_paths, discard_states_slot.issue()});
  return true;
}

void GitTab::follow_discard_prompt() {
  if (!status.discard) return;
  DiscardNames now = names_of(*status.discard);
  if (now.staged == status.discard_staged && now.paths == status.discard_paths &&
      now.submodules == status.discard_submodules)
    return;
  (void)name_discard();
}

void GitTab::apply(result::PathStatesRead&& r) {
  if (!discard_states_slot.accepts(r.generation)) return;
  if (r.error) {
    discard_states_slot.settle_ok();
    status.discard.reset();
    ctx_->toast(std::string(i18n::t(git_text::kDiscardUnreadable)) + *r.error, Toast::Kind::Error);
    return;
  }
  discard_states_slot.settle_ok();
  if (status.discard && r.states.size() == status.discard_paths.size()) status.discard_states = std::move(r.states);
}

void GitTab::confirm_discard() {
  if (!ctx_->has_repo()) status.discard.reset();
  if (!status.discard) return;
  // The lists moved on since the question: it is asked again about what they hold now.
  DiscardNames now = names_of(*status.discard);
  if (!status.discard_states || now.staged != status.discard_staged || now.paths != status.discard_paths ||
      now.submodules != status.discard_submodules) {
    if (name_discard()) ctx_->toast(std::string(i18n::t(git_text::kDiscardChanged)), Toast::Kind::Warning);
    return;
  }
  DiscardTarget target = std::move(*status.discard);
  status.discard.reset();
  const bool staged = status.discard_staged;
  std::vector<std::string> paths = std::move(status.discard_paths);
  std::vector<git::PathState> states = std::move(*status.discard_states);
  status.discard_paths.clear();
  status.discard_states.reset();
  if (!status.discard_submodules.empty()) {
    std::string names = display_text::substitute_controls(status.discard_submodules.front());
    if (status.discard_submodules.size() > 1)
      names += " (+" + std::to_string(status.discard_submodules.size() - 1) + ")";
    ctx_->toast(i18n::submodule_refusal(i18n::SubmoduleRefusal::Discard, names), Toast::Kind::Warning);
  }
  status.discard_submodules.clear();
  if (paths.empty()) {
    refresh_status();
    load_diff();
    return;
  }
  if (selected_file && std::find(paths.begin(), paths.end(), *selected_file) != paths.end()) {
    selected_file.reset();
    highlighted_diff.reset();
  }
  status.discard_sent = std::move(target);
  change_index(staged ? IndexOp::DiscardStaged : IndexOp::DiscardUnstaged, std::move(paths), std::move(states));
}

void GitTab::refuse_stale_discard() {
  ctx_->toast(std::string(i18n::t(git_text::kDiscardChanged)), Toast::Kind::Warning);
  if (auto target = std::exchange(status.discard_sent, std::nullopt)) prompt_discard(std::move(*target));
}

void GitTab::prompt_discard(DiscardTarget target) {
  // A submodule is not discarded from here: saying so beats a prompt whose y would do nothing.
  if (const auto* f = std::get_if<discard::File>(&target); f && refuse_submodule_discard(f->path)) return;
  status.discard = std::move(target);
  hunk_discard.reset();
  status.push_confirm = false;
  status.force_push_confirm = false;
  (void)name_discard();
}

void GitTab::prompt_push(bool force) {
  if (pushing) return;
  status.discard.reset();
  hunk_discard.reset();
  status.push_confirm = !force;
  status.force_push_confirm = force;
  status.push_error.reset();
  status.prompt_shown = ConfirmStamp::now(*ctx_);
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

void GitTab::run_push(bool force) {
  if (pushing) return;
  if (!ctx_->has_repo()) return;
  const std::filesystem::path wd = ctx_->root();
  auto [tx, rx] = make_channel<PushOutcome>(1);
  push_rx.emplace(std::move(rx));
  pushing = true;
  try {
    std::thread([dir = wd, force, tx = std::move(tx)] {
      // Nothing may escape this thread: an exception here would end the whole program.
      PushOutcome outcome{force, std::nullopt};
      try {
        outcome.error = push_at(dir, force);
      } catch (const std::exception& e) { outcome.error = std::string("push failed: ") + e.what(); } catch (...) {
        outcome.error = "push failed";
      }
      tx.send(std::move(outcome));
    }).detach();
  } catch (const std::system_error&) {
    // The sender went with the thread object: the next tick reports the lost push.
  }
}

}  // namespace quor
