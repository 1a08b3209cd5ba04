// The graph worker's tasks. Each opens the repository afresh, so every task sees its current
// references and objects; only the object database (its open pack files) is kept between
// the tasks of one thread, while the packs are unchanged (git::OdbKeeper).
//
// Texts from the repository (author names, summaries, messages, reference names) are cleaned
// here, once: tabs, line breaks and other controls become visible pictures, so no row of the
// list or the detail can be broken by them, and what in-view find searches is what is drawn.
// Commit ids and file paths stay as they are: they name things in later requests.
#include "app/graph/graph_tasks.h"

#include <utility>
#include <variant>

#include "app/base/highlighted_diff.h"
#include "core/display_text.h"
#include "git/repo.h"

namespace quor::tasks {

namespace {

void clean(std::string& text) { text = display_text::substitute_controls(text); }

void clean(git::CommitInfo& c) {
  clean(c.author);
  clean(c.email);
  clean(c.summary);
}

void clean(RefMap& refs) {
  for (auto& [id, labels] : refs)
    for (auto& label : labels)
      std::visit(
          [](auto& l) {
            if constexpr (requires { l.name; }) clean(l.name);
          },
          label);
}

// Message lines keep their line feeds (the panel splits at them); a CR before a line feed
// is the line ending, not text.
std::string clean_message(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  std::size_t start = 0;
  while (start <= message.size()) {
    std::size_t end = message.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = message.size();
    std::string_view line = message.substr(start, end - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out += display_text::clean_line(line);
    if (last) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

// Whole-file diffs are coloured within the limits the preview colours a file by; beyond them
// the diff is shown plain rather than holding the worker (and every request queued behind
// it) for seconds.
constexpr std::size_t kMaxColouredLines = 5'000;
constexpr std::size_t kMaxColouredBytes = 524'288;

bool within_colour_limits(const git::DiffContent& diff) {
  std::size_t lines = 0, bytes = 0;
  for (const auto& h : diff.hunks) {
    lines += h.lines.size();
    for (const auto& l : h.lines) bytes += l.content.size() + 1;
    if (lines > kMaxColouredLines || bytes > kMaxColouredBytes) return false;
  }
  return true;
}

HighlightedDiff prepare(git::DiffContent diff, bool dark) {
  if (within_colour_limits(diff)) return prepare_diff(std::move(diff), dark);
  // The same preparation without the colours.
  for (auto& h : diff.hunks) {
    h.header = display_text::clean_line(h.header);
    for (auto& l : h.lines) l.content = display_text::clean_line(l.content);
  }
  auto widths = measure_diff_lines(diff.hunks);
  DiffLayout layout = layout_diff(diff);
  return HighlightedDiff{std::move(diff), std::nullopt, std::move(widths), std::move(layout)};
}

// A request the UI has superseded since it was sent: its answer would be dropped.
template <class Task>
bool superseded(const Task& t) {
  return t.latest && t.latest->load(std::memory_order_relaxed) != t.generation;
}
constexpr const char* kSuperseded = "superseded";

Result<git::GitRepo> open_repo(const std::filesystem::path& root) {
  thread_local git::OdbKeeper keeper;
  return git::open_repo(root, keeper);
}

template <class Reply>
Reply file_diff_reply(Generation generation, const std::string& path, Result<std::optional<git::DiffContent>> diff,
                      bool dark) {
  Reply reply{};
  reply.generation = generation;
  if (!diff) {
    reply.error = diff.error().message;
    return reply;
  }
  if (*diff) reply.diff = CommitFileDiff{path, prepare(std::move(**diff), dark)};
  return reply;
}

}  // namespace

result::GraphLoaded run(const task::LoadGraph& t) {
  auto repo = open_repo(t.root);
  if (!repo) return failure_for(t, repo.error().message);
  result::GraphLoaded out;
  out.generation = t.generation;
  out.head_oid = repo->head_oid();
  RefMap refs = repo->list_refs();
  out.ref_fingerprint = repo->history_fingerprint(refs);
  if (t.known && t.known->head_oid == out.head_oid && t.known->ref_fingerprint == out.ref_fingerprint) {
    out.unchanged = true;
    return out;
  }
  auto commits = repo->list_commits(t.limit);
  if (!commits) return failure_for(t, commits.error().message);
  out.rows = git::build_graph(std::move(*commits));
  for (auto& row : out.rows) clean(row.commit);
  clean(refs);
  out.refs = std::move(refs);
  return out;
}

result::CommitDetailLoaded run(const task::LoadCommitDetail& t) {
  if (superseded(t)) return failure_for(t, kSuperseded);
  auto repo = open_repo(t.root);
  if (!repo) return failure_for(t, repo.error().message);
  auto detail = repo->get_commit(t.commit_id);
  if (!detail) return failure_for(t, detail.error().message);
  if (*detail) {
    clean((*detail)->info);
    (*detail)->message = clean_message((*detail)->message);
  }
  return result::CommitDetailLoaded{t.generation, std::nullopt, std::move(*detail)};
}

result::RangeFilesLoaded run(const task::LoadRangeFiles& t) {
  if (superseded(t)) return failure_for(t, kSuperseded);
  auto repo = open_repo(t.root);
  if (!repo) return failure_for(t, repo.error().message);
  auto files = repo->get_range_files(t.oldest_id, t.newest_id);
  if (!files) return failure_for(t, files.error().message);
  return result::RangeFilesLoaded{t.generation, std::nullopt, std::move(*files)};
}

result::CommitFileDiffLoaded run(const task::LoadCommitFileDiff& t) {
  if (superseded(t)) return failure_for(t, kSuperseded);
  auto repo = open_repo(t.root);
  if (!repo) return failure_for(t, repo.error().message);
  return file_diff_reply<result::CommitFileDiffLoaded>(
      t.generation, t.path, repo->read_commit_file_diff(t.commit_id, t.path, t.context_lines), t.dark);
}

result::RangeFileDiffLoaded run(const task::LoadRangeFileDiff& t) {
  if (superseded(t)) return failure_for(t, kSuperseded);
  auto repo = open_repo(t.root);
  if (!repo) return failure_for(t, repo.error().message);
  return file_diff_reply<result::RangeFileDiffLoaded>(
      t.generation, t.path, repo->read_range_file_diff(t.oldest_id, t.newest_id, t.path, t.context_lines), t.dark);
}

}  // namespace quor::tasks
