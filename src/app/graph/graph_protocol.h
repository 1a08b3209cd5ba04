// The graph worker's tasks and their results: the commit list with its lanes, the detail of a
// commit or a range, and the diff of one of their files.
//
// A graph load carries what the UI already shows (HEAD's id and the history fingerprint of
// the last applied load: the references, the shallow boundary, grafts and replace
// references). The worker reads those first, which is cheap; when both match it answers `unchanged` without walking the
// history, because the walk would give the same rows. An idle Graph tab reloading every few seconds therefore never
// walks.
//
// The list arrives in pages. The first load (and every reload) gives as many rows as are
// shown, with the lane layout's state after the last one; a page request names the last
// loaded commit and that state, and the worker checks that the history still continues from
// that commit (it reads one commit more, from the loaded one on) before laying out the page, so
// page after page draws exactly as one long layout would. When the history moved meanwhile the
// answer says so and the UI reads the list again.
//
//   LoadGraph{limit 500, quick_first} --> GraphLoaded{rows 0..499, lanes, provisional?}
//   LoadGraphPage{skip 500, after r499, lanes} --> GraphPageLoaded{rows 500..999, lanes}
//
// The exact order can need a walk of the whole history. When the repository says the first
// page would be slow, a first load that may show something quick answers with the commits by
// date (`provisional`); the UI then asks for the exact order with a follow-up load, queued
// behind whatever the worker has to do first (the selected commit's detail).
//
// A history search streams its hits (HistoryHits, several per search) and ends with one
// HistorySearchDone. It stops early once the UI has started another search or closed it (the
// shared newest generation, as for the detail requests).
//
// Detail and file-diff tasks carry their slot's newest generation, shared with the UI thread.
// A task that is no longer the newest when the worker comes to it is answered at once without
// being computed: its answer would be dropped anyway, and holding a key down sends one request
// per row, each of which can take a while on a large repository.
#pragma once

#include <atomic>
#include <memory>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/base/highlighted_diff.h"
#include "app/base/task_base.h"
#include "git/commit_detail.h"
#include "git/graph.h"
#include "git/log.h"
#include "git/status.h"

namespace quor {

using git::CommitDetail;
using git::CommitInfo;
using git::GraphRow;
using git::LaneCell;
using git::RangeDetail;
using git::RefLabel;
using git::RefMap;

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
  // HEAD and the history fingerprint are those the request named: `rows` and `refs` are left empty
  // and the shown graph stays.
  bool unchanged = false;
  git::LaneLayout lanes;  // after the last row, for the next page
  bool complete = false;  // the rows reach the end of the history
  // The rows are the quick first screen (by date); the exact order is still to be asked for.
  bool provisional = false;
};
struct GraphPageLoaded {
  Generation generation = 0;
  std::optional<std::string> error;
  std::vector<GraphRow> rows;
  git::LaneLayout lanes;  // after the last row
  bool complete = false;  // the rows reach the end of the history
  // The history no longer continues from `after_id`: the page is empty and the list is to be
  // read again.
  bool moved = false;
  std::size_t skip = 0;  // what the request named
  std::string after_id;
};
struct HistoryHits {
  Generation generation = 0;
  std::vector<git::HistoryHit> hits;  // cleaned for display, as the list's commits are
};
struct HistorySearchDone {
  Generation generation = 0;
  std::optional<std::string> error;
  std::size_t searched = 0;  // commits looked at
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

// What the workers answer this area with, for the results queue (app/tasks.h).
using GraphResults = ResultList<result::GraphLoaded, result::GraphPageLoaded, result::HistoryHits,
                                result::HistorySearchDone, result::CommitDetailLoaded, result::CommitFileDiffLoaded,
                                result::RangeFilesLoaded, result::RangeFileDiffLoaded>;

// The generation of the newest request of a slot, written by the UI thread when it issues one.
using LatestGeneration = std::shared_ptr<const std::atomic<Generation>>;

namespace task {
// What the UI shows: HEAD's commit (absent for an unborn or unreadable HEAD) and the
// history fingerprint (git::GitRepo::history_fingerprint), as the last applied load found them.
struct KnownGraph {
  std::optional<std::string> head_oid;
  std::uint64_t ref_fingerprint = 0;
};
struct LoadGraph {
  using Reply = result::GraphLoaded;
  std::string root;
  Generation generation;
  std::size_t limit;
  // Absent: walk whatever HEAD and the references are.
  std::optional<KnownGraph> known = std::nullopt;
  git::HistoryOptions history = {};
  // The list is empty: when the exact order would be slow, answer with the quick first screen.
  bool quick_first = false;
  // The selected commit: when it lies beyond `limit` in the history now (a deepened shallow
  // clone put commits above it), the rows go on to it, so that the selection keeps its commit.
  std::optional<std::string> keep = std::nullopt;
};
struct LoadGraphPage {
  using Reply = result::GraphPageLoaded;
  std::string root;
  Generation generation;
  std::size_t skip;  // the rows loaded; at least 1
  std::size_t limit;
  std::string after_id;   // the last loaded commit, at skip - 1
  git::LaneLayout lanes;  // the layout's state after it
  git::HistoryOptions history = {};
};
struct SearchHistory {
  using Reply = result::HistorySearchDone;
  std::string root;
  Generation generation;
  std::string text;
  git::HistoryOptions history = {};
  LatestGeneration latest = nullptr;  // none: runs to the end
  git::HistoryScope scope = git::HistoryScope::All;
};
struct LoadCommitDetail {
  using Reply = result::CommitDetailLoaded;
  std::string root;
  std::string commit_id;
  Generation generation;
  LatestGeneration latest = nullptr;  // none: always computed
};
struct LoadCommitFileDiff {
  using Reply = result::CommitFileDiffLoaded;
  std::string root;
  std::string commit_id;
  std::string path;
  Generation generation;
  std::uint32_t context_lines;
  bool dark;
  LatestGeneration latest = nullptr;  // none: always computed
};
struct LoadRangeFiles {
  using Reply = result::RangeFilesLoaded;
  std::string root;
  std::string oldest_id;
  std::string newest_id;
  Generation generation;
  LatestGeneration latest = nullptr;  // none: always computed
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
  LatestGeneration latest = nullptr;  // none: always computed
};
}  // namespace task

// The graph worker's queue.
using GraphTask = std::variant<task::LoadGraph, task::LoadGraphPage, task::SearchHistory, task::LoadCommitDetail,
                               task::LoadCommitFileDiff, task::LoadRangeFiles, task::LoadRangeFileDiff>;

}  // namespace quor
