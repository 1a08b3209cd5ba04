// The Search tab's drawing and its action table: the query and hits in the sidebar, the
// preview in the main panel, every key (by focus) and click command of the tab, the wheel.
#include "ui/search/search_view.h"

#include <algorithm>

#include "app/base/view_state.h"
#include "core/i18n.h"
#include "tui/widgets.h"
#include "ui/base/line_input.h"
#include "ui/files/file_preview_panel.h"
#include "ui/search/global_search_panel.h"
#include "ui/search/quick_open_panel.h"
#include "ui/search/search_texts.h"
#include "ui/widgets/tab_keys.h"

namespace quor::ui::search_view {

namespace {

using keymap::Binding;
using term::KeyCode;
namespace k = keymap::keys;

constexpr i18n::Text kTitleHint{" ⌕ Search · / to search ", " ⌕ 搜索 · / 开始搜索 "};

constexpr std::ptrdiff_t kPreviewPage = 20;

// -- guards --

// The hit list's keys wait while the query input takes the keys, and the input's wait
// while it does not.
const i18n::Text* typing(const SearchTab& t) { return t.search.input_focused ? &kUnavailable : nullptr; }
const i18n::Text* not_typing(const SearchTab& t) { return t.search.input_focused ? nullptr : &kUnavailable; }
const i18n::Text* typing_or_no_query(const SearchTab& t) {
  return t.search.input_focused || t.search.query.empty() ? &kUnavailable : nullptr;
}
// The sidebar's clicks are for the tab shown.
const i18n::Text* off_tab(const SearchTab& t) {
  return t.search.ctx().host().current_tab() == Tab::Search ? nullptr : &kUnavailable;
}

std::optional<std::size_t> index_of(const Value& args) {
  const auto n = args.get_number("index");
  if (!n || !(*n >= 0)) return std::nullopt;
  return static_cast<std::size_t>(*n);
}

// -- the preview (main panel) --

void preview_by(SearchTab& t, std::ptrdiff_t lines) { t.preview.scroll = moved_by(t.preview.scroll, lines); }
void preview_up(SearchTab& t, const Invocation&) { preview_by(t, -1); }
void preview_down(SearchTab& t, const Invocation&) { preview_by(t, 1); }
void preview_page_up(SearchTab& t, const Invocation&) { preview_by(t, -kPreviewPage); }
void preview_page_down(SearchTab& t, const Invocation&) { preview_by(t, kPreviewPage); }
void preview_sideways(SearchTab& t, const Invocation& how) {
  if (how.key) t.preview.hscroll = moved_by(t.preview.hscroll, sideways_columns(*how.key));
}
void preview_line_ends(SearchTab& t, const Invocation& how) {
  if (how.key) t.preview.hscroll = line_end_offset(*how.key);
}

// -- the hit list (sidebar) --

std::ptrdiff_t page(const SearchTab& t) { return std::max<std::ptrdiff_t>(t.search.view.list.height, 1); }
void up(SearchTab& t, const Invocation&) { t.search.move_selection_by(-1); }
void down(SearchTab& t, const Invocation&) { t.search.move_selection_by(1); }
void page_up(SearchTab& t, const Invocation&) { t.search.move_selection_by(-page(t)); }
void page_down(SearchTab& t, const Invocation&) { t.search.move_selection_by(page(t)); }
void list_sideways(SearchTab& t, const Invocation& how) {
  if (how.key) t.search.scroll_sideways(sideways_columns(*how.key));
}
void list_line_ends(SearchTab& t, const Invocation& how) {
  if (how.key) t.search.view.hscroll = std::min(line_end_offset(*how.key), GlobalSearchState::kMaxHscroll);
}
void focus_input(SearchTab& t, const Invocation&) { t.search.focus_input(); }
void unfocus_input(SearchTab& t, const Invocation&) { t.search.input_focused = false; }
void search_again(SearchTab& t, const Invocation&) { t.search.search_again(); }
void accept(SearchTab& t, const Invocation&) { t.search.accept(); }

// A click on a hit selects it and previews it; a double click opens it.
void hit(SearchTab& t, const Invocation& how) {
  const auto i = index_of(how.args);
  if (!i || *i >= t.search.hits.size()) return;
  t.search.select(*i);
  t.search.navigate_to_selected();
}
void accept_hit(SearchTab& t, const Invocation& how) {
  const auto i = index_of(how.args);
  if (!i || *i >= t.search.hits.size()) return;
  t.search.select(*i);
  t.search.accept();
}

constexpr keymap::Chord kPreviewUp[] = {k::key(KeyCode::Up), k::ch('k')};  // Ctrl+P: nothing over the preview
constexpr keymap::Chord kPreviewDown[] = {k::key(KeyCode::Down), k::ch('j')};
constexpr keymap::Chord kInputUp[] = {k::key(KeyCode::Up), k::ch('k', k::kCtrl), k::ch('p', k::kCtrl)};
constexpr keymap::Chord kInputDown[] = {k::key(KeyCode::Down), k::ch('j', k::kCtrl), k::ch('n', k::kCtrl)};
constexpr keymap::Chord kFocusInput[] = {k::ch('/'), k::ch('i')};
constexpr keymap::Chord kEnter[] = {k::key(KeyCode::Enter)};

constexpr Where kSide = Where::Sidebar;
constexpr Where kMain = Where::Main;
constexpr Where kBoth = Where::Both;

constexpr Action<SearchTab> kActions[] = {
    // The main panel: the preview.
    {"search.preview.up", Binding::Up, kPreviewUp, kMain, nullptr, preview_up},
    {"search.preview.down", Binding::Down, kPreviewDown, kMain, nullptr, preview_down},
    {"search.preview.pageUp", Binding::PageUp, k::kPageUp, kMain, nullptr, preview_page_up},
    {"search.preview.pageDown", Binding::PageDown, k::kPageDown, kMain, nullptr, preview_page_down},
    {"search.preview.scrollSideways", Binding::HScroll, k::kHScroll, kMain, nullptr, preview_sideways},
    {"search.preview.scrollSidewaysFast", Binding::HScrollFast, k::kHScrollFast, kMain, nullptr, preview_sideways},
    {"search.preview.lineEnds", Binding::LineEnds, k::kLineEnds, kMain, nullptr, preview_line_ends},
    // The sidebar's hit list, while the query input does not take the keys.
    {"search.up", Binding::Up, k::kUp, kSide, typing, up},
    {"search.down", Binding::Down, k::kDown, kSide, typing, down},
    {"search.pageUp", Binding::PageUp, k::kPageUp, kSide, typing, page_up},
    {"search.pageDown", Binding::PageDown, k::kPageDown, kSide, typing, page_down},
    {"search.scrollSideways", Binding::HScroll, k::kHScroll, kSide, typing, list_sideways},
    {"search.scrollSidewaysFast", Binding::HScrollFast, k::kHScrollFast, kSide, typing, list_sideways},
    {"search.lineEnds", Binding::LineEnds, k::kLineEnds, kSide, typing, list_line_ends},
    {"search.again", Binding::Refresh, k::kRefresh, kSide, typing_or_no_query, search_again, nullptr,
     &search_view_text::kHintAgain},
    // Also the click on the query line.
    {"search.focusInput", Binding::None, kFocusInput, kSide, off_tab, focus_input, nullptr,
     &search_view_text::kHintQuery},
    // The query input: its editing keys are the line input's (key() below); these are the rest.
    {"search.input.up", Binding::None, kInputUp, kSide, not_typing, up},
    {"search.input.down", Binding::None, kInputDown, kSide, not_typing, down},
    {"search.input.pageUp", Binding::None, k::kPageUp, kSide, not_typing, page_up},
    {"search.input.pageDown", Binding::None, k::kPageDown, kSide, not_typing, page_down},
    {"search.input.leave", Binding::None, k::kEsc, kSide, not_typing, unfocus_input},
    // Every focus.
    {"search.accept", Binding::None, kEnter, kBoth, nullptr, accept, nullptr, &search_view_text::kHintOpen},
    // Clicks only.
    {"search.hit", Binding::None, {}, kBoth, off_tab, hit},
    {"search.acceptHit", Binding::None, {}, kBoth, nullptr, accept_hit},
};

auto warn_of(SearchTab& t) {
  return [&t](const i18n::Text& why) { t.search.ctx().toast(std::string(i18n::t(why)), Toast::Kind::Warning); };
}

// The sidebar: the query and the hits in a bordered block, active while the input is focused.
void render_sidebar(tui::Frame& frame, GlobalSearch& s, const ViewContext& vc, tui::Rect area) {
  const Theme& th = vc.theme;
  const bool focused = s.input_focused;
  tui::Block block = tui::Block::bordered();
  block.border_style = tui::fg(focused ? th.accent : th.border);
  const std::string_view title = focused ? i18n::t(kTabLabel) : i18n::t(kTitleHint);
  block.title = tui::Line::styled(std::string(title), tui::fg(th.text).bold());
  tui::render_block(block, area, frame.buffer());
  const tui::Rect inner = block.inner(area);
  if (inner.height >= 3)
    global_search_panel::render_body(frame, vc.hits, s, s.view, vc.sidebar(), inner, focused && !vc.focus_main);
}

}  // namespace

void render(tui::Frame& frame, SearchTab tab, const SearchPreviewTarget* hit, const ViewContext& vc,
            const BodyAreas& areas) {
  render_sidebar(frame, tab.search, vc, areas.sidebar);
  file_preview_panel::render_preview(frame, vc.theme, tab.preview, hit, areas.main, &vc.find);
}

Ran key(SearchTab tab, const term::KeyEvent& key, Side side) {
  GlobalSearch& s = tab.search;
  // Enter, Esc and the keys a line does not know are the table's.
  if (side == Side::Sidebar && s.input_focused &&
      line_input::handle(s.query, s.cursor, key, {.edited = [&s] { s.edited(); }}, kMaxQueryBytes)) {
    return Ran::Done;
  }
  return run_key<SearchTab>(kActions, tab, key, side, warn_of(tab));
}

Ran command(SearchTab tab, std::string_view id, const Value& args, Side side) {
  return run_command<SearchTab>(kActions, tab, id, args, side, warn_of(tab));
}

std::span<const ActionInfo> actions() {
  static const std::vector<ActionInfo> kInfo = describe<SearchTab>(kActions);
  return kInfo;
}

void hints(SearchTab tab, Side side, std::vector<Hint>& out) {
  const std::size_t first = out.size();
  add_hints<SearchTab>(out, kActions, tab, side);
  // While the query has the focus, the line input types the characters.
  if (side == Side::Sidebar && tab.search.input_focused)
    out.erase(std::remove_if(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                             [](const Hint& h) {
                               return h.key.code == KeyCode::Char && !h.key.mods.has(term::Mods::Control) &&
                                      !h.key.mods.has(term::Mods::Alt);
                             }),
              out.end());
}

void scroll(SearchTab tab, Side side, int lines) {
  if (side == Side::Main) preview_by(tab, lines);
  else tab.search.move_selection_by(lines);
}

void hscroll(SearchTab tab, Side side, std::uint16_t, int columns) {
  if (side == Side::Main) tab.preview.hscroll = moved_by(tab.preview.hscroll, columns);
  else tab.search.scroll_sideways(columns);
}

void render_overlays(tui::Frame& frame, QuickOpen& quick_open, GlobalSearch& search, const ViewContext& vc) {
  if (quick_open.open) quick_open_panel::render(frame, vc.hits, quick_open, quick_open.view, vc.theme, frame.area());
  // A palette has the keyboard whichever panel had it.
  const PanelLook palette{vc.theme, true, vc.pointer, &vc.find};
  if (search.open) global_search_panel::render(frame, vc.hits, search, search.view, palette, frame.area());
}

}  // namespace quor::ui::search_view
