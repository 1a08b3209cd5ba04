/*
 * Draws the quick-open pop-up and routes its keys and mouse. render sizes the pop-up with
 * geometry, records its rectangle and list height in the view, then draws the query, a rule, the
 * rows from draw_list and, when there is room, a footer. Each row comes from row_spans, which lays
 * out the name, its padding and the folder, and marks matched characters through append_marked.
 * key offers a key to the Space chord first, then to the shared line input and the kActions table,
 * which act on an Env wrapping the QuickOpen; mouse sends row clicks through the same table. The
 * list height written by render is what page moves use on later keys.
 */
#include "ui/search/quick_open_panel.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/i18n.h"
#include "core/utf8.h"
#include "tui/buffer.h"
#include "tui/widgets.h"
#include "tui/width.h"
#include "ui/base/actions.h"

namespace quor::ui::quick_open_panel {

namespace {

using keymap::Binding;
using term::KeyCode;
using term::KeyEvent;
using term::MouseEvent;
using tui::Span;
using tui::Style;
namespace k = keymap::keys;

constexpr i18n::Text kTitle{" Quick Open ", " 快速打开 "};
constexpr i18n::Text kRecentTitle{" Quick Open · recent ", " 快速打开 · 最近 "};
constexpr i18n::Text kNoMatchingFiles{"No matching files", "没有匹配的文件"};
constexpr i18n::Text kTypeToSearchFiles{"Type to search files…", "输入以搜索文件…"};
constexpr i18n::Text kIndexingFiles{"Indexing files…", "正在索引文件…"};
constexpr i18n::Text kIndexing{"indexing… · ", "索引中… · "};

// The size on one axis: `screen` minus 4, clamped to [lo, hi], never more than the screen.
std::uint16_t fit(std::uint16_t screen, std::uint16_t lo, std::uint16_t hi) {
  // For example, screen 100 with [20, 82] gives 96 clamped to 82. Screen 10 gives 6, raised to 20,
  // then cut to 10 by the min below, so the pop-up never outgrows the screen.
  const std::uint16_t wanted = std::clamp<std::uint16_t>(screen > 4 ? screen - 4 : 0, lo, hi);
  return std::min(wanted, screen);
}

// Appends `text` as spans, its characters at `positions` (counted from `first`, the index of
// its first character in the whole text) in `match`, the others in `plain`. Returns the
// index after its last character.
std::uint32_t append_marked(std::vector<Span>& out, std::string_view text, std::uint32_t first,
                            std::span<const std::uint32_t> positions, const Style& plain, const Style& match) {
  // lower_bound needs `positions` sorted ascending; it skips positions that belong to text before
  // `first`, so a later part can be drawn on its own.
  auto pos = std::lower_bound(positions.begin(), positions.end(), first);
  std::uint32_t index = first;
  std::size_t run_start = 0;
  bool run_marked = false;
  // `i` walks bytes by UTF-8 character while `index` counts characters, because positions are
  // character indices. For example, "ab" with first 0 and positions {1} gives "a" plain, "b"
  // marked, and returns 2.
  for (std::size_t i = 0; i < text.size(); ++index) {
    const bool marked = pos != positions.end() && *pos == index;
    if (marked) ++pos;
    // A span is pushed only when the marking flips, and never empty: `i > run_start` skips the
    // flip seen at the first character.
    if (i > run_start && marked != run_marked) {
      out.push_back(Span{std::string(text.substr(run_start, i - run_start)), run_marked ? match : plain});
      run_start = i;
    }
    run_marked = marked;
    i = utf8::next(text, i);
  }
  // Pushes the last run; empty text adds nothing and returns `first`.
  if (text.size() > run_start) out.push_back(Span{std::string(text.substr(run_start)), run_marked ? match : plain});
  return index;
}

// Sums display widths, not bytes, so wide characters pad correctly.
std::size_t width_of(const std::vector<Span>& spans) {
  std::size_t w = 0;
  for (const Span& s : spans) w += s.width();
  return w;
}

// The same ids are registered by each row in draw_list and matched by the last two rows of
// kActions.
constexpr std::string_view kRowCommand = "quickOpen.row", kAcceptRowCommand = "quickOpen.acceptRow", kRowKey = "row";

Value row_arg(std::size_t row) { return palette::row_arg(kRowKey, row); }

// What the palette's actions work on: the feature, and whether Ctrl+C asked to quit.
struct Env {
  QuickOpen& q;
  bool quit = false;
};

// The list height recorded by the last render, at least 1, so a page move still moves before
// anything is drawn.
std::ptrdiff_t page(const Env& e) { return std::max<std::ptrdiff_t>(e.q.view.list.height, 1); }

void accept(Env& e, const Invocation&) { e.q.accept(); }
void close(Env& e, const Invocation&) { e.q.close(); }
void interrupt(Env& e, const Invocation&) {
  e.q.close();
  e.quit = true;
}
void up(Env& e, const Invocation&) { e.q.move_selection(-1); }
void down(Env& e, const Invocation&) { e.q.move_selection(1); }
void page_up(Env& e, const Invocation&) { e.q.move_selection(-page(e)); }
void page_down(Env& e, const Invocation&) { e.q.move_selection(page(e)); }
// A missing or unreadable row argument leaves the selection as it was.
void select_row(Env& e, const Invocation& how) {
  if (auto row = palette::row_of(how.args, kRowKey)) e.q.select(*row);
}
// accept runs even when select_row found no row, so the current selection is accepted.
void accept_row(Env& e, const Invocation& how) {
  select_row(e, how);
  e.q.accept();
}

constexpr keymap::Chord kEnter[] = {k::key(KeyCode::Enter)};
constexpr keymap::Chord kInterrupt[] = {k::ch('c', k::kCtrl)};
constexpr keymap::Chord kUp[] = {k::key(KeyCode::Up), k::ch('k', k::kCtrl), k::ch('p', k::kCtrl)};
constexpr keymap::Chord kDown[] = {k::key(KeyCode::Down), k::ch('j', k::kCtrl), k::ch('n', k::kCtrl)};

// Every row has no named binding, uses both sides and has no guard; the last two have no chords
// and are reached only as click commands.
constexpr Action<Env> kActions[] = {
    {"quickOpen.accept", Binding::None, kEnter, Where::Both, nullptr, accept},
    {"quickOpen.close", Binding::None, k::kEsc, Where::Both, nullptr, close},
    {"quickOpen.interrupt", Binding::None, kInterrupt, Where::Both, nullptr, interrupt},
    {"quickOpen.up", Binding::None, kUp, Where::Both, nullptr, up},
    {"quickOpen.down", Binding::None, kDown, Where::Both, nullptr, down},
    {"quickOpen.pageUp", Binding::None, k::kPageUp, Where::Both, nullptr, page_up},
    {"quickOpen.pageDown", Binding::None, k::kPageDown, Where::Both, nullptr, page_down},
    // Clicks on a row.
    {kRowCommand, Binding::None, {}, Where::Both, nullptr, select_row},
    {kAcceptRowCommand, Binding::None, {}, Where::Both, nullptr, accept_row},
};

void draw_list(tui::Buffer& buf, HitTestRegistry& hits, const QuickOpenState& s, PaletteView& view, const Theme& th,
               tui::Rect list) {
  if (s.matches.empty()) {
    // The indexing note shows only while indexing runs and no candidates exist yet; otherwise an
    // empty query asks for typing, and a non-empty one reports no match.
    const i18n::Text& text = s.index_slot.in_flight && s.candidates.empty() ? kIndexingFiles
                             : s.query.empty()                              ? kTypeToSearchFiles
                                                                            : kNoMatchingFiles;
    palette::draw_note(buf, list, i18n::t(text), th.muted);
    return;
  }
  // place_list chooses the visible window of rows for the selection and keeps the scroll in
  // `view`.
  const list_view::Window win = palette::place_list(view, s.matches.size(), list.height, s.selected);
  for (std::size_t i = 0; i < win.count; ++i) {
    const std::size_t row = win.first + i;
    // Matched positions are computed only for the rows on screen.
    const std::vector<std::uint32_t> pos = s.positions(row);
    const std::string_view text = s.candidates[s.matches[row].index].text();
    const std::vector<Span> spans = row_spans(text, pos, list.width, row == s.selected, th);
    const auto y = tui::sat_u16(std::size_t{list.y} + i);
    std::vector<tui::SpanRef> refs(spans.begin(), spans.end());
    buf.set_spans(list.x, y, refs, list.width);
    // One line-high region per row: a single click selects, a double click accepts, both carrying
    // the row index.
    hits.add(list.x, y, list.width, 1,
             click::Command{Command{std::string(kRowCommand), row_arg(row)},
                            Command{std::string(kAcceptRowCommand), row_arg(row)}});
  }
}

}  // namespace

tui::Rect geometry(tui::Rect screen) {
  const std::uint16_t w = fit(screen.width, 20, 82);
  const std::uint16_t h = fit(screen.height, 8, 24);
  return screen.centered(w, h);
}

std::size_t name_column(std::size_t inner_width) {
  // For example, inner width 60 gives 50 clamped to 40, width 30 gives 20, and width 15 gives 5,
  // raised to 10.
  return std::clamp<std::size_t>(inner_width > 10 ? inner_width - 10 : 0, 10, 40);
}

std::vector<Span> row_spans(std::string_view text, std::span<const std::uint32_t> positions, std::size_t inner_width,
                            bool selected, const Theme& th) {
  // `dir` keeps its trailing slash; with no slash it is empty and the whole text is the name.
  const std::size_t slash = text.rfind('/');
  const std::string_view dir = slash == std::string_view::npos ? std::string_view() : text.substr(0, slash + 1);
  const std::string_view name = text.substr(dir.size());
  Style base;
  if (selected) base.bg = th.marked_bg;
  const Style match = base.fg_(th.text).bg_(selected ? th.current_match_bg : th.match_bg);

  std::vector<Span> out;
  out.push_back(Span{" ", base});
  std::uint32_t name_first = 0;
  // Counts the characters in `dir` so the name's positions line up with indices into the whole
  // text.
  for (std::size_t i = 0; i < dir.size(); i = utf8::next(dir, i)) ++name_first;
  const std::size_t before_name = width_of(out);
  // The name is drawn before the folder even though it comes later in the text; append_marked's
  // lower_bound lets the folder start again from index 0.
  append_marked(out, name, name_first, positions, base.fg_(th.text).bold(), match.bold());
  const std::size_t name_w = width_of(out) - before_name;
  const std::size_t col = name_column(inner_width);
  // Pads the name to the column plus two, at least two spaces. With column 40, a name 8 wide gets
  // 34 spaces and a name 45 wide gets 2.
  out.push_back(Span{std::string(std::max<std::size_t>(2, col + 2 > name_w ? col + 2 - name_w : 0), ' '), base});
  append_marked(out, dir, 0, positions, base.fg_(th.muted), match);
  const std::size_t used = width_of(out);
  // Fills to `inner_width` so a selected row's background spans the line; a longer row is left as
  // is here and clipped by set_spans.
  if (used < inner_width) out.push_back(Span{std::string(inner_width - used, ' '), base});
  return out;
}

void render(tui::Frame& frame, HitTestRegistry& hits, const QuickOpenState& s, PaletteView& view, const Theme& th,
            tui::Rect screen) {
  tui::Buffer& buf = frame.buffer();
  const tui::Rect area = geometry(screen);
  view.rect = area;
  tui::render_clear(area, buf);
  tui::Block block = tui::Block::bordered();
  block.border_style = tui::fg(th.accent);
  block.padding = tui::Padding::horizontal(1);
  // The recent title shows only for an empty query with a non-empty recent list.
  const bool recent = s.query.empty() && !s.recent.empty();
  block.title = tui::Line::styled(std::string(i18n::t(recent ? kRecentTitle : kTitle)), tui::fg(th.text).bold());
  tui::render_block(block, area, buf);
  const tui::Rect inner = block.inner(area);
  // Too small a pop-up returns before the list height is updated, so `view.list.height` keeps its
  // previous value.
  if (inner.height < 3 || inner.width == 0) return;
  // Five or more inner lines reserve query, rule and footer; three or four drop the footer. For
  // example, 4 lines leave 2 rows.
  const auto list_height = static_cast<std::uint16_t>(inner.height >= 5 ? inner.height - 3 : inner.height - 2);
  view.list.height = list_height;

  palette::draw_query(frame, inner.row(0), s.query, s.cursor, tui::fg(th.accent).bold(), tui::fg(th.text));
  palette::draw_rule(buf, inner.x, tui::sat_u16(inner.y + 1u), inner.width, tui::fg(th.border));

  draw_list(buf, hits, s, view, th, tui::Rect{inner.x, tui::sat_u16(inner.y + 2u), inner.width, list_height});

  if (inner.height >= 5) {
    std::string footer;
    if (s.index_slot.in_flight) footer = i18n::t(kIndexing);
    // For example "indexing… · 3 / 214"; the position is 0 when nothing matches.
    footer += std::to_string(s.matches.empty() ? 0 : s.selected + 1) + " / " + std::to_string(s.matches.size());
    palette::draw_footer(buf, inner, footer, tui::fg(th.muted));
  }
}

palette::KeyOutcome key(QuickOpen& q, const KeyEvent& k) {
  // A completed chord closes the pop-up; a started one swallows the Space so it is not typed.
  switch (palette::space_chord(k, q.space_pressed_at, q.query.empty(), q.ctx().now(), q.ctx().delays().leader)) {
    case palette::Chord::Completed: q.close(); return palette::KeyOutcome::Done;
    case palette::Chord::Started: return palette::KeyOutcome::Done;
    case palette::Chord::None: break;
  }
  // Editing keys change the query and cursor within kMaxQueryBytes, and every edit runs filter;
  // other keys go to kActions.
  return palette::handle_key<Env>(k, {q.query, q.cursor, kMaxQueryBytes, [&q] { q.filter(); }}, kActions, Env{q});
}

void mouse(QuickOpen& q, const MouseEvent& ev, const HitTestRegistry& hits, MouseMemory& memory) {
  // Uses the rectangle from the last render; the wheel moves the selection, closing is for a press
  // outside, and row clicks run through kActions via command_runner.
  palette::MouseTarget target{
      q.view.rect,
      [&q](std::ptrdiff_t rows) { q.move_selection(rows); },
      [&q] { q.close(); },
      palette::command_runner<Env>(kActions, Env{q}),
  };
  palette::handle_mouse(ev, hits, memory, q.ctx().now(), target);
}

}  // namespace quor::ui::quick_open_panel
