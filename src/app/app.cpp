#include "app/app.h"

#include <utility>

#include "app/tabs.h"
#include "core/prefs.h"
#include "core/utf8.h"

namespace quor {

using namespace std::chrono_literals;

App::App(Theme theme_in, AppOptions options) : theme(theme_in), clock_(std::move(options.clock)) {
  prefs::migrate_legacy_prefs();
  if (prefs::take_too_large_warning()) push_toast(std::string(i18n::t(prefs::kTooLargeWarning)), Toast::Kind::Warning);

  root_ = options.start_dir;
  if (auto r = git::open_repo(options.start_dir)) {
    repo.emplace(std::move(*r));
    if (auto wd = repo->workdir()) root_ = *wd;
  }
  if (repo) {
    workdir_name = repo->workdir_name();
    branch_name = repo->branch_name();
  } else {
    std::error_code ec;
    auto abs = std::filesystem::weakly_canonical(std::filesystem::absolute(root_, ec), ec);
    std::string last = abs.filename().string();
    workdir_name = !last.empty() && utf8::is_valid(last) ? last : "repo";
  }

  git.diff.side_by_side = prefs::get("diff.layout") == "side_by_side";
  git.diff.full_file = prefs::get("diff.mode") == "full_file";
  git.status.tree_mode = prefs::get_bool("status.tree_mode");

  Instant t = now();
  git.status_due = t + 800ms;
  graph.graph_due = t + 1200ms;

  if (options.watch) watcher = fs_watcher::spawn(root_);
  files_tab::init(*this);
  graph_tab::init(*this);
  search_tab::init(*this);

  if (repo) refresh_status();
}

bool App::tick() {
  bool applied = drain_task_results();
  const Instant t = now();
  absorb_fs_signals(*this);
  git_tab::poll_push(*this);
  search_tab::every_tick(*this, t);
  files_tab::every_tick(*this, t);
  graph_tab::every_tick(*this, t);
  tab_behavior(active_tab).tick(*this, t);
  applied |= drain_task_results();
  return applied;
}

bool App::drain_task_results() {
  bool applied = false;
  while (auto r = tasks.result_rx.try_recv()) {
    std::visit([this](auto&& result) { apply(*this, std::move(result)); }, std::move(*r));
    applied = true;
  }
  return applied;
}

void App::set_active_tab(Tab tab) {
  if (tab == active_tab) return;
  active_tab = tab;
  // Every route to another tab (key, click, quick open, a search hit) ends the in-view find.
  search.clear();
  tab_behavior(tab).on_enter(*this);
}

const Toast* App::current_toast() const {
  if (toasts.empty() || toasts_acknowledged >= toasts.size()) return nullptr;
  const Toast& t = toasts.back();
  if (t.kind != Toast::Kind::Error && now() - t.at >= kToastLifetime) return nullptr;
  return &t;
}

std::optional<std::string> App::activity_message() const { return tab_behavior(active_tab).activity(*this); }

}  // namespace quor
