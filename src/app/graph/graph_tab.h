// The Graph tab as a feature: its state (GraphState: the commit list with its lanes and the
// selection, GitGraphState; the detail of the selected commit or range with one file's diff,
// CommitDetailState; their request slots and timers) and its operations (GraphTab: loading the
// list, the selection and the range, the detail requests, the detail's toggles, and the
// installation of the graph worker's results). It reaches the rest of the program only
// through its Context; the panels draw a `const GraphState&`.
//
// Selection and range ("visual mode"):
//
//   row 0   ●  a1b2c3d  newest
//   row 1   ●  …        <- selected (the moving end)      range = rows 1..3 while anchor is set
//   row 2   ●  …
//   row 3   ●  …        <- anchor (the fixed end)
//
// Rows are kept by index, but the selection and the anchor survive a reload by commit id: a
// reload that brings new commits on top moves their indices, not the commits they name.
//
// The list grows in pages (graph_protocol.h): the first load shows 500 rows; moving or
// scrolling near the end asks for the next 500, one page at a time, with the lane layout's
// state carried over; "load all" asks page after page until the history ends, the keys
// answered in between. A reload keeps as many rows as are loaded. Leaving the tab drops the
// pages beyond the first (and beyond the selection and the anchor), so a long look far
// back does not keep its memory for the rest of the session.
//
// Every request goes through a slot whose generation decides which answer is installed. Two
// rules keep what is shown consistent while answers are on their way:
//  - a request for another commit or range retires the file-diff slot, so the diff of a file
//    of commit A can never be installed under commit B;
//  - a failed request is asked again only after a pause (graph: the 5-second period; detail
//    and file diff: kErrorRetry), never on every tick, and a range is retried as a range.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/clock.h"
#include "app/base/context.h"
#include "app/base/find_target.h"
#include "app/base/palette_view.h"
#include "app/base/view_state.h"
#include "app/graph/graph_protocol.h"
#include "core/channel.h"
#include "core/request_slot.h"

namespace quor {

// The commit list's view state, kept between frames.
struct CommitListView {
  ListView list;  // the first visible row and the page height
  // The selection the last draw brought into view: the list scrolls to the selection only
  // when it differs, so the wheel can look elsewhere.
  std::optional<std::size_t> scroll_follow;
  // The first lane shown when the lanes are wider than their share of the list (clamped by
  // the draw), and the selection whose node the last draw brought into the lanes shown.
  std::size_t lane_scroll = 0;
  std::optional<std::size_t> lane_follow;
};

struct GitGraphState {
  // The fixed end of a commit range; present while visual mode is on.
  std::optional<std::size_t> anchor;
  std::vector<GraphRow> rows;  // newest first
  // The lines passing through each row, recovered from the rows above it (reset when `rows`
  // is replaced; rows appended below keep it).
  mutable git::LaneIndex lane_index;
  std::optional<std::string> head_oid;
  std::uint64_t ref_fingerprint = 0;
  // Whether head_oid and ref_fingerprint describe the repository as the last applied load
  // found it. Cleared (with head_oid) to make the next load walk again and count as a change
  // of HEAD, so that a shown range is recomputed.
  bool head_known = false;
  std::optional<std::string> selected_oid;
  RefMap refs;
  std::size_t selected = 0;  // the moving end of a range
  CommitListView view;
  // The lane layout's state after the last row: where the next page continues.
  git::LaneLayout lanes;
  // The rows reach the end of the history: there is no next page.
  bool complete = false;
  // The rows are the quick first screen (by date); the exact order is on its way.
  bool provisional = false;
  // "Load all": pages are asked for until the history ends.
  bool load_all = false;
  // A history search hit to select once the rows reach its position in the order.
  struct Jump {
    std::size_t index = 0;
    std::string oid;
  };
  std::optional<Jump> jump;

  // The first row whose commit id is `oid`.
  std::optional<std::size_t> find_row_by_oid(std::string_view oid) const;
  // Visual mode with the two ends on different rows.
  bool range_active() const { return anchor && *anchor != selected; }
};

// One row of the changed files in tree view, in the order drawn: folders first, then files,
// each group by name compared in lower case. A file "docs" and a folder "docs/" (a commit that
// replaced one by the other) are two rows.
struct CommitFileTreeRow {
  std::string name;  // the last path component
  std::string path;  // the full path (a folder's own path for folder rows)
  std::uint32_t depth = 1;
  bool is_dir = false;
  std::size_t entry = 0;  // files: the index in the file list
};

// What a detail request is for, as CommitDetailState records it.
std::string commit_request_key(std::string_view oid);
std::string range_request_key(std::string_view oldest, std::string_view newest);

// The tree rows of a file list, every folder open.
std::vector<CommitFileTreeRow> commit_file_tree(const std::vector<git::FileEntry>& files);

// The commit detail's view state, kept between frames: the rows scroll as one; sideways, the
// unified layout scrolls every row together and each half of a side-by-side diff on its own.
struct CommitDetailView {
  std::size_t scroll = 0;
  std::size_t unified_hscroll = 0;
  std::size_t sbs_left_hscroll = 0;
  std::size_t sbs_right_hscroll = 0;
  // Lines of the detail area at the last draw (the height in-view find centres a match in).
  std::uint16_t height = 0;

