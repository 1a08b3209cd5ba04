#include "app/git/git_tasks.h"

#include <algorithm>
#include <memory>

#include "core/display_text.h"
#include "git/repo.h"
#include "git/status_cache.h"
#include "highlight/highlight.h"
#include "tui/width.h"

namespace quor::tasks {

namespace {

// What one status computation keeps for the next (the parsed index, hashes and line counts
// per file version). Only the git worker's thread computes statuses, so one per thread is one
// for the program; it is kept for the last repository asked about.
git::StatusCache& status_cache_for(const std::string& root) {
  thread_local std::string cached_root;
  thread_local git::StatusCache cache;
  if (cached_root != root) {
    cache = git::StatusCache();
    cached_root = root;
  }
  return cache;
}

}  // namespace

}  // namespace quor::tasks

namespace quor::task {
void describe_failure(const ChangeIndex& t, result::IndexChanged& r) { r.op = t.op; }
}  // namespace quor::task

namespace quor::tasks {

result::StatusLoaded run(const task::LoadStatus& t) {
  auto repo = git::open_repo(t.root);
  if (!repo) return failure_for(t, repo.error().message);
  auto snapshot = git::read_status_snapshot(*repo, status_cache_for(t.root));
  if (!snapshot) return failure_for(t, snapshot.error().message);
  return result::StatusLoaded{t.generation, std::nullopt, std::move(*snapshot)};
}

result::DiffLoaded run(const task::LoadDiff& t) {
  auto repo = git::open_repo(t.root);
  if (!repo) return failure_for(t, repo.error().message);
  auto diff = repo->read_diff(t.path, t.staged, t.context_lines);
  if (!diff) return failure_for(t, diff.error().message);
  if (!*diff) return result::DiffLoaded{t.generation, std::nullopt, std::nullopt};
  return result::DiffLoaded{t.generation, std::nullopt, prepare_diff(std::move(**diff), t.dark)};
}

result::IndexChanged run(const task::ChangeIndex& t) {
  auto repo = git::open_repo(t.root);
  if (!repo) return failure_for(t, repo.error().message);
  Result<void> r;
  switch (t.op) {
    case IndexOp::Stage: r = repo->stage_paths(t.paths); break;
    case IndexOp::Unstage: r = repo->unstage_paths(t.paths); break;
    case IndexOp::DiscardUnstaged: r = repo->discard_paths(t.paths, false); break;
    case IndexOp::DiscardStaged: r = repo->discard_paths(t.paths, true); break;
  }
  if (!r) return failure_for(t, r.error().message);
  return result::IndexChanged{t.generation, std::nullopt, t.op};
}

HighlightedDiff prepare_diff(git::DiffContent diff, bool dark) {
  // Tabs become spaces to the next stop and other controls their visible pictures, here, once:
  // what is coloured, measured, searched and drawn is the same text.
  for (auto& h : diff.hunks) {
    h.header = display_text::clean_line(h.header);
    for (auto& l : h.lines) l.content = display_text::clean_line(l.content);
  }
  auto highlights = highlight_diff(diff.path, diff.hunks, dark);
  auto widths = measure_diff_lines(diff.hunks);
  DiffLayout layout = layout_diff(diff);
  return HighlightedDiff{std::move(diff), std::move(highlights), std::move(widths), std::move(layout)};
}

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

}  // namespace quor::tasks
