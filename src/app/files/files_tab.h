// The Files tab as a feature. Its state (FilesState): the file tree with its panel's view, the preview (also shown by
// the Search tab), file operations and copies, with their request slots.
//
// The tree model (files::FileTree) is listed once at start-up for the top level, on this
// thread; every later listing is a BuildTree task on the files worker whose rows
// FileTree::install swaps in. The preview is read on the same worker (LoadPreview) and kept
// here with its scroll offsets and the width of every line, measured on the worker, so that a
// frame never walks more text than it draws.
//
// Two rules keep what is shown current while requests are in flight:
//  - a tree reply keeps the selection by path (install), so moving while a walk runs is not
//    undone when it lands;
//  - a stale mark set after a request went out (a change the request may have missed)
//    survives that request's reply, so the next tick asks again.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/base/clock.h"
#include "app/base/context.h"
#include "app/base/find_target.h"
#include "app/base/view_state.h"
#include "app/files/copy_job.h"
#include "app/files/files_protocol.h"
#include "app/files/place_mode.h"
#include "app/files/preview_selection.h"
#include "app/files/tree_edit.h"
#include "core/channel.h"
#include "core/request_slot.h"
#include "files/file_tree.h"
#include "files/preview.h"
#include "tui/rect.h"

namespace quor {

// The preview and its view. Offsets move freely; the panel clamps them when it draws.
struct PreviewState {
  std::optional<PreviewContent> content;
  std::filesystem::path path;  // relative to the root: what content was read from
  // The display width of every line of `content` (saturated at the largest 32-bit value).
  std::vector<std::uint32_t> widths;
  std::size_t scroll = 0;   // first line shown
  std::size_t hscroll = 0;  // columns cut from the left of every line
  // Written by the panel every frame: the viewport's height in lines (a page of the keys),
  // the panel's inner area and where the text starts (for mapping the mouse to text).
  std::uint16_t height = 0;
  tui::Rect inner;
  std::optional<tui::Rect> text_area;
  // Text selected with the mouse (app/files/preview_selection.h).
  PreviewSelection selection;
  // Pieces of cut lines past the cut, read from the file while the view is scrolled past it:
  // at most one per line, and only for the lines the panel last drew.
  struct LineWindow {
    std::size_t line = 0;
    files::LineWindow piece;
  };
  std::vector<LineWindow> windows;
  // Written by the panel each frame: the windows it lacks, as (line, raw offset in the line).
  std::vector<std::pair<std::size_t, std::uint64_t>> windows_wanted;
  bool window_in_flight = false;

  const LineWindow* window_of(std::size_t line) const {
    for (const LineWindow& w : windows)
      if (w.line == line) return &w;
    return nullptr;
  }
  // The view starts again at the top left (another file), without a selection.
  void reset_view() {
    scroll = 0;
    hscroll = 0;
    selection = {};
  }
};

// The preview position under a screen cell, given the area where the text starts; nothing
// when no text is shown.
std::optional<TextPos> mouse_to_file_coord(const PreviewState& p, std::uint16_t column, std::uint16_t row,
                                           tui::Rect text_origin);

// The tree panel's view: the list's scroll and the selection the last frame saw, so that the
// view follows the selection only when it moves (a wheel scroll stays put until then).
struct TreeView {
  ListView list;
  std::optional<std::size_t> last_drawn_selection;
};

struct FilesState {
  // Replaced by the root's listing in FilesTab::init (an empty path lists nothing).
  files::FileTree tree{std::filesystem::path()};
  TreeView tree_view;
  PreviewState preview;
  std::optional<SearchPreviewTarget> search_preview_target;

  RequestSlot file_tree_slot;  // "files"
  RequestSlot preview_slot;    // "preview"
  RequestSlot copy_slot;       // "copy"
  RequestSlot mutation_slot;   // file operations (reported by toasts)
  // -- file operations --
  TreeEditState tree_edit;
  std::optional<TreeDeletePending> tree_delete_pending;
  ContextMenuState context_menu;
  // Relative to the root: selected once the create or rename in flight has succeeded.
  std::optional<std::filesystem::path> pending_select_path;
  // A file operation succeeded and its listing is not installed yet (app/files/tree_edit.h).
  bool rows_behind = false;
  std::optional<HeldTreeAction> held_key;
  // -- end of file operations --
  // Files dropped on the terminal waiting for a folder, and the copy they started.
  PlaceModeState place_mode;
  CopyControlPtr copy_control;  // of the copy in flight (or the last one)
  Instant copy_started_at{};
  // A listing or preview that failed (only an internal error fails them) is asked again no
  // sooner than this.
  Instant tree_retry_at{};
  Instant preview_retry_at{};