  void reset_hscroll() {
    unified_hscroll = 0;
    sbs_left_hscroll = 0;
    sbs_right_hscroll = 0;
  }
};

struct CommitDetailState {
  std::optional<CommitDetail> detail;
  // Shown instead of `detail` when present.
  std::optional<RangeDetail> range;
  std::optional<CommitFileDiff> file_diff;
  std::set<std::string> collapsed_dirs;
  CommitDetailView view;
  bool side_by_side = false;  // "commit.diff_layout"
  bool full_file = false;     // "commit.diff_mode"
  bool files_tree = false;    // "commit.files_tree_mode"

  // Whether the range's files have arrived (until then its empty list means "not known").
  bool range_files_loaded = false;
  // The failure of the newest detail or range request, with what it was for ("c:" + id or
  // "r:" + oldest + ".." + newest), shown in place of the file list while that is shown.
  std::optional<std::string> error;
  std::string error_for;
  // The file of the newest file-diff request (the one a retry asks for again) and its failure.
  std::optional<std::string> file_requested;
  std::optional<std::string> file_error;
  // What the newest detail request was for ("c:" + id, "r:" + ids), so that a reload does not
  // ask again for what is already on its way.
  std::string requested;

  // The files shown: the range's when a range is held, else the commit's (none: no detail).
  const std::vector<git::FileEntry>* shown_files() const;
  // The failure of the request for what is shown (the range when one is held, else the
  // selected commit `oid`), if the newest answer about it was one.
  std::optional<std::string_view> shown_error(const std::optional<std::string>& oid) const;
  // Their tree rows, built once per file list (the cache compares the list it was built from).
  const std::vector<CommitFileTreeRow>& file_tree_rows(const std::vector<git::FileEntry>& files) const;
  // The lines of the shown commit's message (split at line feeds, a final one adding no empty
  // line), split once per commit: a frame costs the lines it shows, not the message's size.
  const std::vector<std::string_view>& message_lines() const;

 private:
  struct MessageCache {
    std::string id;
    const char* data = nullptr;
    std::size_t size = 0;
    std::vector<std::string_view> lines;
  };
  mutable MessageCache message_cache_;
  struct TreeCache {
    std::vector<git::FileEntry> files;
    std::vector<CommitFileTreeRow> rows;
    bool built = false;
  };
  mutable TreeCache tree_cache_;
};

// The whole-history search: a palette over the Graph tab with its query and the hits so far.
// Typing waits for a short pause, then searches on the graph worker; each new query (and
// closing the palette) retires the search before it, which the worker notices between two
// batches of hits (the shared `latest`).
struct HistorySearchState {
  bool open = false;
  std::string query;
  std::size_t cursor = 0;                            // byte offset in `query`
  std::string searched;                              // the query the hits are for
  git::HistoryScope scope = git::HistoryScope::All;  // where the query is looked for
  std::vector<git::HistoryHit> hits;
  std::size_t selected = 0;
  std::size_t scanned = 0;           // commits the finished search looked at
  std::optional<Instant> due;        // when the typed query is searched
  std::optional<std::string> error;  // the failure of the newest search
  PaletteView view;
  RequestSlot slot;  // "history search"
  std::shared_ptr<std::atomic<Generation>> latest = std::make_shared<std::atomic<Generation>>(0);

  bool searching() const { return slot.in_flight || due.has_value(); }
  void move_selection(std::ptrdiff_t delta);
  void select(std::size_t row);
};

struct GraphState {
  GitGraphState git_graph;
  CommitDetailState commit_detail;
  RequestSlot graph_slot;             // "graph"
  RequestSlot commit_detail_slot;     // "commit"
  RequestSlot commit_file_diff_slot;  // "commit diff"
  RequestSlot page_slot;              // "graph": the next page of the list
  HistorySearchState history_search;
  Instant graph_due{};
  Instant page_retry_at{};
  // Earliest time a failed detail or file-diff request is asked again by the tick.
  Instant detail_retry_at{};
  Instant file_diff_retry_at{};
  // The newest generations of the two detail slots, shared with the graph worker so that it
  // skips requests already superseded (see app/graph/graph_protocol.h).
  std::shared_ptr<std::atomic<Generation>> detail_latest = std::make_shared<std::atomic<Generation>>(0);
  std::shared_ptr<std::atomic<Generation>> file_diff_latest = std::make_shared<std::atomic<Generation>>(0);
};

class GraphTab : public GraphState {
 public:
  GraphTab(Context& ctx, const Sender<GraphTask>& tx) : ctx_(&ctx), tx_(&tx) {}

