/*
 * Draws one whole frame: a title bar, a tab bar, the body and a status line, stacked from top to
 * bottom. The body is split into sidebar and main panel, and the active tab draws into those
 * areas. Drawing also registers click regions in `app.hit_registry`, so the registry is cleared
 * first and rebuilt as each piece is drawn. The status line's key hints are gathered after the
 * body has been drawn. The help overlay and then the tabs' overlays come last, so they cover
 * everything drawn before them.
 */
#include "ui/chrome/render.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/i18n.h"
#include "tui/layout.h"
#include "tui/widgets.h"
#include "tui/width.h"
#include "ui/base/keymap.h"
#include "ui/chrome/chrome_texts.h"
#include "ui/find/find_status.h"

namespace quor::ui {

namespace {

using i18n::Msg;
using i18n::t;
using tui::Rect;
using tui::Style;
namespace colors = tui::colors;

void render_title_bar(tui::Buffer& buf, const App& app, Rect row) {
  const Theme& th = app.theme;
  buf.set_style(row, Style{}.bg_(th.bar_bg));
  std::uint16_t x = row.x;
  const std::uint16_t y = row.y;
  const std::size_t w = row.width;
  auto put = [&](std::string_view text, Style s) {
    // The columns already used are measured from `x`, so once the row is full every later piece is
    // dropped rather than drawn past `w`.
    std::size_t used = x - row.x;
    if (used < w) x = buf.set_stringn(x, y, text, w - used, s);
  };
  put(" quor ", Style{}.fg_(th.on_badge).bg_(th.primary_bg).bold());
  put(" ", {});
  put(app.workdir_name, Style{}.fg_(th.text).bold());
  // Outside a repository: the directory's name, and what is missing.
  if (!app.has_repo()) put("  " + std::string(t(Msg::not_a_repo)), Style{}.fg_(th.bar_hint));
  // With icons on, the branch gets a "⌥" mark; without them it gets a translated word instead.
  if (!app.git.branch.empty())
    put(std::string(app.icons ? "  ⌥ " : i18n::t(chrome_text::kBranchWord)) + app.git.branch, Style{}.fg_(th.accent));
}

void render_tab_bar(tui::Buffer& buf, App& app, Rect row, std::span<const TabView> tabs) {
  const Theme& th = app.theme;
  buf.set_style(row, Style{}.bg_(th.bar_bg));
  std::uint16_t x = row.x;
  const std::uint16_t y = row.y;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    // Once a label fills the row, the tabs after it are neither drawn nor made clickable.
    if (x >= row.right()) break;
    std::string_view label = i18n::t(app.icons ? tabs[i].label : tabs[i].plain_label);
    bool active = tabs[i].tab == app.active_tab;
    Style s =
        active ? Style{}.fg_(th.active_tab).bg_(th.active_tab_bg).bold() : Style{}.fg_(th.bar_hint).bg_(th.bar_bg);
    std::uint16_t end = buf.set_stringn(x, y, label, row.right() - x, s);
    app.hit_registry.add(x, y, tui::sat_u16(tui::str_width(label)), 1, click::SwitchTab{tabs[i].tab});
    x = end;
    if (i + 1 < tabs.size() && x < row.right())
      x = buf.set_stringn(x, y, "│", row.right() - x, Style{}.fg_(th.bar_hint));
  }
  // " 1:Files 2:Search …": each tab behind its digit key.
  std::string hint;
  // Only tabs that have a digit key get a hint entry, so a tab beyond the last digit is left out
  // of the hint.
  for (std::size_t i = 0; i < tabs.size() && i < std::size(keymap::keys::kDigits); ++i)
    hint += " " + std::to_string(i + 1) + ":" + std::string(tab_name(tabs[i], i18n::lang()));
  std::size_t hw = tui::str_width(hint);
  // The hint is right-aligned and drawn only when all of it fits after the last tab; otherwise it
  // is left out. Example: right end 80, `x` 40 and hint width 30 puts it at column 50.
  if (x + hw <= row.right()) buf.set_string(tui::sat_u16(row.right() - hw), y, hint, Style{}.fg_(th.bar_hint));
}

tui::Color toast_colour(Toast::Kind k) {
  switch (k) {
    case Toast::Kind::Info: return colors::Cyan;
    case Toast::Kind::Warning: return colors::Yellow;
    case Toast::Kind::Error: return colors::Red;
  }
  // Reached only for a value outside the enumerators.
  return colors::Cyan;
}

void render_status_line(tui::Buffer& buf, const App& app, Rect row, std::span<const TabView> tabs,
                        std::span<const Hint> key_hints) {
  const Theme& th = app.theme;
  buf.set_style(row, Style{}.bg_(th.bar_bg));
  const std::uint16_t y = row.y;
  std::uint16_t x = row.x;
  auto put = [&](std::string_view text, Style s) {
    if (x < row.right()) x = buf.set_stringn(x, y, text, row.right() - x, s);
  };
  // When the find prompt takes the line, it owns the whole row, and no toast or hints are drawn.
  if (find_status::draw(buf, app.search, app.theme, row)) return;
  if (app.select_mode) {
    put(" SELECT ", Style{}.fg_(app.theme.on_badge).bg_(colors::Yellow).bold());
    put(t(Msg::select_mode_hint), Style{}.fg_(colors::Yellow));
    return;
  }
  // The modes of the tabs, in tab order: place mode and a pending delete (Files), a commit
  // range being selected (Graph).
  for (const TabView& v : tabs)
    if (v.status_line && v.status_line(buf, app, row)) return;
  std::string text;
  Style style;
  // A toast wins over the activity message. With neither, `text` stays empty, but the padding
  // below still moves `x` three columns in.
  if (const Toast* toast = app.current_toast()) {
    text = tui::one_line(toast->message);
    style = Style{}.fg_(toast_colour(toast->kind));
  } else if (auto activity = app.activity_message()) {
    text = tui::one_line(*activity);
    style = Style{}.fg_(colors::Cyan);
  }
  put("  " + text + " ", style);
  // The hints at the right end when they fit after the message, else cut to what is left.
  std::string hints = hints_text(key_hints, i18n::lang());
  if (!hints.empty()) hints += ' ';
  const std::size_t hw = tui::str_width(hints);
  // When the hints fit, `x` jumps to right-align them: right end 100, `x` 20 and `hw` 30 gives `x`
  // 70. Otherwise `put` cuts them at the row's end.
  if (x < row.right() && std::size_t{row.right()} - x >= hw) x = tui::sat_u16(row.right() - hw);
  put(hints, Style{}.fg_(th.bar_hint));
}

// The key column of the help: a key text and the gap after it.
constexpr std::size_t kHelpKeyColumn = 24;

// A key text in lines that fit `width` columns: a wider text breaks after its " / "
// separators, and a piece still too wide is cut by width.
std::vector<std::string> help_key_lines(std::string_view key, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  // Trims the trailing space that a kept " / " separator leaves at the end of a line.
  auto flush = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    line.clear();
  };
  while (!key.empty()) {
    const std::size_t sep = key.find(" / ");
    // A piece keeps its " / " (sep + 3), so lines break after the separator and never before it.
    const std::string_view piece = sep == std::string_view::npos ? key : key.substr(0, sep + 3);
    key.remove_prefix(piece.size());
    // The +1 allows for the trailing space that `flush` trims. Example: width 10, line "Ctrl+A / "
    // (9) plus "Esc" (3) gives 12 > 11, so it flushes "Ctrl+A /".
    if (!line.empty() && tui::str_width(line) + tui::str_width(piece) > width + 1) flush();
    line += piece;
    while (width > 0 && tui::str_width(line) > width + (line.back() == ' ' ? 1u : 0u)) {
      const std::size_t cut = tui::truncate_to_width(line, width).size();
      // A zero cut means the first glyph alone is wider than `width`; breaking here stops the loop
      // from spinning forever.
      if (cut == 0) break;
      lines.push_back(line.substr(0, cut));
      line.erase(0, cut);
    }
  }
  flush();
  // An empty key still yields one line, so every help row takes at least one screen line.
  if (lines.empty()) lines.emplace_back();
  return lines;
}

