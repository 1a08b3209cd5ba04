/*
 * Draws the Git tab and handles its keys and wheel against the App. render shows a no-repository
 * hint across the whole body, or the status sidebar inside a border next to the diff. handle_key
 * looks the key up in kKeys. Movement handlers act on the diff or on the file list depending on
 * app.focus_main. The staging and prompt handlers forward a git_status_panel::Key to the status
 * panel, chosen from the key's character or code.
 */
#include "ui/git/git_tab_view.h"

#include "app/app.h"
#include "ui/chrome/body.h"
#include "ui/git/diff_panel.h"
#include "ui/git/git_status_panel.h"
#include "ui/widgets/tab_keys.h"

namespace quor::ui::git_tab_view {

namespace {

using keymap::Binding;
using term::KeyCode;
using term::KeyEvent;

// Up, Down and the page keys: the diff scrolls when it has the focus, else the selection moves.
void move(App& app, int list_step, int diff_step) {
  // Page keys move the diff twice as far as the list: 20 lines against 10 rows.
  if (app.focus_main) app.git.diff.scroll = moved_by(app.git.diff.scroll, diff_step);
  else app.git.navigate_files(list_step);
}

void up(App& app, const KeyEvent&) { move(app, -1, -1); }
void down(App& app, const KeyEvent&) { move(app, 1, 1); }
void page_up(App& app, const KeyEvent&) { move(app, -10, -20); }
void page_down(App& app, const KeyEvent&) { move(app, 10, 20); }
void sideways(App& app, const KeyEvent& k) {
  // With the sidebar focused nothing happens; the step in columns comes from the key itself.
  if (app.focus_main) app.git.diff.hscroll = moved_by(app.git.diff.hscroll, sideways_columns(k));
}
void line_ends(App& app, const KeyEvent& k) {
  // This sets the offset outright rather than stepping it, so repeated presses land on the same
  // column.
  if (app.focus_main) app.git.diff.hscroll = line_end_offset(k);
}
void open_editor(App& app, const KeyEvent&) {
  // Without a selection or a repository nothing opens; the selected path is relative and is joined
  // to the repository root.
  if (!app.git.selected_file || !app.has_repo()) return;
  app.open_in_editor(app.root() / *app.git.selected_file);
}
void toggle_mode(App& app, const KeyEvent&) { app.git.toggle_diff_mode(); }
void toggle_layout(App& app, const KeyEvent&) { app.git.toggle_diff_layout(); }

using git_status_panel::Key;
void stage_or_unstage(App& app, const KeyEvent& k) {
  // One binding serves both actions: 'u' unstages and any other key of the binding stages.
  git_status_panel::handle_key(app, k.ch == U'u' ? Key::Unstage : Key::Stage);
}
void discard_or_yes(App& app, const KeyEvent& k) {
  // 'y' answers an open prompt with yes, and any other key of the Discard binding asks to discard.
  git_status_panel::handle_key(app, k.ch == U'y' ? Key::Yes : Key::Discard);
}
void refresh(App& app, const KeyEvent&) { git_status_panel::handle_key(app, Key::Refresh); }
void toggle_tree(App& app, const KeyEvent&) { git_status_panel::handle_key(app, Key::ToggleTree); }
void cancel(App& app, const KeyEvent& k) {
  // Esc becomes Escape and every other Cancel key becomes No, so the panel can tell the two apart.
  git_status_panel::handle_key(app, k.code == KeyCode::Esc ? Key::Escape : Key::No);
}

// The same keys with the sidebar or the diff focused; where they differ, the function asks.
constexpr TabKey kKeys[] = {
    {Binding::Up, up},
    {Binding::Down, down},
    {Binding::PageUp, page_up},
    {Binding::PageDown, page_down},
    {Binding::HScroll, sideways},
    {Binding::HScrollFast, sideways},
    {Binding::LineEnds, line_ends},
    {Binding::OpenEditor, open_editor},
    {Binding::ToggleMode, toggle_mode},
    {Binding::ToggleLayout, toggle_layout},
    {Binding::StageUnstage, stage_or_unstage},
    {Binding::Discard, discard_or_yes},
    {Binding::Refresh, refresh},
    {Binding::ToggleTree, toggle_tree},
    {Binding::Cancel, cancel},
};

}  // namespace

void render(tui::Frame& frame, App& app, const BodyAreas& areas) {
  if (!app.has_repo()) {
    // Across the whole body: the hint is too long for a sidebar.
    render_no_repo(frame.buffer(), app.theme, areas.body);
    return;
  }
  // The status panel draws inside the area that bordered_sidebar leaves within its frame.
  git_status_panel::render(frame, app, bordered_sidebar(frame.buffer(), app.theme, areas.sidebar));
  diff_panel::render(frame, app, areas.main);
}

bool handle_key(const KeyEvent& key, App& app) { return run_tab_key(kKeys, key, app); }

void scroll(App& app, Side side, int lines) {
  // Over the main side the wheel scrolls the diff, and over the sidebar it scrolls the status
  // list, not the selection.
  if (side == Side::Main) app.git.diff.scroll = moved_by(app.git.diff.scroll, lines);
  else app.git.status.list.scroll = moved_by(app.git.status.list.scroll, lines);
}

void hscroll(App& app, Side side, std::uint16_t, int columns) {
  // The column argument is ignored, and the sidebar has no sideways scroll.
  if (side == Side::Main) app.git.diff.hscroll = moved_by(app.git.diff.hscroll, columns);
}

std::span<const CommandEntry> commands() { return git_status_panel::commands(); }

}  // namespace quor::ui::git_tab_view