  // The commit list: a load (the list stays until the answer), or clearing it outside a
  // repository. reload_graph also forgets HEAD, so the load walks and a shown range is redone.
  void refresh_graph();
  void reload_graph();
  // The next page when the selection or the window is near the end of the loaded rows (or
  // "load all" or a search hit waits for more); one page at a time.
  void load_more_if_wanted(Instant now);
  // "Load all": every page, one after the other, until the history ends.
  void load_all_history();
  // Home / End: the first row, or the last loaded one.
  void select_first_row();
  void select_last_row();
  // Keeps the first page (and what the selection and the anchor need), lanes recomputed.
  void drop_pages();
  // The whole-history search palette.
  void open_history_search();
  void close_history_search();
  void history_query_edited();
  // Tab in the palette: everywhere → authors → messages → ids → everywhere; searches again.
  void cycle_history_scope();
  // Enter or a double click: closes the palette and selects the hit in the list, loading the
  // pages up to it.
  void jump_to_history_hit();
  // Selection: a move leaves visual mode, an extension enters it; both clamp to the list.
  void move_graph_selection(std::int32_t delta);
  void extend_graph_selection(std::int32_t delta);
  void clear_graph_range();
  // V: leave visual mode, or start it at the selected row (nothing is requested then).
  void toggle_graph_visual_mode();
  // The row with this commit id: selected ("git.selectCommit"; extends the range in visual
  // mode), or selected leaving visual mode ("git.graph.focusCommit"), or the range extended
  // to it (Shift+click). Ids of no row change nothing.
  void select_graph_commit(const std::string& oid);
  void focus_graph_commit(const std::string& oid);
  void extend_graph_to_commit(const std::string& oid);
  // The detail of the selected commit, of the range, and of one of their files.
  void load_commit_detail();
  void load_commit_range_detail();
  void load_commit_file_diff(const std::string& path);
  // "git.selectCommitFile": the file's diff within the commit `oid` (selected first when it
  // is not), or within the range in visual mode.
  void select_commit_file(const std::string& oid, const std::string& path);
  // The detail's toggles f, m and t, stored in the preferences.
  void toggle_commit_diff_mode();
  void toggle_commit_diff_layout();
  void toggle_commit_files_view();
  // Folds or unfolds a folder of the detail's file tree (kept by path across commits).
  void toggle_commit_dir(const std::string& path);

  // Results of the graph worker.
  void apply(result::GraphLoaded&& r);
  void apply(result::GraphPageLoaded&& r);
  void apply(result::HistoryHits&& r);
  void apply(result::HistorySearchDone&& r);
  void apply(result::CommitDetailLoaded&& r);
  void apply(result::RangeFilesLoaded&& r);
  void apply(result::CommitFileDiffLoaded&& r);
  void apply(result::RangeFileDiffLoaded&& r);

  // The tab's row of the tab table (app/tabs.cpp): read the detail's view preferences; every
  // tick whatever the tab (nothing yet); while the tab is active (reloads when stale, the
  // reload period while no healthy watcher reports history changes, the retries of failed
  // requests); on entering it; the activity text.
  void init();
  void every_tick(Instant now);
  void tick(Instant now, bool watcher_healthy);
  void on_enter();
  std::optional<std::string> activity() const;
  // Commits or references moved elsewhere (a push): the list is read again.
  void mark_stale() { graph_slot.stale = true; }
  // The in-view find's target for the commit list (CommitList) or the detail (CommitDetail);
  // null for another view.
  std::unique_ptr<FindTarget> find_target(FindView view);

  Context& ctx() { return *ctx_; }
  const Context& ctx() const { return *ctx_; }

 private:
  void install_graph(result::GraphLoaded&& r);
  void send_graph_load(bool walk);
  void request_page(std::size_t limit);
  void try_jump();
  void start_history_search();
  git::HistoryOptions history_options() const;
  void detail_failed(std::string message);
  void file_diff_answer(Generation generation, std::optional<std::string>& error, std::optional<CommitFileDiff>& diff);
  void drop_file_diff();

  Context* ctx_;
  const Sender<GraphTask>* tx_;
};

}  // namespace quor