void render_help(tui::Buffer& buf, const App& app, Rect screen, std::span<const keymap::HelpLine> rows) {
  const Theme& th = app.theme;
  // 72 by 39 at most, taller only when the rows need it (more keys than fit in 37 lines): a
  // row the terminal has room for is never left out.
  const std::uint16_t width = std::min<std::uint16_t>(72, screen.width);
  // The key column is capped at the width inside the two border columns.
  const std::size_t column = std::min<std::size_t>(kHelpKeyColumn, width > 2 ? width - 2u : 0u);
  std::size_t needed = 2;
  for (const keymap::HelpLine& row : rows)
    needed += help_key_lines(keymap::key_text(row), column > 0 ? column - 1 : 0).size();
  // Example: rows needing 45 key lines give `needed` 47, so a 50-row screen shows a 47-row box;
  // the box is never shorter than 39 unless the screen is.
  const std::size_t height = std::min<std::size_t>(std::max<std::size_t>(39, needed), screen.height);
  Rect area = screen.centered(width, static_cast<std::uint16_t>(height));
  tui::render_clear(area, buf);
  tui::Block block = tui::Block::bordered();
  block.border_style = Style{}.fg_(th.accent);
  block.title = tui::Line::styled(std::string(t(Msg::help_title)), Style{}.fg_(th.accent).bold());
  tui::render_block(block, area, buf);
  Rect inner = block.inner(area);
  const std::size_t key_width = std::min<std::size_t>(kHelpKeyColumn, inner.width);
  std::uint16_t y = inner.y;
  for (const keymap::HelpLine& e : rows) {
    if (y >= inner.bottom()) break;
    // A key text wider than its column takes more lines rather than running into the
    // description.
    const std::vector<std::string> keys = help_key_lines(keymap::key_text(e), key_width > 0 ? key_width - 1 : 0);
    const std::uint16_t x = tui::sat_u16(inner.x + key_width);
    // The description goes on the row's first line. The key lines below then move `y` down, and
    // any line past the bottom is dropped.
    if (x < inner.right()) buf.set_stringn(x, y, keymap::description_text(e), inner.right() - x, Style{}.fg_(th.text));
    for (std::size_t i = 0; i < keys.size() && y < inner.bottom(); ++i, ++y)
      buf.set_stringn(inner.x, y, keys[i], key_width, Style{}.fg_(colors::Yellow).bold());
  }
}

}  // namespace

