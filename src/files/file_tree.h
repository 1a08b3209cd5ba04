// The Files tab's model: the working directory as a flattened, indented list of rows, built
// by a walk that descends only into the folders the user opened.
//
//   src/            depth 0, expanded        rows in pre-order: the children of an
//     ui/           depth 1, collapsed       expanded folder follow it, before its next
//     main.cpp  M   depth 1                  sibling; folders first, then files, each
//   README.md       depth 0                  group by lower-cased name
//
// Ownership: one FileTree, owned by the UI thread. A rebuild runs on a worker from a
// TreeRequest (copies of what the walk needs) and comes back as a TreeBuild that install()
// swaps in. The first listing of the top level is synchronous (construction) because the
// first frame wants it; it reads one directory.
//
// Selection is an index with "nothing selected" spelled as the row count. Across a rebuild it
// is kept by path: a request remembers the selected path, and if the user moved while the
// walk ran, install() finds the path the user is on now instead of the index computed from
// the request (see install).
//
// Paths are relative to the root and kept as the file system's bytes, so a name that is not
// valid UTF-8 still opens; the row's `name` is a display copy (invalid bytes as U+FFFD,
// controls as visible pictures). Set and map keys are "/"-joined relative path texts without
// empty or "." components, so "a//b/" and "a/b" are the same folder.
//
// The walk never fails: a folder that cannot be listed has no rows, an entry that cannot be
// read is skipped, and no call that throws is made.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "git/status.h"

namespace quor::files {

// One visible row.
struct TreeEntry {
  // Relative to the root: the file system's bytes, "/"-joined (root / path opens it). Text
  // rather than std::filesystem::path, whose parsed components would cost several
  // allocations per row on trees of 100,000 rows; it is also the key of the set and map.
  std::string path;
  std::string name;                    // the file name for display (valid UTF-8, no controls)
  std::size_t depth = 0;               // 0 for children of the root
  std::optional<char32_t> git_status;  // 'M' 'A' 'D' 'R' 'U', U+25CF on folders; absent: clean
  bool is_dir = false;                 // links followed; a dangling or looping link is not a folder
  bool is_expanded = false;

  friend bool operator==(const TreeEntry&, const TreeEntry&) = default;
};

// The marker folders with changes below them carry.
inline constexpr char32_t kFolderMarker = 0x25CF;

// Relative path text -> status marker.
using StatusMap = std::unordered_map<std::string, char32_t>;
// Relative path texts of the expanded folders.
using ExpandedSet = std::unordered_set<std::string>;

// The key of a relative path text (a path's native()): its components joined with "/", empty
// and "." ones dropped.
std::string path_key(std::string_view rel);

// The markers of a status result: staged letters first, an unstaged letter only where the
// path has none, then U+25CF on every ancestor folder without a letter of its own.
StatusMap status_markers(const std::vector<git::FileEntry>& staged, const std::vector<git::FileEntry>& unstaged);

// Appends the rows of `dir` (a folder under `root`) and of its expanded descendants at
// `depth`. Folders before files; within each, by lower-cased name compared byte-wise,
// equal names in listing order. ".git" is left out; every other name is listed.
void walk_dir(const std::filesystem::path& root, const std::filesystem::path& dir, const ExpandedSet& expanded,
              const StatusMap& statuses, std::vector<TreeEntry>& out, std::size_t depth);

// What a rebuild needs, copied for the worker.
struct TreeRequest {
  std::filesystem::path root;
  ExpandedSet expanded;
  StatusMap statuses;
  std::optional<std::filesystem::path> target;         // select this row when it is there
  std::size_t selected = 0;                            // index at request time
  std::optional<std::filesystem::path> selected_path;  // path at request time
};

// A rebuild's answer.
struct TreeBuild {
  std::vector<TreeEntry> rows;
  std::size_t selected = 0;  // rows.size() when nothing is to be selected
  std::optional<std::filesystem::path> selected_path_at_request;
};

// The worker's computation: walk the root with the request's expanded folders, then choose
// the selection: the target's row when present; else nothing when nothing was selected; else
// the previous index clamped to the last row (0 when there are no rows).
TreeBuild build_file_tree_payload(const TreeRequest& request);

class FileTree {
 public:
  // Lists the root's top level now (one directory read).
  explicit FileTree(std::filesystem::path root);

  const std::filesystem::path& root() const { return root_; }
  const std::vector<TreeEntry>& entries() const { return entries_; }
  const ExpandedSet& expanded() const { return expanded_; }
  const StatusMap& git_statuses() const { return git_statuses_; }
  // Below entries().size() when a row is selected; equal to it when none is.
  std::size_t selected() const { return selected_; }

  // Walks again in this thread and clamps the selection to the last row (0 when empty).
  void rebuild();
  // Opens or closes the folder at `row` (nothing for a file or an index out of range). Does
  // not walk; expanded folders below a closed one stay in the set and reopen with it.
  void toggle_expand(std::size_t row);
  // Expands every ancestor of `rel`, and selects its row when it is already listed. Does not
  // walk: follow with a request targeting `rel`.
  void reveal(const std::filesystem::path& rel);
  std::optional<std::filesystem::path> selected_path() const;
  // Rebuilds the markers from a status result and re-marks every row.
  void refresh_git_statuses(const std::vector<git::FileEntry>& staged, const std::vector<git::FileEntry>& unstaged);

  // Selects `row`; any value at or past the row count means nothing selected.
  void select(std::size_t row) { selected_ = row < entries_.size() ? row : entries_.size(); }
  // Moves by `delta` rows (±1 a row, ±10 a page): from nothing selected, forward goes to the
  // first row and backward to the last; otherwise clamped to the rows. No rows: no change.
  void move_selection(std::ptrdiff_t delta);
  // Closes every folder and selects row 0 (follow with a request targeting row 0's path).
  void collapse_all();

  // A rebuild request for the worker, with copies of the expanded set and markers.
  TreeRequest make_request(std::optional<std::filesystem::path> target) const;
  // Swaps in a rebuild's rows. If the selection is what it was when the request was made, the
  // build's choice applies (the target, or the clamped index); if the user moved since, their
  // path is found again in the new rows (the build's choice applies only if it is gone).
  // Rows are re-marked from the current markers, which may be newer than the request's.
  // Returns true when the selected path now differs from the one before (a new preview).
  bool install(TreeBuild&& build);

 private:
  void remark();

  std::filesystem::path root_;
  std::vector<TreeEntry> entries_;
  ExpandedSet expanded_;
  StatusMap git_statuses_;
  std::size_t selected_ = 0;
};

}  // namespace quor::files
