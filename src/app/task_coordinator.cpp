#include "app/task_coordinator.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "core/overload.h"
#include "core/thread_name.h"
#include "git/repo.h"
#include "tui/width.h"

namespace quor {

namespace {

// The reply a task gets when its computation could not produce one.
WorkerResult failure_for(const GitTask& t, std::string msg) {
  return std::visit(Overload{
                        [&](const task::LoadStatus& x) -> WorkerResult { return result::StatusLoaded{x.generation, std::move(msg), {}}; },
                        [&](const task::LoadDiff& x) -> WorkerResult { return result::DiffLoaded{x.generation, std::move(msg), {}}; },
                    },
                    t);
}
WorkerResult failure_for(const GraphTask& t, std::string msg) {
  return std::visit(Overload{
                        [&](const task::LoadGraph& x) -> WorkerResult {
                          return result::GraphLoaded{x.generation, std::move(msg), {}, {}, {}, 0};
                        },
                        [&](const task::LoadCommitDetail& x) -> WorkerResult {
                          return result::CommitDetailLoaded{x.generation, std::move(msg), {}};
                        },
                        [&](const task::LoadCommitFileDiff& x) -> WorkerResult {
                          return result::CommitFileDiffLoaded{x.generation, std::move(msg), {}};
                        },
                        [&](const task::LoadRangeFiles& x) -> WorkerResult {
                          return result::RangeFilesLoaded{x.generation, std::move(msg), {}};
                        },
                        [&](const task::LoadRangeFileDiff& x) -> WorkerResult {
                          return result::RangeFileDiffLoaded{x.generation, std::move(msg), {}};
                        },
                    },
                    t);
}
WorkerResult failure_for(const FilesTask& t, std::string msg) {
  return std::visit(Overload{
                        [&](const task::BuildTree& x) -> WorkerResult { return result::TreeLoaded{x.generation, std::move(msg), {}, 0}; },
                        [&](const task::LoadPreview& x) -> WorkerResult {
                          return result::PreviewLoaded{x.generation, std::move(msg), x.path, {}};
                        },
                        [&](const task::CopySources& x) -> WorkerResult { return result::CopyDone{x.generation, std::move(msg), 0}; },
                        [&](const task::CreateFile& x) -> WorkerResult {
                          return result::FsMutationDone{x.generation, fs_mutation::CreateFile{x.path.filename().string()}, std::move(msg)};
                        },
                        [&](const task::CreateFolder& x) -> WorkerResult {
                          return result::FsMutationDone{x.generation, fs_mutation::CreateFolder{x.path.filename().string()}, std::move(msg)};
                        },
                        [&](const task::Rename& x) -> WorkerResult {
                          return result::FsMutationDone{
                              x.generation, fs_mutation::Rename{x.from.filename().string(), x.to.filename().string()}, std::move(msg)};
                        },
                        [&](const task::Trash& x) -> WorkerResult {
                          std::string name = x.paths.empty() ? std::string() : x.paths.front().filename().string();
                          return result::FsMutationDone{x.generation, fs_mutation::Trash{name}, std::move(msg)};
                        },
                        [&](const task::HardDelete& x) -> WorkerResult {
                          std::string name = x.paths.empty() ? std::string() : x.paths.front().filename().string();
                          return result::FsMutationDone{x.generation, fs_mutation::HardDelete{name}, std::move(msg)};
                        },
                    },
                    t);
}

// Runs one task; nothing escapes: an exception becomes the task's error reply.
template <class Task, class Run>
WorkerResult run_guarded(const Task& task, Run&& run) {
  try {
    return run(task);
  } catch (const std::exception& e) {
    return failure_for(task, std::string("internal error: ") + e.what());
  } catch (...) {
    return failure_for(task, "internal error");
  }
}

template <class Task, class Body>
void start_worker(const char* name, Receiver<Task> rx, Sender<WorkerResult> out, Body body) {
  try {
    std::thread([name, rx = std::move(rx), out = std::move(out), body]() mutable {
      set_current_thread_name(name);
      while (auto task = rx.recv()) body(*task, out);
    }).detach();
  } catch (const std::system_error&) {
    // Not started: its queue lost its receiver with the thread object, so sends to it fail
    // and the requests meant for it stay in flight. The rest of the program carries on.
  }
}

}  // namespace

TaskCoordinator::TaskCoordinator() {
  auto [ftx, frx] = make_channel<FilesTask>();
  auto [gtx, grx] = make_channel<GitTask>();
  auto [rtx, rrx] = make_channel<GraphTask>();
  auto [stx, srx] = make_channel<GlobalSearchTask>();
  auto [otx, orx] = make_channel<WorkerResult>();
  files_tx = std::move(ftx);
  git_tx = std::move(gtx);
  graph_tx = std::move(rtx);
  search_tx = std::move(stx);
  result_rx = std::move(orx);

  start_worker("quor-files-worker", std::move(frx), otx, [](const FilesTask& t, const Sender<WorkerResult>& out) {
    out.send(run_guarded(t, tasks::run_files_task));
  });
  start_worker("quor-git-worker", std::move(grx), otx, [](const GitTask& t, const Sender<WorkerResult>& out) {
    out.send(run_guarded(t, tasks::run_git_task));
  });
  start_worker("quor-graph-worker", std::move(rrx), otx, [](const GraphTask& t, const Sender<WorkerResult>& out) {
    out.send(run_guarded(t, tasks::run_graph_task));
  });
  start_worker("quor-global-search-worker", std::move(srx), otx,
               [](const GlobalSearchTask& t, const Sender<WorkerResult>& out) {
                 bool completed = false;
                 try {
                   completed = tasks::run_global_search(t, out);
                 } catch (...) {
                   completed = false;
                 }
                 out.send(result::SearchDone{t.generation, completed});
               });
}

void TaskCoordinator::search_all(Generation generation, CancelToken token, std::string root, std::string query) {
  search_tx.send(GlobalSearchTask{std::move(root), std::move(query), std::move(token), generation});
}
void TaskCoordinator::create_file(Generation generation, std::filesystem::path path) {
  files_tx.send(task::CreateFile{std::move(path), generation});
}
void TaskCoordinator::create_folder(Generation generation, std::filesystem::path path) {
  files_tx.send(task::CreateFolder{std::move(path), generation});
}
void TaskCoordinator::rename_path(Generation generation, std::filesystem::path from, std::filesystem::path to) {
  files_tx.send(task::Rename{std::move(from), std::move(to), generation});
}

namespace tasks {

WorkerResult run_git_task(const GitTask& task) {
  return std::visit(
      Overload{
          [](const task::LoadStatus& t) -> WorkerResult {
            auto repo = git::open_repo(t.root);
            if (!repo) return result::StatusLoaded{t.generation, repo.error().message, {}};
            return result::StatusLoaded{t.generation, std::nullopt, git::compute_status_snapshot(*repo)};
          },
          [](const task::LoadDiff& t) -> WorkerResult {
            auto repo = git::open_repo(t.root);
            if (!repo) return result::DiffLoaded{t.generation, repo.error().message, {}};
            auto diff = repo->get_diff(t.path, t.staged, t.context_lines);
            if (!diff) return result::DiffLoaded{t.generation, std::nullopt, std::nullopt};
            auto highlights = highlight_diff(t.path, diff->hunks, t.dark);
            auto widths = measure_diff_lines(diff->hunks);
            return result::DiffLoaded{t.generation, std::nullopt,
                                      HighlightedDiff{std::move(*diff), std::move(highlights), std::move(widths)}};
          },
      },
      task);
}

WorkerResult run_graph_task(const GraphTask& task) { return failure_for(task, "not available"); }

WorkerResult run_files_task(const FilesTask& task) { return failure_for(task, "not available"); }

bool run_global_search(const GlobalSearchTask&, const Sender<WorkerResult>&) { return false; }

std::optional<DiffHighlights> highlight_diff(std::string_view path, const std::vector<git::DiffHunk>& hunks,
                                             bool dark) {
  std::vector<std::string> lines;
  std::size_t total = 0;
  for (const auto& h : hunks) total += h.lines.size();
  lines.reserve(total);
  for (const auto& h : hunks)
    for (const auto& l : h.lines) lines.push_back(l.content);
  auto tokens = highlight::highlight_file(path, lines, dark);
  if (!tokens || tokens->size() != total) return std::nullopt;
  DiffHighlights out;
  out.reserve(hunks.size());
  std::size_t next = 0;
  for (const auto& h : hunks) {
    std::vector<SharedTokens> per_line;
    per_line.reserve(h.lines.size());
    for (std::size_t i = 0; i < h.lines.size(); ++i)
      per_line.push_back(std::make_shared<const highlight::TokenLine>(std::move((*tokens)[next++])));
    out.push_back(std::move(per_line));
  }
  return out;
}

std::vector<std::vector<std::uint32_t>> measure_diff_lines(const std::vector<git::DiffHunk>& hunks) {
  std::vector<std::vector<std::uint32_t>> out;
  out.reserve(hunks.size());
  for (const auto& h : hunks) {
    std::vector<std::uint32_t> per_line;
    per_line.reserve(h.lines.size());
    for (const auto& l : h.lines)
      per_line.push_back(static_cast<std::uint32_t>(std::min<std::size_t>(tui::str_width(l.content), UINT32_MAX)));
    out.push_back(std::move(per_line));
  }
  return out;
}

}  // namespace tasks

}  // namespace quor
