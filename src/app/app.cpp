#include "app/app.h"

#include <algorithm>
#include <utility>

#include "core/overload.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "core/utf8.h"

namespace quor {

namespace {

using namespace std::chrono_literals;

// How long a request that failed waits before the tick asks again.
constexpr auto kErrorRetry = 2s;

// The settling rule shared by every result: true when the payload is to be installed.
template <class R>
bool settle(RequestSlot& slot, const R& r) {
  if (!slot.accepts(r.generation)) return false;
  if (r.error) {
    slot.settle_error(*r.error);
    return false;
  }
  slot.settle_ok();
  return true;
}

bool contains_path(const std::vector<git::FileEntry>& list, const std::string& path) {
  return std::any_of(list.begin(), list.end(), [&](const git::FileEntry& e) { return e.path == path; });
}

std::optional<std::string> describe_slot(const RequestSlot& s, std::string_view label) {
  if (s.in_flight) return std::string(label) + " refreshing…";
  if (s.error) return std::string(label) + " error: " + *s.error;
  if (s.stale) return std::string(label) + " stale";
  return std::nullopt;
}

}  // namespace

App::App(Theme theme_in, AppOptions options) : theme(theme_in), clock_(std::move(options.clock)) {
  prefs::migrate_legacy_prefs();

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

  diff_side_by_side = prefs::get("diff.layout") == "side_by_side";
  diff_full_file = prefs::get("diff.mode") == "full_file";
  git_status.tree_mode = prefs::get_bool("status.tree_mode");

  Instant t = now();
  status_due = t + 800ms;
  graph_due = t + 1200ms;

  if (repo) refresh_status();
}

void App::tick() {
  drain_task_results();
  poll_push();
  tick_active_tab(now());
  drain_task_results();
}

void App::poll_push() {
  if (!push_rx) return;
  TryRecv status;
  auto msg = push_rx->try_recv(status);
  if (status == TryRecv::Empty) return;
  pushing = false;
  push_rx.reset();
  if (msg) {
    if (!msg->error) {
      git_status.push_error.reset();
      push_toast(std::string(i18n::t(msg->force ? i18n::Msg::force_push_ok : i18n::Msg::push_ok)), Toast::Kind::Info);
    } else {
      git_status.push_error = *msg->error;
      push_toast(i18n::push_failed_toast(*msg->error), Toast::Kind::Error);
    }
    status_slot.stale = true;
    graph_slot.stale = true;
  } else {
    push_toast(std::string(i18n::t(i18n::Msg::push_worker_crashed)), Toast::Kind::Error);
  }
}

void App::tick_active_tab(Instant t) {
  switch (active_tab) {
    case Tab::Git:
      if (repo) {
        // After an error the slot is stale, but it is asked again only once the retry time
        // has come: the error stays readable in the status line, and a repository that has
        // gone is not reopened sixty times a second.
        bool retry = status_slot.stale && (!status_slot.error || t >= status_retry_at);
        if ((t >= status_due || retry) && !status_slot.in_flight) {
          refresh_status();
          status_due = t + 2s;
        }
      } else if (status_slot.idle_and_stale()) {
        status_due = t + 2s;
        // Nothing can be loaded without a repository; "git stale" would stay forever.
        status_slot.stale = false;
      }
      if (diff_slot.idle_and_stale() && (!diff_slot.error || t >= diff_retry_at)) load_diff();
      break;
    case Tab::Files:
    case Tab::Graph:
    case Tab::Search:
      break;
  }
}

void App::set_active_tab(Tab tab) {
  if (tab == active_tab) return;
  active_tab = tab;
  switch (tab) {
    case Tab::Git: status_slot.stale = true; break;
    case Tab::Graph: graph_slot.stale = true; break;
    case Tab::Files:
    case Tab::Search: break;
  }
}

std::optional<std::string> App::activity_message() const {
  auto first = [](std::initializer_list<std::optional<std::string>> list) -> std::optional<std::string> {
    for (const auto& d : list)
      if (d) return d;
    return std::nullopt;
  };
  switch (active_tab) {
    case Tab::Git: return first({describe_slot(status_slot, "git"), describe_slot(diff_slot, "diff")});
    case Tab::Files:
      return first({describe_slot(copy_slot, "copy"), describe_slot(file_tree_slot, "files"),
                    describe_slot(preview_slot, "preview")});
    case Tab::Graph:
      return first({describe_slot(graph_slot, "graph"), describe_slot(commit_detail_slot, "commit"),
                    describe_slot(commit_file_diff_slot, "commit diff")});
    case Tab::Search:
      if (search_slot.in_flight) return std::string("search scanning…");
      return describe_slot(preview_slot, "preview");
  }
  return std::nullopt;
}

void App::install_status(git::StatusSnapshot snapshot) {
  staged_files = std::move(snapshot.staged);
  unstaged_files = std::move(snapshot.unstaged);
  git_status.ahead_behind = snapshot.ahead_behind;
  branch_name = std::move(snapshot.branch);

  if (!selected_file) return;
  bool was_staged = selected_is_staged;
  bool in_staged = contains_path(staged_files, *selected_file);
  bool in_unstaged = contains_path(unstaged_files, *selected_file);
  if (in_staged || in_unstaged) {
    selected_is_staged = in_staged;
    if (selected_is_staged != was_staged) load_diff();
  } else {
    selected_file.reset();
    highlighted_diff.reset();
    load_diff();
  }
}

void App::drain_task_results() {
  while (auto r = tasks.result_rx.try_recv()) {
    std::visit(
        Overload{
            [&](result::StatusLoaded& x) {
              if (settle(status_slot, x)) install_status(std::move(x.snapshot));
              else if (status_slot.accepts(x.generation)) status_retry_at = now() + kErrorRetry;
            },
            [&](result::DiffLoaded& x) {
              if (settle(diff_slot, x)) highlighted_diff = std::move(x.diff);
              else if (diff_slot.accepts(x.generation)) diff_retry_at = now() + kErrorRetry;
            },
            [&](result::TreeLoaded& x) { settle(file_tree_slot, x); },
            [&](result::PreviewLoaded& x) { settle(preview_slot, x); },
            [&](result::GraphLoaded& x) { settle(graph_slot, x); },
            [&](result::CommitDetailLoaded& x) { settle(commit_detail_slot, x); },
            [&](result::RangeFilesLoaded& x) { settle(commit_detail_slot, x); },
            [&](result::CommitFileDiffLoaded& x) { settle(commit_file_diff_slot, x); },
            [&](result::RangeFileDiffLoaded& x) { settle(commit_file_diff_slot, x); },
            [&](result::SearchChunk&) {},
            [&](result::SearchDone& x) {
              if (search_slot.accepts(x.generation)) search_slot.settle_ok();
            },
            [&](result::CopyDone& x) {
              if (!copy_slot.accepts(x.generation)) return;
              copy_slot.settle_ok();
              if (x.error) push_toast(i18n::copy_failed_toast(*x.error), Toast::Kind::Error);
              else push_toast(i18n::copied_toast(x.copied), Toast::Kind::Info);
            },
            [&](result::FsMutationDone& x) {
              if (!mutation_slot.accepts(x.generation)) return;
              mutation_slot.settle_ok();
              if (x.error) push_toast(i18n::fs_mutation_error_toast(x.kind, *x.error), Toast::Kind::Error);
              else push_toast(i18n::fs_mutation_success_toast(x.kind), Toast::Kind::Info);
            },
        },
        *r);
  }
}

}  // namespace quor
