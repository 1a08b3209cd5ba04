// The graph worker's tasks. Each opens the repository afresh, so every task sees its current
// references and objects; only the object database (its open pack files) is kept between
// the tasks of one thread, while the packs are unchanged (git::OdbKeeper).
//
// Texts from the repository (author names, summaries, messages, reference names) are cleaned
// here, once: tabs, line breaks and other controls become visible pictures, so no row of the
// list or the detail can be broken by them, and what in-view find searches is what is drawn.
// Commit ids and file paths stay as they are: they name things in later requests.
#include "app/graph/graph_tasks.h"

#include <algorithm>
#include <iterator>
#include <mutex>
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

std::mutex quick_first_mutex;
std::function<std::vector<CommitInfo>(std::vector<CommitInfo>)>& quick_first_seam() {
  static std::function<std::vector<CommitInfo>(std::vector<CommitInfo>)> seam;
  return seam;
}

// The first screen: the exact order when it is cheap, otherwise the commits by date, which
// the caller marks provisional.
Result<std::vector<CommitInfo>> first_page(const git::GitRepo& repo, const task::LoadGraph& t, const git::RefTips& tips,
                                           bool& provisional) {
  provisional = false;
  std::function<std::vector<CommitInfo>(std::vector<CommitInfo>)> seam;
  {
    std::lock_guard lock(quick_first_mutex);
    seam = quick_first_seam();
  }
  if (seam && t.quick_first) {
    auto exact = repo.list_commits(0, t.limit, t.history);
    if (!exact) return exact;
    provisional = true;
    return seam(std::move(*exact));
  }
  if (!seam && t.quick_first && !repo.history_order_ready(t.history, tips)) {
    auto quick = repo.list_commits_quick(t.limit, tips);
    // The whole history fits the first screen: its exact order costs no more than that.
    if (quick && quick->size() < t.limit) return repo.list_commits(0, t.limit, t.history);
    provisional = true;
    return quick;
  }
  return repo.list_commits(0, t.limit, t.history);
}

// The rows beyond the limit are read up to the commit `keep`, at most this many more.
constexpr std::size_t kKeepReach = 200'000;

// Extends `commits` (the first `limit` of the history) page by page until it holds `keep`, the
// history ends or kKeepReach more commits were read; `limit` grows with it.
Result<bool> reach(const git::GitRepo& repo, const task::LoadGraph& t, const std::string& keep,
                   std::vector<CommitInfo>& commits, std::size_t& limit) {
  auto holds = [&](auto from) {
    return std::any_of(from, commits.end(), [&](const CommitInfo& c) { return c.id == keep; });
  };
  if (holds(commits.begin())) return true;
  std::size_t step = std::max<std::size_t>(t.limit, 500);
  while (commits.size() == limit && limit < t.limit + kKeepReach) {
    auto more = repo.list_commits(commits.size(), step, t.history);
    if (!more) return more.error();
    const std::size_t before = commits.size();
    limit += step;
    commits.insert(commits.end(), std::make_move_iterator(more->begin()), std::make_move_iterator(more->end()));
    if (holds(commits.begin() + static_cast<std::ptrdiff_t>(before))) return true;
    step *= 2;
  }
  return false;
}

// Lays out commits after `lanes` into cleaned rows.
std::vector<GraphRow> lay_out(git::LaneLayout& lanes, std::vector<CommitInfo> commits) {
  std::vector<GraphRow> rows = lanes.add(std::move(commits));
  for (auto& row : rows) clean(row.commit);
  return rows;
}

}  // namespace

namespace testing {
void set_quick_first(std::function<std::vector<CommitInfo>(std::vector<CommitInfo> exact)> quick) {
  std::lock_guard lock(quick_first_mutex);
  quick_first_seam() = std::move(quick);
}
}  // namespace testing

result::GraphLoaded run(const task::LoadGraph& t) {
  auto repo = open_repo(t.root);
  if (!repo) return failure_for(t, repo.error().message);
  result::GraphLoaded out;
  out.generation = t.generation;
  out.head_oid = repo->head_oid();
  // Read once: the labels, whether the order is at hand and the first screen all need them.
  const git::RefTips tips = repo->read_ref_tips();
  RefMap refs = repo->list_refs(tips);
  out.ref_fingerprint = repo->history_fingerprint(refs);
  if (t.known && t.known->head_oid == out.head_oid && t.known->ref_fingerprint == out.ref_fingerprint) {
    out.unchanged = true;
    return out;
  }
  auto commits = first_page(*repo, t, tips, out.provisional);
  if (!commits) return failure_for(t, commits.error().message);
  std::size_t limit = t.limit;
  if (t.keep && !out.provisional) {
    auto reached = reach(*repo, t, *t.keep, *commits, limit);
    if (!reached) return failure_for(t, reached.error().message);
  }
  out.complete = commits->size() < limit;
  out.rows = lay_out(out.lanes, std::move(*commits));
  clean(refs);
  out.refs = std::move(refs);
  return out;
}

result::GraphPageLoaded run(const task::LoadGraphPage& t) {
  auto repo = open_repo(t.root);
  if (!repo) return failure_for(t, repo.error().message);
  result::GraphPageLoaded out;
  out.generation = t.generation;
  out.skip = t.skip;
  out.after_id = t.after_id;
  if (t.skip == 0) {
    out.moved = true;
    return out;
  }
  // One commit more, from the last loaded one: the page continues the list only if the
  // history still has that commit there.
  auto commits = repo->list_commits(t.skip - 1, t.limit + 1, t.history);
  if (!commits) return failure_for(t, commits.error().message);
  if (commits->empty() || commits->front().id != t.after_id) {
    out.moved = true;
    return out;
  }
  commits->erase(commits->begin());
  out.complete = commits->size() < t.limit;
  out.lanes = t.lanes;
  out.rows = lay_out(out.lanes, std::move(*commits));
  return out;
}

result::HistorySearchDone run(const task::SearchHistory& t, const std::function<void(result::HistoryHits&&)>& send) {
  if (superseded(t)) return failure_for(t, kSuperseded);
  auto repo = open_repo(t.root);
  if (!repo) return failure_for(t, repo.error().message);
  auto searched =
      repo->search_history(git::HistoryQuery{t.text, t.scope}, t.history, [&](std::vector<git::HistoryHit>&& hits) {
        if (superseded(t)) return false;
        for (auto& hit : hits) clean(hit.commit);
        send(result::HistoryHits{t.generation, std::move(hits)});
        return !superseded(t);
      });
  if (!searched) return failure_for(t, searched.error().message);
  return result::HistorySearchDone{t.generation, std::nullopt, *searched};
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
