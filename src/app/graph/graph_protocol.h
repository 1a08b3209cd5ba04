// The graph worker's tasks and their results: the commit list with its lanes, the detail of a
// commit or a range, and the diff of one of their files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/git/highlighted_diff.h"
#include "app/task_base.h"
#include "git/commit_detail.h"
#include "git/graph.h"
#include "git/log.h"
#include "git/status.h"

namespace quor {

using git::CommitDetail;
using git::CommitInfo;
using git::GraphRow;
using git::LaneCell;
using git::RefLabel;
using git::RefMap;
using git::RangeDetail;

// The diff of one file of the shown commit or range, ready for the screen.
struct CommitFileDiff {
  std::string path;
  HighlightedDiff diff;
};

namespace result {
struct GraphLoaded {
  Generation generation = 0;
  std::optional<std::string> error;
  std::vector<GraphRow> rows;
  RefMap refs;
  std::optional<std::string> head_oid;
  std::uint64_t ref_fingerprint = 0;
};
struct CommitDetailLoaded {
  Generation generation = 0;
  std::optional<std::string> error;
  std::optional<CommitDetail> detail;
};
struct CommitFileDiffLoaded {
  Generation generation = 0;
  std::optional<std::string> error;
  std::optional<CommitFileDiff> diff;
};
struct RangeFilesLoaded {
  Generation generation = 0;
  std::optional<std::string> error;
  std::vector<git::FileEntry> files;
};
struct RangeFileDiffLoaded {
  Generation generation = 0;
  std::optional<std::string> error;
  std::optional<CommitFileDiff> diff;
};
}  // namespace result

namespace task {
struct LoadGraph {
  using Reply = result::GraphLoaded;
  std::string root;
  Generation generation;
  std::size_t limit;
};
struct LoadCommitDetail {
  using Reply = result::CommitDetailLoaded;
  std::string root;
  std::string commit_id;
  Generation generation;
};
struct LoadCommitFileDiff {
  using Reply = result::CommitFileDiffLoaded;
  std::string root;
  std::string commit_id;
  std::string path;
  Generation generation;
  std::uint32_t context_lines;
  bool dark;
};
struct LoadRangeFiles {
  using Reply = result::RangeFilesLoaded;
  std::string root;
  std::string oldest_id;
  std::string newest_id;
  Generation generation;
};
struct LoadRangeFileDiff {
  using Reply = result::RangeFileDiffLoaded;
  std::string root;
  std::string oldest_id;
  std::string newest_id;
  std::string path;
  Generation generation;
  std::uint32_t context_lines;
  bool dark;
};
}  // namespace task

}  // namespace quor