BodySplit split_body(std::uint16_t width, std::uint16_t percent) {
  // 32-bit arithmetic keeps width × percent from overflowing 16 bits. Example: width 100 at 30
  // percent gives 30.
  std::uint32_t side = std::uint32_t{width} * percent / 100;
  side = std::max<std::uint32_t>(side, 10);
  std::uint32_t cap = width >= 20 ? width - 20u : 0u;
  // The cap is applied after the minimum, so it wins when they clash. Width 25 at 10 percent gives
  // 2, raised to 10, then capped to 5; below width 20 the sidebar is 0.
  side = std::min(side, cap);
  return BodySplit{static_cast<std::uint16_t>(side), static_cast<std::uint16_t>(width - side)};
}

void render_frame(tui::Frame& frame, App& app, std::span<const keymap::HelpLine> help, std::span<const TabView> tabs,
                  const ViewContext& vc, HintsFn hints) {
  // Every drawing step below adds regions; cleared first so that no click goes to a region from
  // the previous frame's layout.
  app.hit_registry.clear();
  tui::Buffer& buf = frame.buffer();
  Rect area = frame.area();
  auto rows = tui::split_vertical(area, {tui::Constraint::length(1), tui::Constraint::length(1),
                                         tui::Constraint::min(3), tui::Constraint::length(1)});
  render_title_bar(buf, app, rows[0]);
  render_tab_bar(buf, app, rows[1], tabs);

  Rect body = rows[2];
  BodySplit split = split_body(body.width, app.sidebar_percent);
  Rect sidebar{body.x, body.y, split.sidebar, body.height};
  Rect main{tui::sat_u16(body.x + split.sidebar), body.y, split.main, body.height};
  // A two-column resize handle straddling the sidebar's last column and the main panel's first,
  // added only when a sidebar is shown.
  if (split.sidebar > 0 && !body.is_empty())
    app.hit_registry.add(tui::sat_u16(sidebar.right() - 1), body.y, 2, body.height, click::StartSidebarResize{});

  app.layout = BodyLayout{sidebar, main};
  for (const TabView& v : tabs)
    if (v.tab == app.active_tab) v.render(frame, app, vc, BodyAreas{body, sidebar, main});

  // The hints of the focused panel: `hints`, else the active tab's own.
  std::vector<Hint> key_hints;
  const Side side = app.focus_main ? Side::Main : Side::Sidebar;
  // A supplied `hints` function replaces the active tab's own hints rather than adding to them.
  if (hints) hints(app, side, key_hints);
  else
    for (const TabView& v : tabs)
      if (v.tab == app.active_tab && v.hints) v.hints(app, side, key_hints);
  render_status_line(buf, app, rows[3], tabs, key_hints);
  find_status::place_cursor(frame, app.search, rows[3]);
  // Help is drawn after the status line so it covers the bars and body; the tab overlays after it
  // cover the help as well.
  if (app.show_help) render_help(buf, app, area, help);
  // The features' overlays: the palettes, the tree's context menu (modal, never two at once).
  for (const TabView& v : tabs)
    if (v.overlay) v.overlay(frame, app, vc);
}

}  // namespace quor::ui
