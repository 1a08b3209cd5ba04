// The Git tab as a feature: its state (GitState: the status lists, the selection, the diff
// with its view state, the sidebar's view state, the request slots and timers, the push in
// flight) and its operations (GitTab: selection, status and diff requests, staging, discard,
// push, and the installation of the git worker's results). It reaches the rest of the program
// only through its Context; the panels draw a `const GitState&`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/base/clock.h"
#include "app/base/confirm.h"
#include "app/base/context.h"
#include "app/base/find_target.h"
#include "app/base/highlighted_diff.h"
#include "app/base/view_state.h"
#include "app/git/diff_cursor.h"
#include "app/git/git_protocol.h"
#include "core/channel.h"
#include "core/request_slot.h"
#include "git/status.h"

namespace quor {

namespace discard {
struct File {
  std::string path;
};  // one unstaged file
struct Folder {
  std::string path;
  bool staged = false;
};  // every file under a folder of one section
struct All {
  bool staged = false;
};  // every file of one section
}  // namespace discard
using DiscardTarget = std::variant<discard::File, discard::Folder, discard::All>;

// View state of the Git tab's sidebar, kept between frames.
struct GitStatusState {
  std::optional<std::pair<std::size_t, std::size_t>> ahead_behind;
  std::optional<std::string> push_error;
  std::optional<DiscardTarget> discard;
  // Folders collapsed in tree view: "s:" + path (staged section) or "u:" + path.
  std::set<std::string> collapsed_dirs;
  ListView list;
  bool tree_mode = false;
  bool push_confirm = false;
  bool force_push_confirm = false;
  // When the open prompt (discard, push or force push) appeared, or last changed what it says:
  // its answer waits for a later input batch (app/base/confirm.h).
  ConfirmStamp prompt_shown;
  // What the open discard prompt names: its section, the paths it discards and the submodules
  // it counts but leaves alone, as the lists had them when it was shown; and the state of those
  // paths as the worker read it then (absent until it answered). y discards these paths only,
  // and only in that state: otherwise the prompt is asked again.
  bool discard_staged = false;
  std::vector<std::string> discard_paths;
  std::vector<std::string> discard_submodules;
  std::optional<std::vector<git::PathState>> discard_states;
  // The discard on its way to the worker, asked again if the worker finds its paths changed.
  std::optional<DiscardTarget> discard_sent;
  bool staged_collapsed = false;
  bool unstaged_collapsed = false;
};

// The diff's line cursor and line selection, in display rows of the layout shown.
struct DiffCursor {
  std::size_t row = 0;
  std::optional<std::size_t> anchor;  // the other end of a line selection (V, Shift+click)
  // After a hunk action: the hunk the cursor goes to when the reloaded diff arrives (the one
  // that took the acted-on hunk's place, or the last).
  std::optional<std::uint32_t> land_on_hunk;
};

// A hunk or line discard waiting for its y: the request, and what the prompt names.
struct HunkDiscardPrompt {
  git::PartialRequest request;
  std::string header;       // the hunk's header line as drawn; empty for a line selection
  std::size_t changes = 0;  // the added and removed lines of a line selection
};

// The message a push thread sends when git has finished.
struct PushOutcome {
  bool force = false;
  std::optional<std::string> error;  // absent on success
};

// One row of a section in tree view, in the order drawn (folders first, then names compared
// case-insensitively), folded or not. Built once per status reply, not once per frame.
struct ChangedTreeRow {
  std::string name;  // the last path component
  std::string path;  // the full relative path (a folder's path for folder rows)
  std::uint32_t depth = 0;
  bool is_dir = false;
  std::size_t entry = 0;  // files: the index in the section's list
};

// A file of the list as the sidebar shows it: its section and its index there.
struct ShownFile {
  bool staged = false;
  std::size_t index = 0;
};

struct GitState {
  GitStatusState status;
  std::vector<git::FileEntry> staged_files;
  std::vector<git::FileEntry> unstaged_files;
  // The selection: a path, and whether its staged entry is meant.
  std::optional<std::string> selected_file;
  bool selected_is_staged = false;
  std::optional<HighlightedDiff> highlighted_diff;
  DiffView diff;
  DiffCursor cursor;
  // What the diff on screen was computed from (sent back with a hunk action), and whose it
  // is: until the diff of a new selection arrives, the previous one stays on screen.
  git::DiffBasis diff_basis;
  std::uint32_t diff_context = 0;
  std::optional<std::pair<std::string, bool>> diff_shown_for;
  // Whether the diff on screen is the selection's (path and side).
  bool diff_is_current() const;
  // A hunk or line discard waiting for its y (stamped in status.prompt_shown). Moving the
  // cursor takes it away, so that y never discards what the cursor has left.
  std::optional<HunkDiscardPrompt> hunk_discard;
  // What the newest diff request was for (path, staged), so that a selection already asked
  // for is not asked for again.
  std::optional<std::pair<std::string, bool>> diff_requested_for;
  // Tree view of the two sections, rebuilt when the lists change.
  std::vector<ChangedTreeRow> staged_tree, unstaged_tree;
  // The checked-out branch as the last status found it (the title bar shows it).
  std::string branch;

