// The search worker's computations: the global content search and the quick-open index.
// Callable without threads (tests call them directly).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "app/search/search_protocol.h"

namespace quor::tasks {

// Hits of a matching line as a MatchHit: the text cleaned for drawing and the match range
// carried into the cleaned text. `text` and the range are those of search::cut_hit.
MatchHit make_hit(std::string_view rel_path, std::uint64_t line_number, std::string_view text, std::size_t match_start,
                  std::size_t match_end);

// Where a content search's chunks go while it runs (the coordinator: the result queue).
using ChunkSink = std::function<void(result::SearchChunk&&)>;

// Searches every file under the task's root for its query (literal, smart case) and streams
// the hits to `emit` as SearchChunks of at most 50, 1000 hits at most in all. The reply says
// whether the search stopped at that limit (`truncated`); it is false at once for an empty
// query, for a query the searcher cannot take or a root that cannot be read. The task's token
// cancels it between files and inside a file after every block read.
result::SearchDone run(const GlobalSearchTask& task, const ChunkSink& emit);

// Every regular file under the root (ignore files honoured, hidden files included, ".git"
// skipped, links not followed), sorted by path bytewise and prepared for the fuzzy matcher.
result::QuickOpenIndexBuilt run(const task::BuildQuickOpenIndex& t);

}  // namespace quor::tasks
