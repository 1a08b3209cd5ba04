#include "ui/search/quick_open_panel.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/input_edit.h"
#include "core/utf8.h"
#include "tui/buffer.h"
#include "tui/widgets.h"
#include "tui/width.h"
#include "ui/search/palette.h"
#include "ui/search/search_texts.h"

namespace quor::ui::quick_open_panel {

namespace {

using term::KeyCode;
using term::KeyEvent;
using term::Mods;
using term::MouseEvent;
using tui::Span;
using tui::Style;

// Theme entries: border and rule, selected row, find match, current match, text, muted, accent.
constexpr std::size_t kBorder = 5, kSelectedBg = 6, kMatchBg = 8, kCurrentMatchBg = 9, kText = 15, kMuted = 16,
                      kAccent = 17;

std::uint16_t u16(std::size_t v) { return static_cast<std::uint16_t>(std::min<std::size_t>(v, tui::Rect::kMax)); }

// The size on one axis: `screen` minus 4, clamped to [lo, hi], never more than the screen.
std::uint16_t fit(std::uint16_t screen, std::uint16_t lo, std::uint16_t hi) {
  const std::uint16_t wanted = std::clamp<std::uint16_t>(screen > 4 ? screen - 4 : 0, lo, hi);
  return std::min(wanted, screen);
}

// Appends `text` as spans, its characters at `positions` (counted from `first`, the index of
// its first character in the whole text) in `match`, the others in `plain`. Returns the
// index after its last character.
std::uint32_t append_marked(std::vector<Span>& out, std::string_view text, std::uint32_t first,
                            std::span<const std::uint32_t> positions, const Style& plain, const Style& match) {
  auto pos = std::lower_bound(positions.begin(), positions.end(), first);
  std::uint32_t index = first;
  std::size_t run_start = 0;
  bool run_marked = false;
  for (std::size_t i = 0; i < text.size(); ++index) {
    const bool marked = pos != positions.end() && *pos == index;
    if (marked) ++pos;
    if (i > run_start && marked != run_marked) {
      out.push_back(Span{std::string(text.substr(run_start, i - run_start)), run_marked ? match : plain});
      run_start = i;
    }
    run_marked = marked;
    i = utf8::next(text, i);
  }
  if (text.size() > run_start)
    out.push_back(Span{std::string(text.substr(run_start)), run_marked ? match : plain});
  return index;
}

std::size_t width_of(const std::vector<Span>& spans) {
  std::size_t w = 0;
  for (const Span& s : spans) w += s.width();
  return w;
}

constexpr std::string_view kRowCommand = "quickOpen.row", kRowKey = "row";

void select_row(App& app, const Value& args) {
  QuickOpenState& s = app.quick_open;
  if (auto row = palette::row_of(args, kRowKey); row && *row < s.matches.size()) s.selected = *row;
}
void accept_row(App& app, const Value& args) {
  select_row(app, args);
  quick_open::accept(app);
}

constexpr CommandEntry kCommands[] = {{kRowCommand, select_row}, {"quickOpen.acceptRow", accept_row}};

Value row_arg(std::size_t row) { return palette::row_arg(kRowKey, row); }

void pick_row(App& app, std::size_t row, bool accept) {
  const Value args = row_arg(row);
  if (accept) accept_row(app, args);
  else select_row(app, args);
}
void move_rows(App& app, std::ptrdiff_t rows) { quick_open::move_selection(app.quick_open, rows); }

void draw_list(tui::Buffer& buf, App& app, tui::Rect list) {
  QuickOpenState& s = app.quick_open;
  const Theme& th = app.theme;
  if (s.matches.empty()) {
    const i18n::Text& text = s.index_slot.in_flight && s.candidates.empty() ? search_texts::kIndexingFiles
                             : s.query.empty()                               ? search_texts::kTypeToSearchFiles
                                                                             : search_texts::kNoMatchingFiles;
    palette::draw_note(buf, list, i18n::t(text), th[kMuted]);
    return;
  }
  palette::keep_in_view(s.scroll, s.selected, list.height);
  for (std::uint16_t i = 0; i < list.height; ++i) {
    const std::size_t row = s.scroll + i;
    if (row >= s.matches.size()) break;
    const std::vector<std::uint32_t> pos = quick_open::positions(s, row);
    const std::string_view text = s.candidates[s.matches[row].index].text();
    const std::vector<Span> spans = row_spans(text, pos, list.width, row == s.selected, th);
    const auto y = u16(std::size_t{list.y} + i);
    std::vector<tui::SpanRef> refs(spans.begin(), spans.end());
    buf.set_spans(list.x, y, refs, list.width);
    app.hit_registry.add(list.x, y, list.width, 1,
                         click::Command{Command{std::string(kRowCommand), row_arg(row)},
                                        Command{"quickOpen.acceptRow", row_arg(row)}});
  }
}

}  // namespace

tui::Rect geometry(tui::Rect screen) {
  const std::uint16_t w = fit(screen.width, 20, 82);
  const std::uint16_t h = fit(screen.height, 8, 24);
  return screen.centered(w, h);
}

std::size_t name_column(std::size_t inner_width) {
  return std::clamp<std::size_t>(inner_width > 10 ? inner_width - 10 : 0, 10, 40);
}

std::vector<Span> row_spans(std::string_view text, std::span<const std::uint32_t> positions, std::size_t inner_width,
                            bool selected, const Theme& th) {
  const std::size_t slash = text.rfind('/');
  const std::string_view dir = slash == std::string_view::npos ? std::string_view() : text.substr(0, slash + 1);
  const std::string_view name = text.substr(dir.size());
  Style base;
  if (selected) base.bg = th[kSelectedBg];
  const Style match = base.fg_(th[kText]).bg_(th[selected ? kCurrentMatchBg : kMatchBg]);

  std::vector<Span> out;
  out.push_back(Span{" ", base});
  std::uint32_t name_first = 0;
  for (std::size_t i = 0; i < dir.size(); i = utf8::next(dir, i)) ++name_first;
  const std::size_t before_name = width_of(out);
  append_marked(out, name, name_first, positions, base.fg_(th[kText]).bold(), match.bold());
  const std::size_t name_w = width_of(out) - before_name;
  const std::size_t col = name_column(inner_width);
  out.push_back(Span{std::string(std::max<std::size_t>(2, col + 2 > name_w ? col + 2 - name_w : 0), ' '), base});
  append_marked(out, dir, 0, positions, base.fg_(th[kMuted]), match);
  const std::size_t used = width_of(out);
  if (used < inner_width) out.push_back(Span{std::string(inner_width - used, ' '), base});
  return out;
}

void render(tui::Frame& frame, App& app, tui::Rect screen) {
  QuickOpenState& s = app.quick_open;
  const Theme& th = app.theme;
  tui::Buffer& buf = frame.buffer();
  const tui::Rect area = geometry(screen);
  s.panel_rect = area;
  tui::render_clear(area, buf);
  tui::Block block = tui::Block::bordered();
  block.border_style = tui::fg(th[kAccent]);
  block.padding = tui::Padding::horizontal(1);
  const bool recent = s.query.empty() && !s.recent.empty();
  block.title = tui::Line::styled(
      std::string(i18n::t(recent ? search_texts::kQuickOpenRecentTitle : search_texts::kQuickOpenTitle)),
      tui::fg(th[kText]).bold());
  tui::render_block(block, area, buf);
  const tui::Rect inner = block.inner(area);
  if (inner.height < 3 || inner.width == 0) return;
  s.list_height = static_cast<std::uint16_t>(inner.height >= 5 ? inner.height - 3 : inner.height - 2);

  palette::draw_query(frame, inner.row(0), s.query, s.cursor, tui::fg(th[kAccent]).bold(), tui::fg(th[kText]));
  palette::draw_rule(buf, inner.x, u16(inner.y + 1u), inner.width, tui::fg(th[kBorder]));

  draw_list(buf, app, tui::Rect{inner.x, u16(inner.y + 2u), inner.width, s.list_height});

  if (inner.height >= 5) {
    std::string footer;
    if (s.index_slot.in_flight) footer = i18n::t(search_texts::kIndexing);
    footer += std::to_string(s.matches.empty() ? 0 : s.selected + 1) + " / " + std::to_string(s.matches.size());
    palette::draw_footer(buf, inner, footer, tui::fg(th[kMuted]));
  }
}

void handle_key(const KeyEvent& k, App& app) {
  QuickOpenState& s = app.quick_open;
  switch (palette::space_chord(k, s.space_pressed_at, s.query.empty(), app.now())) {
    case palette::Chord::Completed: quick_open::close(app); return;
    case palette::Chord::Started: return;
    case palette::Chord::None: break;
  }
  const bool word = k.mods.has(Mods::Control) || k.mods.has(Mods::Alt);
  const std::ptrdiff_t page = std::max<std::ptrdiff_t>(s.list_height, 1);
  switch (k.code) {
    case KeyCode::Esc: quick_open::close(app); return;
    case KeyCode::Enter: quick_open::accept(app); return;
    case KeyCode::Backspace:
      if (word) input_edit::delete_word_backward(s.query, s.cursor);
      else input_edit::backspace(s.query, s.cursor);
      quick_open::filter(s);
      return;
    case KeyCode::Left: input_edit::move_cursor(s.query, s.cursor, -1); return;
    case KeyCode::Right: input_edit::move_cursor(s.query, s.cursor, 1); return;
    case KeyCode::Home: s.cursor = 0; return;
    case KeyCode::End: s.cursor = s.query.size(); return;
    case KeyCode::Up: quick_open::move_selection(s, -1); return;
    case KeyCode::Down: quick_open::move_selection(s, 1); return;
    case KeyCode::PageUp: quick_open::move_selection(s, -page); return;
    case KeyCode::PageDown: quick_open::move_selection(s, page); return;
    case KeyCode::Char: break;
    default: return;
  }
  if (k.mods.has(Mods::Control)) {
    switch (k.ch) {
      case U'p':
      case U'k': quick_open::move_selection(s, -1); return;
      case U'n':
      case U'j': quick_open::move_selection(s, 1); return;
      case U'u':
        s.query.clear();
        s.cursor = 0;
        quick_open::filter(s);
        return;
      case U'w':
        input_edit::delete_word_backward(s.query, s.cursor);
        quick_open::filter(s);
        return;
      case U'c':
        quick_open::close(app);
        app.should_quit = true;
        return;
      default: return;
    }
  }
  std::string one;
  utf8::append(one, k.ch);
  quick_open::insert_text(s, one);
}

void handle_mouse(const MouseEvent& ev, App& app) {
  palette::handle_mouse(ev, app, {app.quick_open.panel_rect, kRowCommand, kRowKey, move_rows, quick_open::close, pick_row});
}

void paste(std::string_view text, App& app) { quick_open::insert_text(app.quick_open, text); }

std::span<const CommandEntry> commands() { return kCommands; }

}  // namespace quor::ui::quick_open_panel
