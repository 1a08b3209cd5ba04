// The global-search worker's task and its results.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/task_base.h"

namespace quor {

// One matching line of a file.
struct MatchHit {
  std::filesystem::path path;   // relative to the search root
  std::string display_path;     // the same as text (invalid UTF-8 as U+FFFD)
  std::string text;             // the line, cut to its first 250 characters
  std::uint64_t line = 0;       // zero-based
  std::size_t match_start = 0;  // byte offsets in `text`
  std::size_t match_end = 0;
};

namespace result {
struct SearchChunk {
  Generation generation = 0;
  std::vector<MatchHit> hits;
};
struct SearchDone {
  Generation generation = 0;
  bool completed = false;
};
}  // namespace result

struct GlobalSearchTask {
  std::string root;
  std::string query;
  CancelToken cancel;
  Generation generation;
};

}  // namespace quor