  // The tree rows of both sections from the current lists.
  void rebuild_trees();
  // The files in the order the sidebar draws them (folded sections and folders skipped).
  std::vector<ShownFile> shown_files() const;
  // Whether the diff on screen has lines a hunk action can take.
  bool diff_has_lines() const;
  // The rows the cursor marks: the line selection's, or else the hunk's under the cursor.
  std::optional<std::pair<std::size_t, std::size_t>> marked_rows() const;

  RequestSlot status_slot;          // "git"
  RequestSlot diff_slot;            // "diff"
  RequestSlot discard_states_slot;  // the state of what the discard prompt names
  Instant status_due{};
  // What the next status request looks at: the working-tree paths the watcher named since the
  // last one, or everything (`status_full`: at the start, after git's own files changed, when
  // the watcher lost count, after a failure).
  std::vector<std::string> status_changed;
  bool status_full = true;
  // The next full status on a visible Git tab: a safety net for what the watcher cannot see
  // (the global excludes file, a tracked file under an ignored folder).
  Instant status_check_due{};
  // Statuses installed, by how they were computed.
  std::size_t statuses_full = 0;
  std::size_t statuses_incremental = 0;
  // Earliest time a status or diff request that failed is asked again by the tick.
  Instant status_retry_at{};
  Instant diff_retry_at{};

  std::optional<Receiver<PushOutcome>> push_rx;
  bool pushing = false;

  // Index changes sent to the worker and not answered yet (each is reported, none superseded).
  std::size_t index_changes_pending = 0;
  // The status's warnings last reported (unreadable folders), so each is said once.
  std::vector<std::string> reported_warnings;
};

// How often a visible Git tab runs a full status although the watcher saw nothing.
inline constexpr std::chrono::seconds kStatusCheckPeriod{60};

class GitTab : public GitState {
 public:
  // `tx`: the git worker's queue (owned by the task coordinator, which outlives the tab).
  GitTab(Context& ctx, const Sender<GitTask>& tx) : ctx_(&ctx), tx_(&tx) {}

  // Selection and refresh.
  void select_file(std::string path, bool staged);
  void navigate_files(int step);
  // A full status.
  void refresh_status();
  // Git's own files changed (a commit, its hooks): the index and HEAD are read again, and the
  // working-tree side is kept when the index names the same contents.
  void refresh_git_state();
  // The watcher's news for the next status: `paths` changed, or (`full`) anything may have.
  void note_changes(const std::vector<std::string>& paths, bool full);
  // A status of what changed since the last (see note_changes); `check`: the periodic one.
  void request_status(bool check = false);
  // Diff.
  void load_diff();
  void toggle_diff_mode();
  void toggle_diff_layout();
  // Staging and discard.
  void stage_file(const std::string& path);
  void unstage_file(const std::string& path);
  void stage_folder(const std::string& folder);
  void unstage_folder(const std::string& folder);
  void stage_all();
  void unstage_all();
  void confirm_discard();
  // The prompts: a discard of one unstaged file, a folder or a section; a push or force push.
  // Each replaces any other prompt and stamps when it appeared.
  void prompt_discard(DiscardTarget target);
  // A submodule's own changes are staged inside it, and it is never discarded from here: a
  // toast says so (true) instead.
  bool refuse_submodule_stage(const std::string& path);
  // A running commit commits the index as it is: a change now is refused, with a toast.
  bool refuse_index_change();
  bool refuse_submodule_discard(const std::string& path);
  void prompt_push(bool force);
  // Whether the open prompt may take its answer now (a later input batch, after the delay).
  bool prompt_ready() const { return status.prompt_shown.ready(*ctx_); }
  // The same for the discard prompt, which also waits for the state of what it names.
  bool discard_ready() const { return status.discard && status.discard_states && prompt_ready(); }
  // Push.
  void run_push(bool force);

