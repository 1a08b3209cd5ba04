// The Git tab's operations on App: selection, status and diff requests, staging, discard
// and push. Stage, unstage and restore run here, on the UI thread's own repository handle;
// their errors are dropped because the status requested afterwards shows what happened.
#include <algorithm>
#include <set>
#include <system_error>
#include <thread>

#include "app/app.h"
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

void App::select_file(std::string path, bool staged) {
  git.selected_file = std::move(path);
  git.selected_is_staged = staged;
  git.diff.reset_scroll();
  load_diff();
}

void App::navigate_files(int step) {
  std::vector<std::pair<const std::string*, bool>> nav;
  if (!git.status.staged_collapsed)
    for (const auto& e : git.staged_files) nav.emplace_back(&e.path, true);
  if (!git.status.unstaged_collapsed)
    for (const auto& e : git.unstaged_files) nav.emplace_back(&e.path, false);
  if (nav.empty()) return;
  std::ptrdiff_t current = 0;
  if (git.selected_file) {
    for (std::size_t i = 0; i < nav.size(); ++i) {
      if (*nav[i].first == *git.selected_file && nav[i].second == git.selected_is_staged) {
        current = static_cast<std::ptrdiff_t>(i);
        break;
      }
    }
  }
  std::ptrdiff_t next = std::clamp<std::ptrdiff_t>(current + step, 0, static_cast<std::ptrdiff_t>(nav.size()) - 1);
  git.selected_file = *nav[static_cast<std::size_t>(next)].first;
  git.selected_is_staged = nav[static_cast<std::size_t>(next)].second;
  git.diff.reset_scroll();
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
    return;
  }
  Generation g = git.diff_slot.issue();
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

void App::stage_file(const std::string& path) {
  if (!repo) return;
  if (!repo->stage_file(path)) return;
  if (git.selected_file == path && !git.selected_is_staged) git.selected_is_staged = true;
  refresh_status();
  load_diff();
}

void App::unstage_file(const std::string& path) {
  if (!repo) return;
  if (!repo->unstage_file(path)) return;
  if (git.selected_file == path && git.selected_is_staged) git.selected_is_staged = false;
  refresh_status();
  load_diff();
}

namespace {
// Stages (or unstages) every path of `list` that `pick` accepts; the selection follows the
// files into the other section.
template <class Op, class Pick>
void move_paths(App& app, const std::vector<git::FileEntry>& list, bool to_staged, Op op, Pick pick) {
  std::vector<std::string> paths;
  for (const auto& e : list)
    if (pick(e.path)) paths.push_back(e.path);
  if (app.repo)
    for (const auto& p : paths) (void)op(*app.repo, p);
  if (app.git.selected_file && std::find(paths.begin(), paths.end(), *app.git.selected_file) != paths.end())
    app.git.selected_is_staged = to_staged;
  app.refresh_status();
  app.load_diff();
}
auto stage_op = [](git::GitRepo& r, const std::string& p) { return r.stage_file(p); };
auto unstage_op = [](git::GitRepo& r, const std::string& p) { return r.unstage_file(p); };
auto every = [](const std::string&) { return true; };
}  // namespace

void App::stage_all() { move_paths(*this, git.unstaged_files, true, stage_op, every); }
void App::unstage_all() { move_paths(*this, git.staged_files, false, unstage_op, every); }
void App::stage_folder(const std::string& folder) {
  move_paths(*this, git.unstaged_files, true, stage_op, [&](const std::string& p) { return folder_contains(folder, p); });
}
void App::unstage_folder(const std::string& folder) {
  move_paths(*this, git.staged_files, false, unstage_op, [&](const std::string& p) { return folder_contains(folder, p); });
}

void App::confirm_discard() {
  std::optional<DiscardTarget> target = std::move(git.status.discard);
  git.status.discard.reset();
  if (!target) return;
  std::set<std::string> discarded;
  if (repo) {
    auto discard_list = [&](bool staged, auto pick) {
      // A copy: the lists are not touched here, but the paths must outlive the calls.
      std::vector<std::string> paths;
      for (const auto& e : staged ? git.staged_files : git.unstaged_files)
        if (pick(e.path)) paths.push_back(e.path);
      for (const auto& p : paths) {
        if (staged) (void)repo->unstage_file(p);
        (void)repo->restore_file(p);
        discarded.insert(p);
      }
    };
    std::visit(
        [&](const auto& t) {
          using T = std::decay_t<decltype(t)>;
          if constexpr (std::is_same_v<T, discard::File>) {
            (void)repo->restore_file(t.path);
            discarded.insert(t.path);
          } else if constexpr (std::is_same_v<T, discard::All>) {
            discard_list(t.staged, every);
          } else {
            discard_list(t.staged, [&](const std::string& p) { return folder_contains(t.path, p); });
          }
        },
        *target);
  }
  if (git.selected_file && discarded.count(*git.selected_file)) {
    git.selected_file.reset();
    git.highlighted_diff.reset();
  }
  refresh_status();
  load_diff();
}

std::optional<std::string> push_at(const std::filesystem::path& dir, bool force) {
  ProcessSpec command;
  command.program = "git";
  command.args = {"push"};
  if (force) command.args.push_back("--force-with-lease");
  command.cwd = dir;
  // git must never prompt for credentials over the full-screen interface (or wait for input
  // that cannot come): it fails with its own message instead.
  command.env = {{"GIT_TERMINAL_PROMPT", "0"}};
  auto r = run_process(command);
  if (!r) return "failed to run git: " + r.error().message;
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
      PushOutcome outcome{force, push_at(dir, force)};
      tx.send(std::move(outcome));
    }).detach();
  } catch (const std::system_error&) {
    // The sender went with the thread object: the next tick reports the lost push.
  }
}

}  // namespace quor
