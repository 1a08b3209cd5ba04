/*
 * Draws the Graph tab's whole-history search palette and turns its keys, clicks, wheel and paste
 * into calls on GraphTab and its HistorySearchState. render centres a bordered box and stores its
 * rect and list height in s.view; later page moves and mouse handling read those values back. It
 * then draws the query line, a rule, the hit rows (each registering a click region) and a footer
 * with the count and scope. key and paste edit the query through a QueryLine that calls
 * history_query_edited after each edit. key and mouse run named commands from kActions on an Env
 * that wraps the tab.
 */
#include "ui/graph/history_search_panel.h"

#include <algorithm>
#include <string>

#include "app/graph/graph_text.h"
#include "core/i18n.h"
#include "tui/buffer.h"
#include "tui/widgets.h"
#include "tui/width.h"
#include "ui/base/actions.h"

namespace quor::ui::history_search_panel {

namespace {

using keymap::Binding;
using term::KeyCode;
using tui::Span;
using tui::Style;
namespace k = keymap::keys;
namespace colors = tui::colors;

constexpr i18n::Text kTitle{" History search ", " 搜索历史 "};
constexpr i18n::Text kTypeToSearch{"Type to search every commit: message, author, id (Tab: where)",
                                   "输入以搜索全部提交：说明、作者、ID（Tab：范围）"};
// The scope, at the left of the footer; Tab moves to the next.
constexpr i18n::Text kScopeAll{"Tab ▸ everywhere", "Tab ▸ 全部"};
constexpr i18n::Text kScopeAuthor{"Tab ▸ authors only", "Tab ▸ 仅作者"};
constexpr i18n::Text kScopeMessage{"Tab ▸ messages only", "Tab ▸ 仅说明"};
constexpr i18n::Text kScopeId{"Tab ▸ ids only", "Tab ▸ 仅 ID"};
constexpr i18n::Text kSearching{"Searching…", "正在搜索…"};
constexpr i18n::Text kNoMatches{"No matching commits", "没有匹配的提交"};
constexpr i18n::Text kSearchingFooter{"searching… · ", "搜索中… · "};

// Columns given to the author at a row's right end, shown only when row_spans finds room for it.
constexpr std::size_t kAuthorColumn = 16;

// The size on one axis: `screen` minus 4, clamped to [lo, hi], never more than the screen (the
// same box as quick open's).
std::uint16_t fit(std::uint16_t screen, std::uint16_t lo, std::uint16_t hi) {
  // Example: screen 100 with [20, 82] gives 96, clamped to 82. Screen 10 with lo 20 clamps up to
  // 20, and the min brings it back to 10. A screen of 3 or less wants 0, is raised to lo and then
  // cut to the screen. std::clamp needs lo <= hi, which both callers keep.
  const std::uint16_t wanted = std::clamp<std::uint16_t>(screen > 4 ? screen - 4 : 0, lo, hi);
  return std::min(wanted, screen);
}

// A row's click region carries both ids: the first for a press, the second for the accepting
// click. Each carries the row index under kRowKey, which click_row and accept_row read back.
constexpr std::string_view kRowCommand = "historySearch.row", kAcceptRowCommand = "historySearch.acceptRow",
                           kRowKey = "row";

// interrupt sets quit only after closing the search.
struct Env {
  GraphTab& g;
  bool quit = false;
};
HistorySearchState& state(Env& e) { return e.g.history_search; }
// Uses the list height that render last stored. The floor of 1 keeps a page move from being zero
// before the first render, when the height is still 0.
std::ptrdiff_t page(Env& e) { return std::max<std::ptrdiff_t>(state(e).view.list.height, 1); }

void accept(Env& e, const Invocation&) { e.g.jump_to_history_hit(); }
void next_scope(Env& e, const Invocation&) { e.g.cycle_history_scope(); }

const i18n::Text& scope_text(git::HistoryScope scope) {
  switch (scope) {
    // All breaks out to the shared return below, so kScopeAll is also what any unlisted value
    // gets.
    case git::HistoryScope::All: break;
    case git::HistoryScope::Author: return kScopeAuthor;
    case git::HistoryScope::Message: return kScopeMessage;
    case git::HistoryScope::Id: return kScopeId;
  }
  return kScopeAll;
}
void close(Env& e, const Invocation&) { e.g.close_history_search(); }
void interrupt(Env& e, const Invocation&) {
  // Closes before setting quit, so the search is stopped even when quitting.
  e.g.close_history_search();
  e.quit = true;
}
void up(Env& e, const Invocation&) { state(e).move_selection(-1); }
void down(Env& e, const Invocation&) { state(e).move_selection(1); }
void page_up(Env& e, const Invocation&) { state(e).move_selection(-page(e)); }
void page_down(Env& e, const Invocation&) { state(e).move_selection(page(e)); }
// A click selects a hit; a click on the hit already selected jumps to it.
void click_row(Env& e, const Invocation& how) {
  const auto row = palette::row_of(how.args, kRowKey);
  // Args with no readable row do nothing.
  if (!row) return;
  if (*row == state(e).selected) e.g.jump_to_history_hit();
  else state(e).select(*row);
}
void accept_row(Env& e, const Invocation& how) {
  // Jumps even when the args carry no row; the current selection is used then.
  if (auto row = palette::row_of(how.args, kRowKey)) state(e).select(*row);
  e.g.jump_to_history_hit();
}

// Movement uses arrows and Ctrl+K/Ctrl+P, Ctrl+J/Ctrl+N, since plain letters are typed into the
// query.
constexpr keymap::Chord kEnter[] = {k::key(KeyCode::Enter)};
constexpr keymap::Chord kTab[] = {k::key(KeyCode::Tab)};
constexpr keymap::Chord kInterrupt[] = {k::ch('c', k::kCtrl)};
constexpr keymap::Chord kUp[] = {k::key(KeyCode::Up), k::ch('k', k::kCtrl), k::ch('p', k::kCtrl)};
constexpr keymap::Chord kDown[] = {k::key(KeyCode::Down), k::ch('j', k::kCtrl), k::ch('n', k::kCtrl)};

// Every action has Binding::None and Where::Both. The two row commands have no chord and are
// reached only through the click regions draw_list registers.
constexpr Action<Env> kActions[] = {
    {"historySearch.accept", Binding::None, kEnter, Where::Both, nullptr, accept},
    {"historySearch.scope", Binding::None, kTab, Where::Both, nullptr, next_scope},
    {"historySearch.close", Binding::None, k::kEsc, Where::Both, nullptr, close},
    {"historySearch.interrupt", Binding::None, kInterrupt, Where::Both, nullptr, interrupt},
    {"historySearch.up", Binding::None, kUp, Where::Both, nullptr, up},
    {"historySearch.down", Binding::None, kDown, Where::Both, nullptr, down},
    {"historySearch.pageUp", Binding::None, k::kPageUp, Where::Both, nullptr, page_up},
    {"historySearch.pageDown", Binding::None, k::kPageDown, Where::Both, nullptr, page_down},
    {kRowCommand, Binding::None, {}, Where::Both, nullptr, click_row},
    {kAcceptRowCommand, Binding::None, {}, Where::Both, nullptr, accept_row},
};

palette::QueryLine query_line(GraphTab& g) {
  HistorySearchState& s = g.history_search;
  // The lambda holds g by reference, so the returned QueryLine must not outlive the tab. Edits are
  // capped at kMaxQueryBytes.
  return {s.query, s.cursor, kMaxQueryBytes, [&g] { g.history_query_edited(); }};
}

void draw_list(tui::Buffer& buf, HitTestRegistry& hits, HistorySearchState& s, const Theme& th, tui::Rect list) {
  // With no hits, a search error wins and is flattened to one line. Otherwise the note is the
  // prompt for an empty query, "Searching…" while a search runs, or "No matching commits".
  if (s.hits.empty()) {
    std::string note;
    if (s.error) note = tui::one_line(*s.error);
    else note = i18n::t(s.query.empty() ? kTypeToSearch : s.searching() ? kSearching : kNoMatches);
    palette::draw_note(buf, list, note, th.muted);
    return;
  }
  // place_list picks which rows are visible from s.view, the hit count, the height and the
  // selection; the window's first row and count drive the loop.
  const list_view::Window win = palette::place_list(s.view, s.hits.size(), list.height, s.selected);
  for (std::size_t i = 0; i < win.count; ++i) {
    const std::size_t row = win.first + i;
    const std::vector<Span> spans = row_spans(s.hits[row], list.width, row == s.selected, th);
    const auto y = tui::sat_u16(std::size_t{list.y} + i);
    std::vector<tui::SpanRef> refs(spans.begin(), spans.end());
    buf.set_spans(list.x, y, refs, list.width);
    // The region spans the whole row width and one line, so a click anywhere on the row hits it.
    hits.add(list.x, y, list.width, 1,
             click::Command{Command{std::string(kRowCommand), palette::row_arg(kRowKey, row)},
                            Command{std::string(kAcceptRowCommand), palette::row_arg(kRowKey, row)}});
  }
}

}  // namespace

// Example: with a 7-column short id, fixed is 10 (space, id, two spaces). At width 60, 60 >= 10 +
// 16 + 12, so the author shows, and the summary gets 60 - 10 - 18 = 32. At width 30 there is no
// author column and the summary gets 20. Below 10 the summary gets 0.
std::vector<Span> row_spans(const git::HistoryHit& hit, std::size_t width, bool selected, const Theme& th) {
  Style base;
  if (selected) base.bg = th.marked_bg;
  std::vector<Span> out;
  out.push_back(Span{" ", base});
  out.push_back(Span{hit.commit.short_id, base.fg_(colors::Yellow)});
  out.push_back(Span{"  ", base});
  // The author keeps a column at the right when there is room; the summary takes the rest.
  const std::size_t fixed = 3 + tui::str_width(hit.commit.short_id);
  const bool with_author = width >= fixed + kAuthorColumn + 12;
  const std::size_t summary_width = width > fixed ? width - fixed - (with_author ? kAuthorColumn + 2 : 0) : 0;
  out.push_back(Span{graph_text::fit_field(hit.commit.summary, summary_width), base.fg_(th.text)});
  if (with_author) {
    out.push_back(Span{"  ", base});
    out.push_back(Span{graph_text::fit_field(hit.commit.author, kAuthorColumn), base.fg_(th.muted)});
  }
  return out;
}

void render(tui::Frame& frame, HitTestRegistry& hits, HistorySearchState& s, const Theme& th, tui::Rect screen) {
  tui::Buffer& buf = frame.buffer();
  const tui::Rect area = screen.centered(fit(screen.width, 20, 82), fit(screen.height, 8, 24));
  // Stored for mouse, whose MouseTarget treats this rect as the palette's box.
  s.view.rect = area;
  tui::render_clear(area, buf);
  tui::Block block = tui::Block::bordered();
  block.border_style = tui::fg(th.accent);
  block.padding = tui::Padding::horizontal(1);
  block.title = tui::Line::styled(std::string(i18n::t(kTitle)), tui::fg(th.text).bold());
  tui::render_block(block, area, buf);
  const tui::Rect inner = block.inner(area);
  // Too small for the query, rule and a row: only the border is drawn, and s.view.list.height
  // keeps its earlier value.
  if (inner.height < 3 || inner.width == 0) return;
  // Reserves the query row and the rule, plus the footer row when there are at least 5 inner rows.
  // Example: inner 22 gives 19, inner 4 gives 2.
  const auto list_height = static_cast<std::uint16_t>(inner.height >= 5 ? inner.height - 3 : inner.height - 2);
  s.view.list.height = list_height;

  palette::draw_query(frame, inner.row(0), s.query, s.cursor, tui::fg(th.accent).bold(), tui::fg(th.text));
  palette::draw_rule(buf, inner.x, tui::sat_u16(inner.y + 1u), inner.width, tui::fg(th.border));
  draw_list(buf, hits, s, th, tui::Rect{inner.x, tui::sat_u16(inner.y + 2u), inner.width, list_height});

  if (inner.height >= 5) {
    std::string footer;
    if (s.searching()) footer = i18n::t(kSearchingFooter);
    // The position is 1-based, and 0 when there are no hits. Example footer: "searching… · 3 /
    // 40".
    footer += std::to_string(s.hits.empty() ? 0 : s.selected + 1) + " / " + std::to_string(s.hits.size());
    palette::draw_footer(buf, inner, footer, tui::fg(th.muted));
    const tui::Rect last = inner.row(static_cast<std::uint16_t>(inner.height - 1));
    // The scope text gets what is left of the last row after the footer and a 2-column gap.
    // Example: width 60 with a 10-column footer leaves 48.
    const std::size_t room = last.width > tui::str_width(footer) + 2 ? last.width - tui::str_width(footer) - 2 : 0;
    buf.set_stringn(last.x, last.y, i18n::t(scope_text(s.scope)), tui::sat_u16(room), tui::fg(th.accent));
  }
}

palette::KeyOutcome key(GraphTab& g, const term::KeyEvent& key) {
  return palette::handle_key<Env>(key, query_line(g), kActions, Env{g});
}

void mouse(GraphTab& g, const term::MouseEvent& ev, const HitTestRegistry& hits, MouseMemory& memory) {
  // The wheel moves the selection, not just the window, unlike the Graph panels' scroll.
  palette::MouseTarget target{
      g.history_search.view.rect,
      [&g](std::ptrdiff_t rows) { g.history_search.move_selection(rows); },
      [&g] { g.close_history_search(); },
      palette::command_runner<Env>(kActions, Env{g}),
  };
  palette::handle_mouse(ev, hits, memory, g.ctx().now(), target);
}

void paste(GraphTab& g, std::string_view text) { palette::paste(query_line(g), text); }

}  // namespace quor::ui::history_search_panel
