#include "ui/search/global_search_panel.h"

#include <algorithm>
#include <string>

#include "core/input_edit.h"
#include "core/utf8.h"
#include "tui/buffer.h"
#include "tui/widgets.h"
#include "tui/width.h"
#include "ui/search/palette.h"
#include "ui/search/search_texts.h"
#include "ui/widgets/list_view.h"
#include "ui/widgets/text_view.h"

namespace quor::ui::global_search_panel {

namespace {

using term::KeyCode;
using term::KeyEvent;
using term::Mods;
using term::MouseEvent;
using tui::Span;
using tui::Style;

// Theme entries: rule, selected line, hovered line, match, match on the selected line,
// text, muted, accent.
constexpr std::size_t kRule = 5, kSelectedBg = 6, kHoveredBg = 7, kMatchBg = 8, kCurrentMatchBg = 9, kText = 15,
                      kMuted = 16, kAccent = 17;

std::uint16_t u16(std::size_t v) { return static_cast<std::uint16_t>(std::min<std::size_t>(v, tui::Rect::kMax)); }

// The longest tail of `text` that fits in `columns`.
std::string_view tail_fitting(std::string_view text, std::size_t columns) {
  std::size_t start = text.size();
  while (start > 0) {
    const std::size_t prev = utf8::prev(text, start);
    if (tui::str_width(text.substr(prev)) > columns) break;
    start = prev;
  }
  return text.substr(start);
}

constexpr std::string_view kHitCommand = "search.hit", kIndexKey = "index";

Value index_arg(std::size_t i) { return palette::row_arg(kIndexKey, i); }
std::optional<std::size_t> index_of(const Value& args) { return palette::row_of(args, kIndexKey); }

void hit_command(App& app, const Value& args) {
  if (app.active_tab != Tab::Search) return;
  const auto i = index_of(args);
  if (!i || *i >= app.global_search.hits.size()) return;
  global_search::select(app, *i);
  global_search::navigate_to_selected(app);
}
void accept_hit_command(App& app, const Value& args) {
  const auto i = index_of(args);
  if (!i || *i >= app.global_search.hits.size()) return;
  global_search::select(app, *i);
  global_search::accept(app);
}
void focus_input_command(App& app, const Value&) {
  if (app.active_tab != Tab::Search) return;
  app.global_search.input_focused = true;
  app.focus_main = false;
}

constexpr CommandEntry kCommands[] = {
    {kHitCommand, hit_command},
    {"search.acceptHit", accept_hit_command},
    {"search.focusInput", focus_input_command},
};

// A press on a hit in the palette selects it without following it in the preview (the
// palette covers it); a double click opens it.
void pick_hit(App& app, std::size_t index, bool accept) {
  if (index >= app.global_search.hits.size()) return;
  global_search::select(app, index);
  if (accept) global_search::accept(app);
}
void move_hits(App& app, std::ptrdiff_t rows) { global_search::move_selection(app.global_search, rows); }

void draw_hits(tui::Buffer& buf, App& app, tui::Rect list) {
  GlobalSearchState& s = app.global_search;
  const Theme& th = app.theme;
  palette::keep_in_view(s.scroll, s.selected, list.height);
  s.hscroll = std::min(s.hscroll, GlobalSearchState::kMaxHscroll);
  for (std::uint16_t i = 0; i < list.height; ++i) {
    const std::size_t index = s.scroll + i;
    if (index >= s.hits.size()) break;
    const tui::Rect line = list.row(i);
    const bool selected = index == s.selected;
    std::optional<tui::Color> bg;
    if (selected) bg = th[kSelectedBg];
    else if (list_view::hovered(app.mouse.pos, line)) bg = th[kHoveredBg];
    const std::vector<Span> spans = hit_spans(s.hits[index], selected, bg, th);
    const std::vector<tui::SpanRef> refs(spans.begin(), spans.end());
    text_view::draw_text(buf, line.x, line.y, refs, s.hscroll, line.width, bg);
    const ClickAction action =
        click::Command{Command{std::string(kHitCommand), index_arg(index)}, Command{"search.acceptHit", index_arg(index)}};
    app.hit_registry.add(line.x, line.y, line.width, 1, action);
  }
}

std::string footer(const App& app) {
  const GlobalSearchState& s = app.global_search;
  std::string out = std::to_string(s.hits.empty() ? 0 : s.selected + 1) + " / " + std::to_string(s.hits.size());
  if (s.hscroll != 0) out += " · ←" + std::to_string(s.hscroll);
  if (s.search_slot.in_flight) out += i18n::t(search_texts::kScanningNote);
  if (s.truncated) out += " · " + std::to_string(GlobalSearchState::kMaxHits) + std::string(i18n::t(search_texts::kRefineNote));
  return out;
}

}  // namespace

tui::Rect geometry(tui::Rect screen) {
  const std::uint16_t h = std::min<std::uint16_t>(std::clamp(screen.height * 3 / 4, 10, 32), screen.height);
  const int w9 = screen.width * 9 / 10 - 2;
  const std::uint16_t w = std::min<std::uint16_t>(static_cast<std::uint16_t>(std::clamp(w9, 30, 120)), screen.width);
  return screen.centered(w, h);
}

std::string location(std::string_view display_path, std::uint64_t line) {
  const std::string number = ":" + std::to_string(line + 1);
  std::string full = std::string(display_path) + number;
  if (tui::str_width(full) <= kLocationColumns) return full;
  const std::size_t slash = display_path.rfind('/');
  if (slash != std::string_view::npos) {
    std::string short_form = "…/" + std::string(display_path.substr(slash + 1)) + number;
    if (tui::str_width(short_form) <= kLocationColumns) return short_form;
  }
  return "…" + std::string(tail_fitting(full, kLocationColumns - 1));
}

std::vector<Span> hit_spans(const MatchHit& hit, bool selected, std::optional<tui::Color> bg, const Theme& th) {
  Style base;
  base.bg = bg;
  std::vector<Span> out;
  out.reserve(6);
  std::string loc = " " + location(hit.display_path, hit.line);
  const std::size_t w = tui::str_width(loc);
  if (w < kLocationColumns + 1) loc.append(kLocationColumns + 1 - w, ' ');
  out.push_back(Span{std::move(loc), base.fg_(th[kMuted])});
  out.push_back(Span{" │ ", base.fg_(th[kRule])});
  const std::string_view text = hit.text;
  const std::size_t start = std::min(hit.match_start, text.size());
  const std::size_t end = std::clamp(hit.match_end, start, text.size());
  const Style plain = base.fg_(th[kText]);
  if (start > 0) out.push_back(Span{std::string(text.substr(0, start)), plain});
  if (end > start)
    out.push_back(Span{std::string(text.substr(start, end - start)),
                       plain.bg_(th[selected ? kCurrentMatchBg : kMatchBg]).bold()});
  if (end < text.size()) out.push_back(Span{std::string(text.substr(end)), plain});
  return out;
}

void render_body(tui::Frame& frame, App& app, tui::Rect area, bool active) {
  if (area.height < 3 || area.width == 0) return;
  GlobalSearchState& s = app.global_search;
  const Theme& th = app.theme;
  tui::Buffer& buf = frame.buffer();

  const Style prompt = active ? tui::fg(th[kAccent]).bold() : tui::fg(th[kMuted]);
  palette::draw_query(frame, area.row(0), s.query, active ? std::optional(s.cursor) : std::nullopt, prompt,
                      tui::fg(th[active ? kText : kMuted]));
  if (!active)
    app.hit_registry.add(area.x, area.y, area.width, 1, click::Command{Command{"search.focusInput", {}}, std::nullopt});
  palette::draw_rule(buf, area.x, u16(area.y + 1u), area.width, tui::fg(th[kRule]));

  const std::uint16_t h = area.height;
  s.list_height = static_cast<std::uint16_t>(h >= 5 ? h - 3 : h - 2);
  const tui::Rect list{area.x, u16(area.y + 2u), area.width, s.list_height};
  if (!s.hits.empty()) {
    draw_hits(buf, app, list);
  } else {
    const i18n::Text& text = !s.query.empty()
                                 ? (s.search_slot.in_flight ? search_texts::kScanning : search_texts::kNoMatches)
                                 : (active ? search_texts::kTypeToSearchContents : search_texts::kPressToSearch);
    palette::draw_note(buf, list, i18n::t(text), th[kMuted]);
  }

  if (h > 4) palette::draw_footer(buf, area, footer(app), tui::fg(th[kMuted]));
}

void render(tui::Frame& frame, App& app, tui::Rect screen) {
  const Theme& th = app.theme;
  const tui::Rect area = geometry(screen);
  app.global_search.palette_rect = area;
  tui::render_clear(area, frame.buffer());
  tui::Block block = tui::Block::bordered();
  block.border_style = tui::fg(th[kAccent]);
  block.title = tui::Line::styled(std::string(i18n::t(search_texts::kGlobalSearchTitle)), tui::fg(th[kText]).bold());
  tui::render_block(block, area, frame.buffer());
  render_body(frame, app, block.inner(area), true);
}

bool edit_query(const KeyEvent& k, App& app) {
  GlobalSearchState& s = app.global_search;
  const std::size_t size_before = s.query.size();
  const bool word = k.mods.has(Mods::Control) || k.mods.has(Mods::Alt);
  switch (k.code) {
    case KeyCode::Backspace:
      if (word) input_edit::delete_word_backward(s.query, s.cursor);
      else input_edit::backspace(s.query, s.cursor);
      break;
    case KeyCode::Delete:
      if (word) input_edit::delete_word_forward(s.query, s.cursor);
      else input_edit::delete_char_forward(s.query, s.cursor);
      break;
    case KeyCode::Left:
      if (word) input_edit::move_cursor_word_backward(s.query, s.cursor);
      else input_edit::move_cursor(s.query, s.cursor, -1);
      break;
    case KeyCode::Right:
      if (word) input_edit::move_cursor_word_forward(s.query, s.cursor);
      else input_edit::move_cursor(s.query, s.cursor, 1);
      break;
    case KeyCode::Home: s.cursor = 0; break;
    case KeyCode::End: s.cursor = s.query.size(); break;
    case KeyCode::Char:
      if (k.mods.has(Mods::Control)) {
        switch (k.ch) {
          case U'a': s.cursor = 0; break;
          case U'e': s.cursor = s.query.size(); break;
          case U'w': input_edit::delete_word_backward(s.query, s.cursor); break;
          case U'u':
            s.query.clear();
            s.cursor = 0;
            break;
          default: return false;
        }
      } else if (k.mods.only(Mods::Alt) && (k.ch == U'b' || k.ch == U'f' || k.ch == U'd')) {
        if (k.ch == U'b') input_edit::move_cursor_word_backward(s.query, s.cursor);
        else if (k.ch == U'f') input_edit::move_cursor_word_forward(s.query, s.cursor);
        else input_edit::delete_word_forward(s.query, s.cursor);
      } else {
        global_search::insert_char(s, k.ch);
      }
      break;
    default: return false;
  }
  if (s.query.size() != size_before) global_search::edited(app);
  return true;
}

bool selection_key(const KeyEvent& k, App& app, void (*move)(App& app, std::ptrdiff_t hits)) {
  const std::ptrdiff_t page = std::max<std::ptrdiff_t>(app.global_search.list_height, 1);
  switch (k.code) {
    case KeyCode::Up: move(app, -1); return true;
    case KeyCode::Down: move(app, 1); return true;
    case KeyCode::PageUp: move(app, -page); return true;
    case KeyCode::PageDown: move(app, page); return true;
    case KeyCode::Char: break;
    default: return false;
  }
  if (!k.mods.only(Mods::Control)) return false;
  switch (k.ch) {
    case U'k':
    case U'p': move(app, -1); return true;
    case U'j':
    case U'n': move(app, 1); return true;
    default: return false;
  }
}

void handle_key(const KeyEvent& k, App& app) {
  GlobalSearchState& s = app.global_search;
  switch (palette::space_chord(k, s.space_at, s.query.empty(), app.now())) {
    case palette::Chord::Completed:
      if (k.ch == U'f' || k.ch == U'F') global_search::close_palette(app);
      return;
    case palette::Chord::Started: return;
    case palette::Chord::None: break;
  }
  const bool word = k.mods.has(Mods::Control) || k.mods.has(Mods::Alt);
  switch (k.code) {
    case KeyCode::Enter:
      if (word) {
        global_search::close_palette(app);
        s.input_focused = true;
        app.focus_main = false;
        app.set_active_tab(Tab::Search);
        global_search::navigate_to_selected(app);
      } else {
        global_search::accept(app);
      }
      return;
    case KeyCode::Esc: global_search::close_palette(app); return;
    default: break;
  }
  if (selection_key(k, app, move_hits)) return;
  if (k.is_ctrl(U'c')) {
    global_search::close_palette(app);
    app.should_quit = true;
    return;
  }
  (void)edit_query(k, app);
}

void handle_mouse(const MouseEvent& ev, App& app) {
  palette::handle_mouse(ev, app,
                        {app.global_search.palette_rect, kHitCommand, kIndexKey, move_hits, global_search::close_palette,
                         pick_hit});
}

std::span<const CommandEntry> commands() { return kCommands; }

}  // namespace quor::ui::global_search_panel
