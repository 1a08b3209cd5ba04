// The Files tab's state: the file tree with its panel's view, the preview (also shown by the
// Search tab), file operations and copies, with their request slots.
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

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/base/clock.h"
#include "app/base/context.h"
#include "app/files/preview_selection.h"
#include "app/files/tree_edit.h"
#include "app/tasks.h"
#include "app/base/view_state.h"
#include "core/request_slot.h"
#include "files/file_tree.h"
#include "files/preview.h"
#include "tui/rect.h"

namespace quor {

class App;

// The preview and its view. Offsets move freely; the panel clamps them when it draws.
struct PreviewState {
  std::optional<files::PreviewContent> content;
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

  // The view starts again at the top left (another file), without a selection.
  void reset_view() {
    scroll = 0;
    hscroll = 0;
    selection = {};
  }
};

// The tree panel's view: the list's scroll and the selection the last frame saw, so that the
// view follows the selection only when it moves (a wheel scroll stays put until then).
struct TreeView {
  ListView list;
  std::optional<std::size_t> last_drawn_selection;
};

struct FilesTab {
  // Replaced by the root's listing in files_tab::init (an empty path lists nothing).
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
  // A listing or preview that failed (only an internal error fails them) is asked again no
  // sooner than this.
  Instant tree_retry_at{};
  Instant preview_retry_at{};
};

// Results of the files worker.
void apply(App& app, result::TreeLoaded&& r);
void apply(App& app, result::PreviewLoaded&& r);
void apply(App& app, result::CopyDone&& r);
void apply(App& app, result::FsMutationDone&& r);

namespace files_tab {
// Called once by App's constructor, after the repository is opened: lists the root's top level.
void init(App& app);
// Every tick, whatever the active tab: a stale tree is listed again.
void every_tick(App& app, Instant now);
// A new status snapshot was installed: the tree's git markers follow it.
void on_status(App& app);
// While the tab is active: the status (the markers come from it) and a stale preview.
void tick(App& app, Instant now);
void on_enter(App& app);
std::optional<std::string> activity(const App& app);

// What the keys, the toolbar and row clicks do (app/files/files_ops.cpp).
// Moves the selection by `delta` rows (±1, ±10 a page) and previews the new row if a file.
void move_selection(App& app, std::ptrdiff_t delta);
// Enter: a folder opens or closes, a file goes to the external editor.
void activate_selected(App& app);
// e: the selected file goes to the external editor (nothing for a folder).
void open_selected_in_editor(App& app);
// A click on a row: selects it; a folder opens or closes, a file is previewed.
void click_row(App& app, std::size_t row);
// A click on the empty space below the rows: nothing selected (the preview stays).
void clear_selection(App& app);
// r and the toolbar's refresh: the tree again (keeping the selection) and, in a repository,
// the status its markers come from.
void refresh(App& app);
// The toolbar's collapse all: every folder closed, the first row selected.
void collapse_all(App& app);
// The toolbar's New File / New Folder: the inline editor, in the selected folder or next to
// the selected file.
void begin_create(App& app, bool folder);
// F2: the inline editor on the selected row's name.
void begin_rename(App& app);
}  // namespace files_tab

}  // namespace quor
