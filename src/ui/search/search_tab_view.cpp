/*
 * Draws the Search tab, the hit list in a bordered sidebar and the file preview in the main panel,
 * and routes its keys by focus. handle_key gives keys to input_key while the sidebar's query input
 * is focused; otherwise "i" focuses the input, and the rest go to the kKeys table. Each table
 * handler reads app.focus_main to act on the preview or on the hit list, and scroll and hscroll do
 * the same for the wheel by side. render_overlays draws the open palettes over everything.
 */
#include "ui/search/search_tab_view.h"

#include <vector>

#include "app/app.h"
#include "tui/widgets.h"
#include "ui/base/keymap.h"
#include "ui/widgets/file_preview_panel.h"
#include "ui/search/global_search_panel.h"
#include "ui/search/quick_open_panel.h"
#include "ui/search/search_texts.h"
#include "ui/widgets/tab_keys.h"

namespace quor::ui::search_tab_view {

namespace {

using keymap::Binding;
using term::KeyCode;
using term::KeyEvent;
using term::Mods;

// Theme entries of the sidebar's frame: inactive border, title, focused border.
constexpr std::size_t kBorder = 5, kTitle = 15, kFocusedBorder = 17;
// Lines moved by PageUp or PageDown over the preview, whatever the preview's height.
constexpr std::size_t kPreviewPage = 20;

// "i" focuses the query like "/"; the shared key table has no binding for it.
constexpr keymap::Chord kFocusInput{KeyCode::Char, U'i', {}};

PreviewState& preview(App& app) { return app.files.preview; }
GlobalSearchState& gs(App& app) { return app.global_search; }
// The hit list's last drawn height, at least 1, so a page move is never zero.
std::ptrdiff_t page_of(const App& app) { return std::max<std::ptrdiff_t>(app.global_search.list_height, 1); }

void scroll_preview(App& app, std::ptrdiff_t lines) { preview(app).scroll = moved_by(preview(app).scroll, lines); }

// Up and Down (and k / j, Ctrl+P / Ctrl+N): the preview scrolls with the main panel focused
// (not for the Control chords), the selection moves with the sidebar's.
void vertical(App& app, const KeyEvent& k, std::ptrdiff_t dir) {
  if (app.focus_main) {
    if (!k.mods.has(Mods::Control)) scroll_preview(app, dir);
  } else {
    global_search::move_selection_by(app, dir);
  }
}
void up(App& app, const KeyEvent& k) { vertical(app, k, -1); }
void down(App& app, const KeyEvent& k) { vertical(app, k, 1); }
void page(App& app, const KeyEvent& k) {
  // PageUp goes back; any other key bound to paging goes forward.
  const std::ptrdiff_t dir = k.code == KeyCode::PageUp ? -1 : 1;
  if (app.focus_main) scroll_preview(app, dir * static_cast<std::ptrdiff_t>(kPreviewPage));
  else global_search::move_selection_by(app, dir * page_of(app));
}
void sideways(App& app, const KeyEvent& k) {
  const int n = sideways_columns(k);
  if (app.focus_main) {
    preview(app).hscroll = moved_by(preview(app).hscroll, n);
  } else {
    // The hit list's sideways scroll is capped at kMaxHscroll; the preview's is not capped here.
    gs(app).hscroll = std::min(moved_by(gs(app).hscroll, n), GlobalSearchState::kMaxHscroll);
  }
}
void line_ends(App& app, const KeyEvent& k) {
  if (app.focus_main) preview(app).hscroll = line_end_offset(k);
  else gs(app).hscroll = std::min(line_end_offset(k), GlobalSearchState::kMaxHscroll);
}
void enter_or_e(App& app, const KeyEvent& k) {
  // Only Enter accepts; the binding's other keys do nothing here.
  if (k.code == KeyCode::Enter) global_search::accept(app);
}
void focus_input(App& app, const KeyEvent&) {
  // Has effect only while the sidebar has the focus.
  if (!app.focus_main) gs(app).input_focused = true;
}
// r searches again: forgetting the last query makes the debounce send it once more.
void search_again(App& app, const KeyEvent&) {
  // Does nothing over the preview or with an empty query.
  if (app.focus_main || gs(app).query.empty()) return;
  gs(app).last_query.clear();
  global_search::edited(app);
}

// Both paging bindings share one handler, as do both sideways bindings.
constexpr TabKey kKeys[] = {
    {Binding::Up, up},
    {Binding::Down, down},
    {Binding::PageUp, page},
    {Binding::PageDown, page},
    {Binding::HScroll, sideways},
    {Binding::HScrollFast, sideways},
    {Binding::LineEnds, line_ends},
    {Binding::OpenEditor, enter_or_e},
    {Binding::FindForward, focus_input},
    {Binding::Refresh, search_again},
};

// Keys while the query input has the focus: the selection keys, Esc, and the editing keys.
bool input_key(const KeyEvent& k, App& app) {
  // Returns true when the key was used; Esc leaves the input but keeps the query.
  switch (k.code) {
    case KeyCode::Enter: global_search::accept(app); return true;
    case KeyCode::Esc: gs(app).input_focused = false; return true;
    default: break;
  }
  // Selection keys are tried before editing so they move through the hits instead of reaching the
  // line input.
  if (global_search_panel::selection_key(k, app, global_search::move_selection_by)) return true;
  return global_search_panel::edit_query(k, app);
}

std::vector<CommandEntry> all_commands() {
  std::vector<CommandEntry> out;
  // Global search commands come first, then quick open's, appended as they are.
  for (const CommandEntry& c : global_search_panel::commands()) out.push_back(c);
  for (const CommandEntry& c : quick_open_panel::commands()) out.push_back(c);
  return out;
}

}  // namespace

void render_sidebar(tui::Frame& frame, App& app, tui::Rect area) {
  const Theme& th = app.theme;
  const bool focused = gs(app).input_focused;
  tui::Block block = tui::Block::bordered();
  block.border_style = tui::fg(th[focused ? kFocusedBorder : kBorder]);
  const std::string_view title = focused ? i18n::t(i18n::Msg::tab_search) : i18n::t(search_texts::kSearchTabTitleHint);
  block.title = tui::Line::styled(std::string(title), tui::fg(th[kTitle]).bold());
  tui::render_block(block, area, frame.buffer());
  const tui::Rect inner = block.inner(area);
  // The body is active only while the input is focused and the sidebar, not the main panel, has
  // the focus.
  if (inner.height >= 3) global_search_panel::render_body(frame, app, inner, focused && !app.focus_main);
}

void render(tui::Frame& frame, App& app, const BodyAreas& areas) {
  render_sidebar(frame, app, areas.sidebar);
  const auto& target = app.files.search_preview_target;
  // With no selected hit the preview gets a null target.
  file_preview_panel::render_preview(frame, app.theme, app.files.preview, target ? &*target : nullptr, areas.main, &app.search);
}

bool handle_key(const KeyEvent& key, App& app) {
  // Input focus matters only while the sidebar has the focus; over the preview, keys take the
  // usual path.
  if (!app.focus_main && gs(app).input_focused) return input_key(key, app);
  // Checked before the table, so "i" focuses the input in either focus (focus_input ignores it
  // over the preview).
  if (keymap::matches(kFocusInput, key)) {
    focus_input(app, key);
    return true;
  }
  return run_tab_key(kKeys, key, app);
}

void scroll(App& app, Side side, int lines) {
  // Over the preview the wheel scrolls lines; over the sidebar it moves the selection by that many
  // hits.
  if (side == Side::Main) scroll_preview(app, lines);
  else global_search::move_selection_by(app, lines);
}

void hscroll(App& app, Side side, std::uint16_t, int columns) {
  if (side == Side::Main) preview(app).hscroll = moved_by(preview(app).hscroll, columns);
  else gs(app).hscroll = std::min(moved_by(gs(app).hscroll, columns), GlobalSearchState::kMaxHscroll);
}

std::span<const CommandEntry> commands() {
  // Built once, on the first call.
  static const std::vector<CommandEntry> table = all_commands();
  return table;
}

void render_overlays(tui::Frame& frame, App& app) {
  // Quick open is drawn first, so global search lies on top when both are open.
  if (app.quick_open.open) quick_open_panel::render(frame, app, frame.area());
  if (app.global_search.open) global_search_panel::render(frame, app, frame.area());
}

}  // namespace quor::ui::search_tab_view