  // The selected row, when there is one.
  const files::TreeEntry* selected_row() const;
  // The drop target's row designated by a tree row: a folder itself, a file below the top its
  // parent folder; a top-level file designates the root (nullopt).
  std::optional<std::size_t> place_target_of_row(std::size_t row) const;
  // Whether a "y" pressed now answers the pending prompt (later batch, after the delay).
  bool delete_prompt_ready(const Context& ctx) const {
    return tree_delete_pending && tree_delete_pending->shown.ready(ctx);
  }
};

class FilesTab : public FilesState {
 public:
  FilesTab(Context& ctx, const Sender<FilesTask>& tx, const Sender<CopyTask>& copy_tx)
      : ctx_(&ctx), tx_(&tx), copy_tx_(&copy_tx) {}

  // -- listings and previews --
  // Lists the tree again on the files worker, keeping the selected row (or none).
  void refresh_file_tree();
  // Lists the tree again; `target` (relative to the root), when listed, becomes the selection.
  void refresh_file_tree_with_target(std::optional<std::filesystem::path> target);
  // The preview of the selected row when it is a file; nothing otherwise.
  void load_preview();
  // The preview of `rel` (relative to the root), read on the files worker.
  void load_preview_for_path(const std::filesystem::path& rel);
  // A file revealed and selected in the tree, with its preview (the tab is shown by the caller).
  void show_file(FileTarget target);
  // A file in the preview alone (the Search tab's main panel).
  void preview_file(FileTarget target);

  // -- what the keys, the toolbar and row clicks do --
  // Moves the selection by `delta` rows (±1, ±10 a page) and previews the new row if a file.
  void move_selection(std::ptrdiff_t delta);
  // Enter: a folder opens or closes, a file goes to the external editor.
  void activate_selected();
  // e: the selected file goes to the external editor (nothing for a folder).
  void open_selected_in_editor();
  // A click on a row: selects it; a folder opens or closes, a file is previewed.
  void click_row(std::size_t row);
  // A click on the empty space below the rows: nothing selected (the preview stays).
  void clear_selection();
  // r and the toolbar's refresh: the tree again (keeping the selection) and, in a repository,
  // the status its markers come from.
  void refresh();
  // The toolbar's collapse all: every folder closed, the first row selected.
  void collapse_all();
  // The toolbar's New File / New Folder: the inline editor, in the selected folder or next to
  // the selected file.
  void begin_create(bool folder);
  // F2: the inline editor on the selected row's name.
  void begin_rename();

  // -- file operations from the tree (app/files/tree_edit.cpp, context_menu.cpp) --
  // Opens the inline editor; refused with a warning while a file operation runs. Closes the
  // context menu, drops a pending confirmation and shows the Files tab.
  void begin_tree_edit(TreeEditMode mode, std::filesystem::path parent_dir,
                       std::optional<std::filesystem::path> rename_source, std::optional<std::size_t> anchor);
  // Where a new entry goes for the row `row` (none: the root): its folder (a collapsed folder
  // is opened) and the row the editor is drawn at.
  std::pair<std::filesystem::path, std::optional<std::size_t>> resolve_create_anchor(std::optional<std::size_t> row);
  // Enter in the editor: validates the name and starts the create or rename.
  void commit_tree_edit();
  void cancel_tree_edit();
  // Asks for the one-key confirmation of a move to the Trash (or a permanent delete).
  void prompt_tree_delete(const std::filesystem::path& full_path, bool is_dir, bool permanent);
  // The same for the selected row; nothing selected: nothing happens. Held while the rows are
  // behind a finished operation (see app/files/tree_edit.h).
  void prompt_delete_selected(bool permanent);
  // The "y": starts the Trash or delete task of the pending prompt.
  void confirm_tree_delete();
  // n, Esc, another row: the pending prompt goes without an answer.
  void cancel_tree_delete() { tree_delete_pending.reset(); }
  // A right-click on the tree (row index, or none for empty space) at a screen cell.
  void open_tree_context_menu(std::optional<std::size_t> row, std::uint16_t x, std::uint16_t y);
  void close_tree_context_menu();
  void dispatch_context_menu_item(ContextMenuItem id);
  // Shows `abs` in the desktop's file manager; failures are toasts.
  void reveal_in_file_manager(const std::filesystem::path& abs);

