/*
 * Draws the global content search, either as a palette over the screen or as a tab body (Place),
 * and routes the palette's keys and mouse to GlobalSearch. render_body draws the query line, a
 * rule, the hits or a note, and a footer. It stores the list height in the PaletteView so page
 * moves can use it. Each hit line gets a click region whose pick/accept ids depend on Place.
 * hit_spans builds a line from a location shortened to fit plus the text with its match
 * highlighted. key tries a space chord before the query gets the key.
 */
#include "ui/search/global_search_panel.h"

#include <algorithm>
#include <string>

#include "core/i18n.h"
#include "core/utf8.h"
#include "tui/buffer.h"
#include "tui/widgets.h"
#include "tui/width.h"
#include "ui/base/actions.h"
#include "ui/widgets/list_view.h"
#include "ui/widgets/text_view.h"

namespace quor::ui::global_search_panel {

namespace {

using keymap::Binding;
using term::KeyCode;
using term::KeyEvent;
using term::MouseEvent;
using tui::Span;
using tui::Style;
namespace k = keymap::keys;

constexpr i18n::Text kTitle{" Global Search ", " 全局搜索 "};
constexpr i18n::Text kTypeToSearchContents{"Type to search file contents…", "输入以搜索文件内容…"};
constexpr i18n::Text kPressToSearch{"Press / or i to start searching", "按 / 或 i 开始搜索"};
constexpr i18n::Text kScanning{"Scanning…", "扫描中…"};
constexpr i18n::Text kNoMatches{"No matches", "没有匹配"};
constexpr i18n::Text kScanningNote{" · scanning…", " · 扫描中…"};
constexpr i18n::Text kRefineNote{"+ (refine)", "+ (请细化)"};

// The longest tail of `text` that fits in `columns`.
std::string_view tail_fitting(std::string_view text, std::size_t columns) {
  // Walks back one code point at a time while the tail still fits. Example: "abcdef" in 3 columns
  // gives "def". The result is empty when even the last character is too wide.
  std::size_t start = text.size();
  while (start > 0) {
    const std::size_t prev = utf8::prev(text, start);
    if (tui::str_width(text.substr(prev)) > columns) break;
    start = prev;
  }
  return text.substr(start);
}

constexpr std::string_view kIndexKey = "index";

// Wraps a hit index under kIndexKey, where pick_hit and accept_hit read it.
Value index_arg(std::size_t i) { return palette::row_arg(kIndexKey, i); }

// The click commands of a hit line, by where the body is drawn.
struct HitCommands {
  std::string_view pick, accept;
};
HitCommands hit_commands(Place place) {
  // Only the Palette ids are in this file's kActions; the tab body's search.* ids are handled by
  // whatever runs that tab's commands.
  if (place == Place::Palette) return {"globalSearch.pickHit", "globalSearch.acceptHit"};
  return {"search.hit", "search.acceptHit"};
}

// -- the palette's actions --

// What the palette's actions work on: the feature, and whether Ctrl+C asked to quit.
struct Env {
  // quit is set only by interrupt, after the palette is closed.
  GlobalSearch& s;
  bool quit = false;
};

// Falls back to 1 when render_body has not yet set a list height.
std::ptrdiff_t page(const Env& e) { return std::max<std::ptrdiff_t>(e.s.view.list.height, 1); }

void accept(Env& e, const Invocation&) { e.s.accept(); }
void show_in_tab(Env& e, const Invocation&) { e.s.show_in_tab(); }
void close(Env& e, const Invocation&) { e.s.close_palette(); }
void interrupt(Env& e, const Invocation&) {
  e.s.close_palette();
  e.quit = true;
}
// No preview follows while the palette covers it.
void up(Env& e, const Invocation&) { e.s.move_selection(-1); }
void down(Env& e, const Invocation&) { e.s.move_selection(1); }
void page_up(Env& e, const Invocation&) { e.s.move_selection(-page(e)); }
void page_down(Env& e, const Invocation&) { e.s.move_selection(page(e)); }
// A press on a hit selects it without following it in the preview (the palette covers it);
// a double click opens it.
void pick_hit(Env& e, const Invocation& how) {
  // A missing index does nothing.
  if (auto i = palette::row_of(how.args, kIndexKey)) e.s.select(*i);
}
void accept_hit(Env& e, const Invocation& how) {
  const auto i = palette::row_of(how.args, kIndexKey);
  // A missing index, or one past the current hits, does nothing, so accept never runs on a
  // selection the click did not set.
  if (!i || *i >= e.s.hits.size()) return;
  e.s.select(*i);
  e.s.accept();
}

constexpr keymap::Chord kEnter[] = {k::key(KeyCode::Enter)};
// Ctrl+Enter and Alt+Enter both show the hit in a tab.
constexpr keymap::Chord kShowInTab[] = {k::key(KeyCode::Enter, k::kCtrl), k::key(KeyCode::Enter, term::Mods::Alt)};
constexpr keymap::Chord kInterrupt[] = {k::ch('c', k::kCtrl)};
constexpr keymap::Chord kUp[] = {k::key(KeyCode::Up), k::ch('k', k::kCtrl), k::ch('p', k::kCtrl)};
constexpr keymap::Chord kDown[] = {k::key(KeyCode::Down), k::ch('j', k::kCtrl), k::ch('n', k::kCtrl)};

// All actions have Binding::None and Where::Both. The last two have no chord and are reached only
// through hit regions drawn with Place::Palette.
constexpr Action<Env> kActions[] = {
    {"globalSearch.accept", Binding::None, kEnter, Where::Both, nullptr, accept},
    {"globalSearch.showInTab", Binding::None, kShowInTab, Where::Both, nullptr, show_in_tab},
    {"globalSearch.close", Binding::None, k::kEsc, Where::Both, nullptr, close},
    {"globalSearch.interrupt", Binding::None, kInterrupt, Where::Both, nullptr, interrupt},
    {"globalSearch.up", Binding::None, kUp, Where::Both, nullptr, up},
    {"globalSearch.down", Binding::None, kDown, Where::Both, nullptr, down},
    {"globalSearch.pageUp", Binding::None, k::kPageUp, Where::Both, nullptr, page_up},
    {"globalSearch.pageDown", Binding::None, k::kPageDown, Where::Both, nullptr, page_down},
    // Clicks on a hit line.
    {"globalSearch.pickHit", Binding::None, {}, Where::Both, nullptr, pick_hit},
    {"globalSearch.acceptHit", Binding::None, {}, Where::Both, nullptr, accept_hit},
};

// -- drawing --

void draw_hits(tui::Buffer& buf, HitTestRegistry& regions, const GlobalSearchState& s, PaletteView& view,
               const PanelLook& look, tui::Rect list, Place place) {
  const Theme& th = look.theme;
  const list_view::Window win = palette::place_list(view, s.hits.size(), list.height, s.selected);
  // Caps the shared horizontal scroll at kMaxHscroll, writing the cap back into the view.
  view.hscroll = std::min(view.hscroll, GlobalSearchState::kMaxHscroll);
  const HitCommands ids = hit_commands(place);
  for (std::size_t i = 0; i < win.count; ++i) {
    const std::size_t index = win.first + i;
    const tui::Rect line = list.row(static_cast<std::uint16_t>(i));
    const bool selected = index == s.selected;
    // Rows are coloured by selection first, then pointer hover; other rows have no background.
    std::optional<tui::Color> bg;
    // The selection in the quieter colour while the preview has the keyboard focus, as the
    // other tabs' lists show it.
    if (selected) bg = th.selected_row(look.focused).bg;
    else if (list_view::hovered(look.pointer, line)) bg = th.hover_bg;
    // The palette gives the location a fixed width. The tab body narrows it as the list narrows,
    // through location_columns.
    const std::size_t columns = place == Place::Palette ? kLocationColumns : location_columns(list.width);
    const std::vector<Span> spans = hit_spans(s.hits[index], selected, bg, th, columns);
    const std::vector<tui::SpanRef> refs(spans.begin(), spans.end());
    text_view::draw_text(buf, line.x, line.y, refs, view.hscroll, line.width, bg);
    // Recoloured after drawing so the selection's colours cover the whole line, including the
    // match highlight.
    if (selected) list_view::recolour_selected(buf, line, th.selected_row(look.focused));
    const ClickAction action = click::Command{Command{std::string(ids.pick), index_arg(index)},
                                              Command{std::string(ids.accept), index_arg(index)}};
    regions.add(line.x, line.y, line.width, 1, action);
  }
}

std::string footer(const GlobalSearchState& s, const PaletteView& view) {
  // Example: "3 / 40 · ←8 · scanning…". The "+ (refine)" note follows the kMaxHits count when the
  // hits were cut off.
  std::string out = std::to_string(s.hits.empty() ? 0 : s.selected + 1) + " / " + std::to_string(s.hits.size());
  if (view.hscroll != 0) out += " · ←" + std::to_string(view.hscroll);
  if (s.search_slot.in_flight) out += i18n::t(kScanningNote);
  if (s.truncated) out += " · " + std::to_string(GlobalSearchState::kMaxHits) + std::string(i18n::t(kRefineNote));
  return out;
}

}  // namespace

tui::Rect geometry(tui::Rect screen) {
  // Height is three quarters of the screen, clamped to [10, 32] and never taller than the screen.
  // Width is 90% minus 2, clamped to [30, 120] and never wider. Example: 120x40 gives 106x30;
  // 30x12 gives 30x10.
  const std::uint16_t h = std::min<std::uint16_t>(std::clamp(screen.height * 3 / 4, 10, 32), screen.height);
  const int w9 = screen.width * 9 / 10 - 2;
  const std::uint16_t w = std::min<std::uint16_t>(static_cast<std::uint16_t>(std::clamp(w9, 30, 120)), screen.width);
  return screen.centered(w, h);
}

std::string location(std::string_view display_path, std::uint64_t line, std::size_t columns) {
  // At least 2 columns, so columns - 1 below leaves room for one character after the ellipsis.
  columns = std::max<std::size_t>(columns, 2);
  // line is 0-based; the shown number is 1-based.
  const std::string number = ":" + std::to_string(line + 1);
  std::string full = std::string(display_path) + number;
  if (tui::str_width(full) <= columns) return full;
  const std::size_t slash = display_path.rfind('/');
  if (slash != std::string_view::npos) {
    std::string short_form = "…/" + std::string(display_path.substr(slash + 1)) + number;
    if (tui::str_width(short_form) <= columns) return short_form;
  }
  return "…" + std::string(tail_fitting(full, columns - 1));
}

std::size_t location_columns(std::size_t width) {
  // The text keeps at least 16 columns beside the location, its padding and " │ ".
  constexpr std::size_t kTextRoom = 16, kFrame = 4;
  // Example: width 60 leaves 40, then clamped to [12, kLocationColumns]. Width 30 leaves 10, and
  // width 10 leaves 0; both are raised to 12.
  return std::clamp<std::size_t>(width > kTextRoom + kFrame ? width - kTextRoom - kFrame : 0, 12, kLocationColumns);
}

std::vector<Span> hit_spans(const MatchHit& hit, bool selected, std::optional<tui::Color> bg, const Theme& th,
                            std::size_t columns) {
  Style base;
  base.bg = bg;
  std::vector<Span> out;
  out.reserve(6);
  // The location with its leading space is padded to columns + 1, so the " │ " separators line up
  // across rows.
  std::string loc = " " + location(hit.display_path, hit.line, columns);
  const std::size_t w = tui::str_width(loc);
  if (w < columns + 1) loc.append(columns + 1 - w, ' ');
  out.push_back(Span{std::move(loc), base.fg_(th.muted)});
  out.push_back(Span{" │ ", base.fg_(th.border)});
  const std::string_view text = hit.text;
  // Match offsets are clamped into the text, with end never before start. Example: "let x =
  // parse(y)" with match 8..13 splits into "let x = ", a bold "parse", and "(y)".
  const std::size_t start = std::min(hit.match_start, text.size());
  const std::size_t end = std::clamp(hit.match_end, start, text.size());
  const Style plain = base.fg_(th.text);
  if (start > 0) out.push_back(Span{std::string(text.substr(0, start)), plain});
  if (end > start)
    out.push_back(Span{std::string(text.substr(start, end - start)),
                       plain.bg_(selected ? th.current_match_bg : th.match_bg).bold()});
  if (end < text.size()) out.push_back(Span{std::string(text.substr(end)), plain});
  return out;
}

void render_body(tui::Frame& frame, HitTestRegistry& hits, const GlobalSearchState& s, PaletteView& view,
                 const PanelLook& look, tui::Rect area, bool active, Place place) {
  // Needs rows for the query, the rule and one hit.
  if (area.height < 3 || area.width == 0) return;
  const Theme& th = look.theme;
  tui::Buffer& buf = frame.buffer();

  const Style prompt = active ? tui::fg(th.accent).bold() : tui::fg(th.muted);
  palette::draw_query(frame, area.row(0), s.query, active ? std::optional(s.cursor) : std::nullopt, prompt,
                      tui::fg(active ? th.text : th.muted));
  // When inactive, the query row becomes a click region that issues search.focusInput, with no
  // accepting command.
  if (!active) hits.add(area.x, area.y, area.width, 1, click::Command{Command{"search.focusInput", {}}, std::nullopt});
  palette::draw_rule(buf, area.x, tui::sat_u16(area.y + 1u), area.width, tui::fg(th.border));

  const std::uint16_t h = area.height;
  // Same split as the history palette: the footer row is reserved only when there are 5 or more
  // rows, matching the h > 4 check below.
  const auto list_height = static_cast<std::uint16_t>(h >= 5 ? h - 3 : h - 2);
  view.list.height = list_height;
  const tui::Rect list{area.x, tui::sat_u16(area.y + 2u), area.width, list_height};
  if (!s.hits.empty()) {
    draw_hits(buf, hits, s, view, look, list, place);
  } else {
    // "No matches" only once the search of this very query has finished: while the query
    // waits for its pause, or its search runs, the list is not empty for want of matches.
    const bool pending = s.search_slot.in_flight || s.edited_at || s.query != s.last_query;
    const i18n::Text& text =
        !s.query.empty() ? (pending ? kScanning : kNoMatches) : (active ? kTypeToSearchContents : kPressToSearch);
    palette::draw_note(buf, list, i18n::t(text), th.muted);
  }

  if (h > 4) palette::draw_footer(buf, area, footer(s, view), tui::fg(th.muted));
}

void render(tui::Frame& frame, HitTestRegistry& hits, const GlobalSearchState& s, PaletteView& view,
            const PanelLook& look, tui::Rect screen) {
  const Theme& th = look.theme;
  const tui::Rect area = geometry(screen);
  view.rect = area;
  tui::render_clear(area, frame.buffer());
  tui::Block block = tui::Block::bordered();
  block.border_style = tui::fg(th.accent);
  block.title = tui::Line::styled(std::string(i18n::t(kTitle)), tui::fg(th.text).bold());
  tui::render_block(block, area, frame.buffer());
  // The palette form is always active and uses Place::Palette, so its hit regions use this file's
  // globalSearch.* commands.
  render_body(frame, hits, s, view, look, block.inner(area), true, Place::Palette);
}

palette::KeyOutcome key(GlobalSearch& search, const KeyEvent& k) {
  // palette::space_chord reads space_at, whether the query is empty, the time and the leader
  // delay. A key that starts a chord is consumed. A key that completes one is also consumed, and
  // closes the palette only when it is f or F.
  switch (palette::space_chord(k, search.space_at, search.query.empty(), search.ctx().now(),
                               search.ctx().delays().leader)) {
    case palette::Chord::Completed:
      if (k.ch == U'f' || k.ch == U'F') search.close_palette();
      return palette::KeyOutcome::Done;
    case palette::Chord::Started: return palette::KeyOutcome::Done;
    case palette::Chord::None: break;
  }
  return palette::handle_key<Env>(k, {search.query, search.cursor, kMaxQueryBytes, [&search] { search.edited(); }},
                                  kActions, Env{search});
}

void mouse(GlobalSearch& search, const MouseEvent& ev, const HitTestRegistry& hits, MouseMemory& memory) {
  // The wheel moves the selection; the close callback and the command runner work on the same
  // GlobalSearch.
  palette::MouseTarget target{
      search.view.rect,
      [&search](std::ptrdiff_t rows) { search.move_selection(rows); },
      [&search] { search.close_palette(); },
      palette::command_runner<Env>(kActions, Env{search}),
  };
  palette::handle_mouse(ev, hits, memory, search.ctx().now(), target);
}

}  // namespace quor::ui::global_search_panel
