/*
 * Builds the App from a start directory, runs its per-frame heartbeat and carries out the Host
 * requests that features make of one another. The constructor migrates legacy preferences and
 * discovers the repository before the Context is made, because the Context's root and repository
 * flag come from that discovery. `tick` drains worker results, absorbs watcher signals, runs every
 * feature's tick work and then the active tab's, and drains again. Each Host request is forwarded
 * to the feature that owns the answer.
 */
#include "app/app.h"

#include <type_traits>
#include <utility>

#include "app/commit/commit_texts.h"
#include "app/tabs.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "core/utf8.h"
#include "git/repo.h"

namespace quor {

using namespace std::chrono_literals;

// Inside a repository the root becomes its working directory, if it has one. Outside, the name is
// the last part of the resolved path, or "repo" when that part is empty (as for "/") or not valid
// UTF-8.
App::Start App::discover(const std::filesystem::path& start_dir) {
  Start s;
  s.root = start_dir;
  if (auto repo = git::open_repo(start_dir)) {
    s.in_repo = true;
    if (auto wd = repo->workdir()) s.root = *wd;
    s.name = repo->workdir_name();
    s.branch = repo->branch_name();
    return s;
  }
  std::error_code ec;
  // Errors go to `ec` instead of being thrown.
  auto abs = std::filesystem::weakly_canonical(std::filesystem::absolute(s.root, ec), ec);
  std::string last = abs.filename().string();
  s.name = !last.empty() && utf8::is_valid(last) ? last : "repo";
  return s;
}

App::App(Theme theme_in, const AppOptions& options)
    : theme(theme_in),
      start_((prefs::migrate_legacy_prefs(), discover(options.start_dir))),
      ctx_(Context::Parts{options.clock, start_.root, start_.in_repo, theme_in.is_dark, options.history_cache,
                          options.delays},
           toasts, *this),
      git(ctx_, tasks.git_tx),
      graph(ctx_, tasks.graph_tx),
      files(ctx_, tasks.files_tx, tasks.copy_tx),
      search(ctx_),
      quick_open(ctx_, tasks.search_tx),
      global_search(ctx_, tasks.search_tx),
      commit(ctx_) {
  workdir_name = start_.name;
  // "ui.tab_icons" is the key's older name, from when only the tab bar had icons.
  const std::optional<std::string> icons_pref = prefs::get("ui.icons");
  // A non-empty "ui.icons" decides, and only "false" turns icons off. Otherwise the older key
  // decides, and when both are missing nullopt != "false" leaves icons on.
  icons = icons_pref && !icons_pref->empty() ? *icons_pref != "false" : prefs::get("ui.tab_icons") != "false";
  git.branch = start_.branch;
  if (prefs::take_too_large_warning()) push_toast(std::string(i18n::t(prefs::kTooLargeWarning)), Toast::Kind::Warning);

  if (options.watch) watcher = fs_watcher::spawn(root());
  std::apply([](auto&... f) { features::init_all(f...); }, features());
}

bool App::tick() {
  bool applied = drain_task_results();
  const Instant t = now();
  absorb_fs_signals(*this);
  applied |= std::apply([t](auto&... f) { return features::tick_all(t, f...); }, features());
  tab_behavior(active_tab).tick(*this, t);
  // Takes the results that arrived while the features and the tab did their work this tick.
  applied |= drain_task_results();
  return applied;
}

bool App::drain_task_results() {
  bool applied = false;
  while (auto r = tasks.result_rx.try_recv()) {
    // The variant is ours to move from: each result goes to the feature that applies it.
    std::visit(
        [this](auto& result) {
          // The result is offered to every feature, and the one whose `apply` takes this type
          // installs it.
          std::apply([&](auto&... f) { features::deliver(std::move(result), f...); }, features());
        },
        *r);
    applied = true;
  }
  return applied;
}

void App::set_active_tab(Tab tab) {
  // Re-selecting the shown tab keeps its find and does not rerun its on-enter work.
  if (tab == active_tab) return;
  active_tab = tab;
  // Every route to another tab (key, click, quick open, a search hit) ends the in-view find.
  search.clear();
  tab_behavior(tab).on_enter(*this);
}

void App::status_installed() {
  files.on_status(git.staged_files, git.unstaged_files);
  CommitFacts facts{git.staged_files.size(), 0, git.branch, git.status.ahead_behind};
  // Only conflicted unstaged entries count as unmerged; the 0 above is where that count starts.
  for (const git::FileEntry& e : git.unstaged_files)
    if (e.status == git::FileStatus::Conflicted) ++facts.unmerged;
  commit.on_status(std::move(facts));
}

void App::refresh_status() {
  if (has_repo()) git.refresh_status();
}

void App::history_changed() { graph.mark_stale(); }

std::optional<std::string> App::index_change_refusal() const {
  if (!commit.index_busy()) return std::nullopt;
  return std::string(i18n::t(commit_text::kIndexBusy));
}

void App::git_state_changed() {
  if (!has_repo()) return;
  // Without the watcher nothing would tell of working files a hook changed.
  if (watcher.healthy()) git.refresh_git_state();
  else git.refresh_status();
}

void App::show_file(FileTarget target) {
  set_active_tab(Tab::Files);
  files.show_file(std::move(target));
}

void App::preview_file(FileTarget target) { files.preview_file(std::move(target)); }

const SearchPreviewTarget* App::preview_hit() const {
  return files.search_preview_target ? &*files.search_preview_target : nullptr;
}

void App::forget_preview_hit() { files.search_preview_target.reset(); }

FindView App::focused_find_view() const {
  const TabBehavior& b = tab_behavior(active_tab);
  return focus_main ? b.find_main : b.find_sidebar;
}

std::unique_ptr<FindTarget> App::find_target(FindView view) {
  // The first tab whose `find_target` gives a non-null target answers, in `tab_behaviors()` order.
  for (const TabBehavior& b : tab_behaviors())
    if (b.find_target)
      if (auto target = b.find_target(*this, view)) return target;
  return nullptr;
}

void App::reload_preview_if_stale(const std::filesystem::path& path) {
  const RequestSlot& slot = files.preview_slot;
  // Reloads only an idle, stale preview, and waits for `preview_retry_at` after a failed read.
  if (!slot.idle_and_stale() || (slot.error && now() < files.preview_retry_at)) return;
  files.load_preview_for_path(path);
}

std::optional<std::string> App::activity_message() const { return tab_behavior(active_tab).activity(*this); }

}  // namespace quor