  // -- place mode and copies (app/files/place_mode.cpp, copy_ops.cpp) --
  // Refused with a warning while a copy runs; otherwise closes the editor, the menu and a
  // prompt, shows the Files tab and waits for a drop target. True when place mode is on.
  bool enter_place_mode(std::vector<std::filesystem::path> sources);
  // Place mode with the existing paths of a drop, and a warning naming those left out.
  bool enter_place_mode(DroppedPaths drop);
  void exit_place_mode();
  // The pointer now designates `target` (nullopt: the root): restarts the hover timer on a change.
  void set_place_hover(std::optional<std::size_t> target);
  // Copies `sources` into `destination` on the copy worker; refused while one runs.
  void request_file_copy(std::vector<std::filesystem::path> sources, std::filesystem::path destination);
  // Asks the running copy to stop; its result (an error) still arrives and leaves place mode.
  void cancel_copy();
  // Quitting: cancels a running copy and waits up to `limit` for it to clean up. False when it
  // had not finished by then.
  bool finish_copy_before_exit(std::chrono::milliseconds limit);

  // -- selecting preview text with the mouse (the cell of a left press, drag, release) --
  // True when the event was the selection's.
  bool preview_press(std::uint16_t column, std::uint16_t row);
  bool preview_drag(std::uint16_t column, std::uint16_t row);
  bool preview_release();

  // Results of the files and copy workers.
  void apply(result::TreeLoaded&& r);
  void apply(result::PreviewLoaded&& r);
  void apply(result::LineWindowLoaded&& r);
  void apply(result::CopyDone&& r);
  void apply(result::FsMutationDone&& r);

  // The tab's row of the tab table (app/tabs.cpp): the root's top level listed once; every
  // tick whatever the tab (place mode's hover, a stale tree); while the tab is active (a stale
  // preview); on entering it; the activity text.
  void init();
  void every_tick(Instant now);
  void tick(Instant now);
  void on_enter();
  std::optional<std::string> activity() const;
  // A new status snapshot was installed: the tree's git markers follow it.
  void on_status(const std::vector<git::FileEntry>& staged, const std::vector<git::FileEntry>& unstaged);
  // The in-view find's target for the tree (FileTree) or the preview (Preview); null for
  // another view.
  std::unique_ptr<FindTarget> find_target(FindView view);

  Context& ctx() { return *ctx_; }
  const Context& ctx() const { return *ctx_; }

 private:
  // Asks for the first window of a cut line the panel lacks, one at a time.
  void request_line_window();
  // Opens or closes the selected folder and lists the tree again with it still selected.
  void toggle_selected_folder();
  // Any file operation in flight: warns and returns true.
  bool refuse_while_running();
  // For F2 and the delete keys: true when the key must not act now, because an operation
  // runs (warned) or the rows are behind one that finished (held, see run_held).
  bool hold_while_behind(HeldTreeKey key);
  // After a listing was installed (the selection before it given): the rows are current; a
  // held key runs on the selected row, unless the user has moved or opened something since.
  void run_held(const std::optional<std::filesystem::path>& selected_before);
  // The listing failed: the rows stay as they are and a held key is dropped.
  void drop_held();
  // After a listing was installed: the editor's anchor follows its path; a rename whose row is
  // gone closes, a create whose anchor is gone moves to the root.
  void reconcile();
  // Every tick: a folder hovered for kPlaceHoverDelay opens (once per hover).
  void place_tick(Instant now);
  template <class Task>
  void start_mutation(Task task);

  Context* ctx_;
  const Sender<FilesTask>* tx_;
  const Sender<CopyTask>* copy_tx_;
};

}  // namespace quor