  // The diff's cursor and hunk actions (git_hunks.cpp).
  std::size_t diff_rows() const;
  void diff_cursor_move(std::ptrdiff_t rows);
  // Puts the cursor on `row`; `extend`: the line selection runs from where it was (or from
  // its anchor) to `row`.
  void diff_cursor_to(std::size_t row, bool extend);
  void diff_hunk_step(int step);
  // g / G: the first or the last row.
  void diff_cursor_to_end(bool last);
  // V: starts a line selection at the cursor, or ends the one open.
  void toggle_line_selection();
  // Stage, unstage or discard the selected lines, or else hunk `hunk` (the one under the cursor
  // when absent). A discard asks first.
  void act_on_diff(git::PartialAction action, std::optional<std::uint32_t> hunk = std::nullopt);
  void confirm_hunk_discard();

  // Results of the git worker.
  void apply(result::StatusLoaded&& r);
  void apply(result::DiffLoaded&& r);
  void apply(result::IndexChanged&& r);
  void apply(result::LinesChanged&& r);
  void apply(result::PathStatesRead&& r);

  // The tab's row of the tab table (app/tabs.cpp): read the view preferences and ask for the
  // first status; every tick whatever the tab (a finished push); while the tab is active;
  // on entering it; the activity text.
  void init();
  void every_tick(Instant now);
  void tick(Instant now, bool watcher_healthy);
  // Asks for the status when it is due: out of date (a change was noticed, or an error's retry
  // time has come), every two seconds without a healthy watcher, once a minute with one. The
  // Git tab's tick, and the Files tab's for its markers, which show the same status.
  void refresh_status_when_due(Instant now, bool watcher_healthy);
  void on_enter();
  std::optional<std::string> activity() const;
  // The watcher saw a change that may alter the status and the selected diff.
  void mark_stale();
  // The in-view find's target for the file list (GitList) or the diff (Diff); null for
  // another view.
  std::unique_ptr<FindTarget> find_target(FindView view);

  Context& ctx() { return *ctx_; }
  const Context& ctx() const { return *ctx_; }

 private:
  void install_status(git::StatusSnapshot snapshot);
  // What a discard of `target` takes from the current lists.
  struct DiscardNames {
    bool staged = false;
    std::vector<std::string> paths;
    std::vector<std::string> submodules;
  };
  DiscardNames names_of(const DiscardTarget& target) const;
  // The open discard prompt names what the lists hold now: stamped anew (its guard restarts)
  // and the state of its paths asked for. False when it names nothing any more (closed).
  bool name_discard();
  // After a status: the discard prompt follows the lists when what it names changed.
  void follow_discard_prompt();
  // The worker found a discard's paths changed since its question: it is asked again.
  void refuse_stale_discard();
  // The selection moves off the selected file to the next one of its section (the previous
  // when it is the last; the file's entry in the other section when it is the only one).
  void step_past_selected();
  void change_index(IndexOp op, std::vector<std::string> paths,
                    std::optional<std::vector<git::PathState>> expected = std::nullopt);
  void poll_push();
  // The cursor put back in the diff after a reload: on the lines it was on (`before`: what
  // they were, when the reloaded diff is of the same file and side).
  struct CursorLines {
    std::optional<diff_cursor::LineMark> row;
    std::optional<diff_cursor::LineMark> anchor;
    std::vector<diff_cursor::LineMark> selected;  // every line of the selection, in order
  };
  CursorLines cursor_lines() const;
  void place_cursor(const std::optional<CursorLines>& before);
  void send_lines(git::PartialRequest request);
  // Keeps the cursor's row on screen.
  void follow_cursor();

  Context* ctx_;
  const Sender<GitTask>* tx_;
};

// Runs `git push` (with --force-with-lease when forced) in `dir` and waits; absent on success,
// else git's trimmed standard error ("push failed" when it printed none) or
// "failed to run git: " and the system's reason.
std::optional<std::string> push_at(const std::filesystem::path& dir, bool force);

// Whether `path` lies in `folder` (or is exactly the folder), byte-wise.
bool folder_contains(std::string_view folder, std::string_view path);

}  // namespace quor
