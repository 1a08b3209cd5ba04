// The Files tab's drawing and its action table: the tree and the preview, every key and click
// command of the tab, the wheel over either panel, place mode's badge and the delete prompt.
#include "ui/files/files_view.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/base/view_state.h"
#include "core/i18n.h"
#include "ui/files/context_menu_panel.h"
#include "ui/files/file_preview_panel.h"
#include "ui/files/file_tree_panel.h"
#include "ui/files/files_texts.h"
#include "ui/files/place_panel.h"
#include "ui/files/tree_edit_view.h"
#include "ui/widgets/tab_keys.h"

namespace quor::ui::files_view {

namespace {

using keymap::Binding;
using keymap::Chord;
using term::KeyCode;
namespace k = keymap::keys;

// The delete prompt's answers: y confirms; n, c and Esc cancel (Shift as typed with Caps Lock).
constexpr Chord kYes[] = {k::ch('y'), k::ch('Y'), k::ch('Y', k::kShift), k::ch('y', k::kShift)};
constexpr Chord kNo[] = {k::key(KeyCode::Esc),  k::ch('n'), k::ch('N'),           k::ch('N', k::kShift),
                         k::ch('n', k::kShift), k::ch('c'), k::ch('c', k::kShift)};

// -- what the rows read --

std::optional<std::size_t> index_of(const Value& args, std::string_view key) {
  const auto n = args.get_number(key);
  if (!n || !(*n >= 0)) return std::nullopt;
  return static_cast<std::size_t>(*n);
}

// -- guards --

// A "y" answers only a prompt that has been on screen (ConfirmStamp: a later input batch and
// its delay), so a key typed ahead or a pasted "dy" never deletes anything.
const i18n::Text* no_ready_prompt(const FilesTab& f) {
  return f.delete_prompt_ready(f.ctx()) ? nullptr : &kUnavailable;
}
const i18n::Text* no_prompt(const FilesTab& f) { return f.tree_delete_pending ? nullptr : &kUnavailable; }

// -- the delete prompt --

void confirm_delete(FilesTab& f, const Invocation&) { f.confirm_tree_delete(); }
void cancel_delete(FilesTab& f, const Invocation&) { f.cancel_tree_delete(); }

// -- the tree --

void up(FilesTab& f, const Invocation&) { f.move_selection(-1); }
void down(FilesTab& f, const Invocation&) { f.move_selection(1); }
void page_up(FilesTab& f, const Invocation&) { f.move_selection(-10); }
void page_down(FilesTab& f, const Invocation&) { f.move_selection(10); }
// Enter opens or closes a folder and edits a file; e only edits.
void open(FilesTab& f, const Invocation& how) {
  if (how.key && how.key->code == KeyCode::Enter) f.activate_selected();
  else f.open_selected_in_editor();
}
// r and the toolbar's ↻.
void refresh(FilesTab& f, const Invocation&) { f.refresh(); }
// F2 and the delete keys act on the tree's selection, whichever panel has the focus.
void rename(FilesTab& f, const Invocation&) { f.begin_rename(); }
void trash(FilesTab& f, const Invocation&) { f.prompt_delete_selected(false); }
void delete_permanently(FilesTab& f, const Invocation&) { f.prompt_delete_selected(true); }

// -- the preview --

void scroll_preview(FilesTab& f, int lines) { f.preview.scroll = moved_by(f.preview.scroll, lines); }
void preview_up(FilesTab& f, const Invocation&) { scroll_preview(f, -1); }
void preview_down(FilesTab& f, const Invocation&) { scroll_preview(f, 1); }
void preview_page_up(FilesTab& f, const Invocation&) { scroll_preview(f, -20); }
void preview_page_down(FilesTab& f, const Invocation&) { scroll_preview(f, 20); }
void preview_sideways(FilesTab& f, const Invocation& how) {
  if (how.key) f.preview.hscroll = moved_by(f.preview.hscroll, sideways_columns(*how.key));
}
void preview_line_ends(FilesTab& f, const Invocation& how) {
  if (how.key) f.preview.hscroll = line_end_offset(*how.key);
}

// -- clicks: rows, toolbar, context menu, place mode --

void tree_row(FilesTab& f, const Invocation& how) {
  if (auto row = index_of(how.args, "row")) f.click_row(*row);
}
void tree_background(FilesTab& f, const Invocation&) { f.clear_selection(); }
void new_file(FilesTab& f, const Invocation&) { f.begin_create(false); }
void new_folder(FilesTab& f, const Invocation&) { f.begin_create(true); }
void collapse_all(FilesTab& f, const Invocation&) { f.collapse_all(); }
void menu_item(FilesTab& f, const Invocation& how) {
  const auto n = index_of(how.args, "item");
  if (!n || *n > static_cast<std::size_t>(ContextMenuItem::Reveal)) {
    f.close_tree_context_menu();
    return;
  }
  f.dispatch_context_menu_item(static_cast<ContextMenuItem>(*n));
}
void close_menu(FilesTab& f, const Invocation&) { f.close_tree_context_menu(); }
void place_into_root(FilesTab& f, const Invocation&) { f.request_file_copy(f.place_mode.sources, f.ctx().root()); }
// A folder row copies into it; anything else leaves place mode (unless a copy runs: its banner
// stays until it ends).
void place_into_row(FilesTab& f, const Invocation& how) {
  const auto& rows = f.tree.entries();
  const std::size_t row = index_of(how.args, "row").value_or(rows.size());
  if (row < rows.size() && rows[row].is_dir) f.request_file_copy(f.place_mode.sources, f.ctx().root() / rows[row].path);
  else if (!f.copy_slot.in_flight) f.exit_place_mode();
}

constexpr Where kSide = Where::Sidebar;
constexpr Where kMain = Where::Main;
constexpr Where kBoth = Where::Both;

// The prompt's rows come first: prompt_key runs these two alone.
constexpr std::size_t kPromptRows = 2;
constexpr Action<FilesTab> kActions[] = {
    {"files.deleteConfirm", Binding::None, kYes, kBoth, no_ready_prompt, confirm_delete},
    {"files.deleteCancel", Binding::None, kNo, kBoth, no_prompt, cancel_delete},
    // The tree, and the preview when it has the focus.
    {"files.up", Binding::Up, k::kUp, kSide, nullptr, up},
    {"files.down", Binding::Down, k::kDown, kSide, nullptr, down},
    {"files.pageUp", Binding::PageUp, k::kPageUp, kSide, nullptr, page_up},
    {"files.pageDown", Binding::PageDown, k::kPageDown, kSide, nullptr, page_down},
    {"files.preview.up", Binding::Up, k::kUp, kMain, nullptr, preview_up},
    {"files.preview.down", Binding::Down, k::kDown, kMain, nullptr, preview_down},
    {"files.preview.pageUp", Binding::PageUp, k::kPageUp, kMain, nullptr, preview_page_up},
    {"files.preview.pageDown", Binding::PageDown, k::kPageDown, kMain, nullptr, preview_page_down},
    {"files.preview.scrollSideways", Binding::HScroll, k::kHScroll, kMain, nullptr, preview_sideways},
    {"files.preview.scrollSidewaysFast", Binding::HScrollFast, k::kHScrollFast, kMain, nullptr, preview_sideways},
    {"files.preview.lineEnds", Binding::LineEnds, k::kLineEnds, kMain, nullptr, preview_line_ends},
    // Either panel: the tree's selection.
    {"files.open", Binding::OpenEditor, k::kOpenEditor, kBoth, nullptr, open, nullptr, &files_text::kHintOpen},
    {"files.refreshTree", Binding::Refresh, k::kRefresh, kBoth, nullptr, refresh, nullptr, &files_text::kHintRefresh},
    {"files.rename", Binding::Rename, k::kRename, kBoth, nullptr, rename, nullptr, &files_text::kHintRename},
    {"files.trash", Binding::Trash, k::kTrash, kBoth, nullptr, trash, nullptr, &files_text::kHintTrash},
    {"files.delete", Binding::Delete, k::kDelete, kBoth, nullptr, delete_permanently},
    // Clicks: a row, the space below the rows, the toolbar, the context menu, a drop target.
    {"files.treeRow", Binding::None, {}, kBoth, nullptr, tree_row},
    {"files.treeBackground", Binding::None, {}, kBoth, nullptr, tree_background},
    {"files.newFile", Binding::None, {}, kBoth, nullptr, new_file},
    {"files.newFolder", Binding::None, {}, kBoth, nullptr, new_folder},
    {"files.collapseAll", Binding::None, {}, kBoth, nullptr, collapse_all},
    {"files.contextMenuItem", Binding::None, {}, kBoth, nullptr, menu_item},
    {"files.closeContextMenu", Binding::None, {}, kBoth, nullptr, close_menu},
    {"files.placeIntoRoot", Binding::None, {}, kBoth, nullptr, place_into_root},
    {"files.placeIntoRow", Binding::None, {}, kBoth, nullptr, place_into_row},
};

auto warn_of(FilesTab& f) {
  return [&f](const i18n::Text& why) { f.ctx().toast(std::string(i18n::t(why)), Toast::Kind::Warning); };
}

}  // namespace

void render(tui::Frame& frame, FilesTab& files, const ViewContext& vc, const BodyAreas& areas) {
  const Canvas canvas{frame.buffer(), vc.hits};
  if (files.place_mode.active) {
    const place_panel::Pointer ptr =
        place_panel::render(canvas, files, files.tree_view, vc.sidebar(), areas.sidebar, files.ctx().now());
    files.set_place_hover(ptr.inside ? ptr.target : std::nullopt);
  } else {
    file_tree_panel::render(canvas, files, files.tree_view, vc.sidebar(), areas.sidebar);
  }
  // A folder selected in the tree says so, rather than asking for a file while a row is lit
  // (or showing the file selected before it).
  std::optional<std::string> folder_note;
  if (const files::TreeEntry* row = files.selected_row(); row && row->is_dir && !files.search_preview_target)
    folder_note = row->name + "/" + std::string(i18n::t(files_text::kFolderSelected));
  file_preview_panel::render_preview(
      frame, vc.theme, files.preview, files.search_preview_target ? &*files.search_preview_target : nullptr, areas.main,
      &vc.find, folder_note ? std::optional<std::string_view>(*folder_note) : std::nullopt);
}

void render_context_menu(tui::Frame& frame, const FilesState& files, const ViewContext& vc) {
  context_menu_panel::render(Canvas{frame.buffer(), vc.hits}, files.context_menu,
                             PanelLook{vc.theme, true, vc.pointer, nullptr}, frame.area());
}

Ran key(FilesTab& files, const term::KeyEvent& key, Side side) {
  return run_key<FilesTab>(kActions, files, key, side, warn_of(files));
}

Ran command(FilesTab& files, std::string_view id, const Value& args, Side side) {
  return run_command<FilesTab>(kActions, files, id, args, side, warn_of(files));
}

Ran prompt_key(FilesTab& files, const term::KeyEvent& key) {
  return run_key<FilesTab>(std::span(kActions).first(kPromptRows), files, key, Side::Sidebar, warn_of(files));
}

std::span<const ActionInfo> actions() {
  static const std::vector<ActionInfo> kInfo = describe<FilesTab>(kActions);
  return kInfo;
}

void hints(const FilesTab& files, Side side, std::vector<Hint>& out) {
  add_hints<FilesTab>(out, kActions, files, side);
}

void scroll(FilesTab& files, Side side, int lines) {
  if (side == Side::Main) {
    scroll_preview(files, lines);
    return;
  }
  ListView& list = files.tree_view.list;
  list.scroll = moved_by(list.scroll, lines);
}

void hscroll(FilesTab& files, Side side, int columns) {
  if (side == Side::Main) files.preview.hscroll = moved_by(files.preview.hscroll, columns);
}

bool status_line(tui::Buffer& buf, const FilesState& files, const Theme& theme, tui::Rect row, bool tab_shown) {
  if (place_panel::status_line(buf, files, theme, row)) return true;
  return tab_shown && tree_edit_view::draw_delete_prompt(buf, files, theme, row);
}

}  // namespace quor::ui::files_view
