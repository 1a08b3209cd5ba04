/*
 * Runs on the search worker and does two jobs: a content search over the root and a listing of the
 * root's files for quick open. The content search passes search::search_tree a callback that turns
 * each batch into MatchHits through make_hit and sends the chunk to `emit` straight away. Hits
 * therefore reach the UI while the search goes on, and the final SearchDone carries only the
 * generation and the truncation flag. The index build lists the files and prepares each path for
 * the fuzzy matcher once, here, so the UI thread only scores.
 */
#include "app/search/search_tasks.h"

#include <utility>

#include "core/display_text.h"
#include "core/utf8.h"
#include "search/searcher.h"
#include "walk/walker.h"

namespace quor::tasks {

namespace {

constexpr std::size_t kMaxHits = 1000;
constexpr std::size_t kBatch = 50;

}  // namespace

MatchHit make_hit(std::string_view rel_path, std::uint64_t line_number, std::string_view text, std::size_t match_start,
                  std::size_t match_end) {
  MatchHit h;
  h.path = std::filesystem::path(std::string(rel_path));
  h.display_path = utf8::replace_invalid(rel_path);
  h.text = display_text::clean_line(text);
  h.line = line_number > 0 ? line_number - 1 : 0;
  // An empty or reversed range leaves both offsets at 0. Otherwise each end is mapped into the
  // cleaned text, because expanding tabs and replacing controls shifts byte offsets.
  if (match_end > match_start) {
    h.match_start = display_text::cleaned_offset(text, match_start);
    h.match_end = display_text::cleaned_offset(text, match_end);
  }
  return h;
}

result::SearchDone run(const GlobalSearchTask& task, const ChunkSink& emit) {
  result::SearchDone done{task.generation, false, std::nullopt};
  // An empty query returns at once, untruncated, without walking the tree.
  if (task.query.empty()) return done;
  search::TreeSearchOptions options;
  options.query = task.query;
  options.max_hits = kMaxHits;
  options.batch_size = kBatch;
  options.cancel = task.cancel.get();
  auto summary = search::search_tree(task.root, options, [&](std::vector<search::Hit>&& batch) {
    result::SearchChunk chunk{task.generation, {}};
    chunk.hits.reserve(batch.size());
    for (const search::Hit& h : batch)
      chunk.hits.push_back(make_hit(h.path, h.line_number, h.text, h.match_start, h.match_end));
    emit(std::move(chunk));
  });
  // Without a summary the reply is simply not truncated; its error stays unset.
  done.truncated = summary && summary->truncated;
  return done;
}

result::QuickOpenIndexBuilt run(const task::BuildQuickOpenIndex& t) {
  result::QuickOpenIndexBuilt r{t.generation, std::nullopt, {}};
  walk::WalkOptions options;
  options.root = t.root;
  auto files = walk::list_files(options);
  // A failed listing replies with the message and no candidates. apply then marks the index out of
  // date so that the next opening asks again.
  if (!files) {
    r.error = files.error().message;
    return r;
  }
  r.candidates.reserve(files->size());
  for (std::string& rel : *files) {
    // The prepared form is built from `rel` before `rel` is moved into the path; swapping these
    // two steps would prepare an emptied string.
    fuzzy::Prepared prepared(rel);
    r.candidates.push_back(Candidate{std::filesystem::path(std::move(rel)), std::move(prepared)});
  }
  return r;
}

}  // namespace quor::tasks
