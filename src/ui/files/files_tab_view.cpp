#include "ui/files/files_tab_view.h"

#include "app/app.h"
#include "ui/widgets/file_preview_panel.h"
#include "ui/files/file_tree_panel.h"
#include "ui/files/place_panel.h"
#include "ui/files/tree_edit_view.h"
#include "ui/widgets/tab_keys.h"

namespace quor::ui::files_tab_view {

namespace {

using keymap::Binding;
using term::KeyCode;
using term::KeyEvent;

PreviewState& preview(App& app) { return app.files.preview; }

// Up, Down and the page keys: the preview scrolls when it has the focus, else the selection
// moves (and the preview follows it).
void move(App& app, int rows, int lines) {
  if (app.focus_main) preview(app).scroll = moved_by(preview(app).scroll, lines);
  else files_tab::move_selection(app, rows);
}

void up(App& app, const KeyEvent&) { move(app, -1, -1); }
void down(App& app, const KeyEvent&) { move(app, 1, 1); }
void page_up(App& app, const KeyEvent&) { move(app, -10, -20); }
void page_down(App& app, const KeyEvent&) { move(app, 10, 20); }
void sideways(App& app, const KeyEvent& k) {
  if (app.focus_main) preview(app).hscroll = moved_by(preview(app).hscroll, sideways_columns(k));
}
void line_ends(App& app, const KeyEvent& k) {
  if (app.focus_main) preview(app).hscroll = line_end_offset(k);
}
// Enter opens or closes a folder and edits a file; e only edits.
void open(App& app, const KeyEvent& k) {
  if (k.code == KeyCode::Enter) files_tab::activate_selected(app);
  else files_tab::open_selected_in_editor(app);
}
void refresh(App& app, const KeyEvent&) { files_tab::refresh(app); }
// F2 and the delete keys act on the tree's selection, whichever panel has the focus.
void rename(App& app, const KeyEvent&) { files_tab::begin_rename(app); }
void trash(App& app, const KeyEvent&) { tree_edit::prompt_delete_selected(app, false); }
void delete_permanently(App& app, const KeyEvent&) { tree_edit::prompt_delete_selected(app, true); }

// The same keys with the tree or the preview focused; where they differ, the function asks.
constexpr TabKey kKeys[] = {
    {Binding::Up, up},
    {Binding::Down, down},
    {Binding::PageUp, page_up},
    {Binding::PageDown, page_down},
    {Binding::HScroll, sideways},
    {Binding::HScrollFast, sideways},
    {Binding::LineEnds, line_ends},
    {Binding::OpenEditor, open},
    {Binding::Refresh, refresh},
    {Binding::Rename, rename},
    {Binding::Trash, trash},
    {Binding::Delete, delete_permanently},
};

}  // namespace

void render(tui::Frame& frame, App& app, const BodyAreas& areas) {
  if (app.place_mode.active) place_panel::render(frame, app, areas.sidebar);
  else file_tree_panel::render(frame, app, areas.sidebar);
  file_preview_panel::render_preview(frame, app.theme, app.files.preview,
                                     app.files.search_preview_target ? &*app.files.search_preview_target : nullptr,
                                     areas.main, &app.search);
}

bool handle_key(const KeyEvent& key, App& app) { return run_tab_key(kKeys, key, app); }

void scroll(App& app, Side side, int lines) {
  if (side == Side::Main) preview(app).scroll = moved_by(preview(app).scroll, lines);
  else app.files.tree_view.list.scroll = moved_by(app.files.tree_view.list.scroll, lines);
}

void hscroll(App& app, Side side, std::uint16_t, int columns) {
  if (side == Side::Main) preview(app).hscroll = moved_by(preview(app).hscroll, columns);
}

std::span<const CommandEntry> commands() { return file_tree_panel::commands(); }

bool status_line(tui::Buffer& buf, const App& app, tui::Rect row) {
  if (place_panel::status_line(buf, app, row)) return true;
  return tree_edit_view::draw_delete_prompt(buf, app, row);
}

}  // namespace quor::ui::files_tab_view
