// The search worker's tasks and their results: the global content search, which streams its
// hits in chunks and ends with SearchDone, and the quick-open file index.
//
//   UI thread --GlobalSearchTask----> search worker --SearchChunk x n, SearchDone--> UI thread
//             --BuildQuickOpenIndex->               --QuickOpenIndexBuilt-------->
//
// Both run on the one search worker, so an index build waits behind a running content search;
// a new query cancels the old search through its token, which keeps that wait short.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/base/task_base.h"
#include "search/fuzzy.h"

namespace quor {

// One matching line of a file, ready to be drawn: `text` is cleaned (tabs expanded, controls
// as visible pictures) and the match range is in that cleaned text, so it also marks the
// same characters in the preview, whose lines are cleaned the same way.
struct MatchHit {
  std::filesystem::path path;   // relative to the search root
  std::string display_path;     // the same as text (invalid UTF-8 as U+FFFD)
  std::string text;             // the line's first 250 characters, cleaned
  std::uint64_t line = 0;       // zero-based
  std::size_t match_start = 0;  // byte offsets in `text`; both 0 when the match lies past the cut
  std::size_t match_end = 0;
};

// One file of the quick-open index: its path relative to the root and the fuzzy matcher's
// prepared form of its text (invalid UTF-8 as U+FFFD), prepared once on the worker.
struct Candidate {
  std::filesystem::path path;
  fuzzy::Prepared prepared;

  std::string_view text() const { return prepared.text(); }
};

namespace result {
struct SearchChunk {
  Generation generation = 0;
  std::vector<MatchHit> hits;
};
struct SearchDone {
  Generation generation = 0;
  bool truncated = false;  // the search stopped at the hit limit
  std::optional<std::string> error;
};
struct QuickOpenIndexBuilt {
  Generation generation = 0;
  std::optional<std::string> error;
  std::vector<Candidate> candidates;  // sorted by path text, bytewise
};
}  // namespace result

// What the workers answer this area with, for the results queue (app/tasks.h).
using SearchResults = ResultList<result::SearchChunk, result::SearchDone, result::QuickOpenIndexBuilt>;

struct GlobalSearchTask {
  using Reply = result::SearchDone;
  std::string root;
  std::string query;
  CancelToken cancel;
  Generation generation;
};

namespace task {
struct BuildQuickOpenIndex {
  using Reply = result::QuickOpenIndexBuilt;
  std::filesystem::path root;
  Generation generation;
};
}  // namespace task

// The search worker's queue.
using SearchTask = std::variant<GlobalSearchTask, task::BuildQuickOpenIndex>;

}  // namespace quor
