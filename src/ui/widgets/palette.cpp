/*
 * Pieces shared by the palette-style popups: the query line, rules, the footer and the note, a
 * list window that keeps the selection in view, and mouse handling that routes clicks through the
 * hit registry. It also handles the space-leader chord. Rows carry their index in command
 * arguments, written by row_arg and read back by row_of.
 */
#include "ui/widgets/palette.h"

#include <algorithm>
#include <string>

#include "core/input_edit.h"
#include "tui/width.h"
#include "ui/widgets/tab_keys.h"
#include "ui/widgets/text_view.h"

namespace quor::ui::palette {

void paste(const QueryLine& line, std::string_view text) {
  // The edited callback runs only when insert_text reports a change (within max_bytes) and a
  // callback is set.
  if (input_edit::insert_text(line.text, line.cursor, text, line.max_bytes) && line.edited) line.edited();
}

Value row_arg(std::string_view key, std::size_t row) {
  return Value(Value::Map{{std::string(key), Value(static_cast<unsigned long long>(row))}});
}

std::optional<std::size_t> row_of(const Value& args, std::string_view key) {
  const auto n = args.get_number(key);
  // Missing, negative and NaN numbers all fail the !(n >= 0) test.
  if (!n || !(*n >= 0)) return std::nullopt;
  return static_cast<std::size_t>(*n);
}

list_view::Window place_list(PaletteView& view, std::size_t rows, std::uint16_t height, std::size_t selected) {
  // Following is switched on every frame, so the selection is always scrolled into view.
  view.list.follow_cursor = true;
  return list_view::place(view.list, rows, height, selected);
}

void draw_query(tui::Frame& frame, tui::Rect line, std::string_view query, std::optional<std::size_t> cursor,
                tui::Style prompt, tui::Style text) {
  tui::Buffer& buf = frame.buffer();
  const std::uint16_t x = buf.set_stringn(line.x, line.y, "> ", line.width, prompt);
  if (x < line.right()) buf.set_stringn(x, line.y, query, line.right() - x, text);
  if (!cursor) return;
  const std::size_t before = tui::str_width(query.substr(0, std::min(*cursor, query.size())));
  // The cursor goes after the "> " prompt, at the width of the query text before it, capped at
  // width − 3. In a 20-column line it therefore stays at column 19 or to its left.
  const std::size_t room = line.width >= 3 ? line.width - 3u : 0u;
  frame.set_cursor(text_view::column(line.x, 2 + std::min(before, room)), line.y);
}

void draw_rule(tui::Buffer& buf, std::uint16_t x, std::uint16_t y, std::uint16_t width, tui::Style style) {
  std::string rule;
  rule.reserve(std::size_t{width} * 3);
  for (std::uint16_t i = 0; i < width; ++i) rule += "─";
  buf.set_stringn(x, y, rule, width, style);
}

void draw_footer(tui::Buffer& buf, tui::Rect area, std::string_view text, tui::Style style) {
  if (area.is_empty()) return;
  const std::size_t w = std::min<std::size_t>(tui::str_width(text), area.width);
  // The footer is right-aligned on the area's bottom row and clipped to the area's width.
  buf.set_stringn(tui::sat_u16(area.right() - w), tui::sat_u16(area.bottom() - 1u), text, w, style);
}

void draw_note(tui::Buffer& buf, tui::Rect list, std::string_view text, tui::Color muted) {
  tui::Style style = tui::fg(muted);
  style.add_modifier(tui::Modifier::Italic);
  buf.set_stringn(list.x, list.y, text, list.width, style);
}

void handle_mouse(const term::MouseEvent& ev, const HitTestRegistry& hits, MouseMemory& mouse, Instant now,
                  const MouseTarget& target) {
  using term::MouseKind;
  if (ev.kind == MouseKind::Moved) {
    // Mouse moves only record the pointer position, which is used for hover.
    mouse.pos = std::make_pair(ev.column, ev.row);
    return;
  }
  if (!target.rect) return;
  const bool inside = target.rect->contains(ev.column, ev.row);
  if (ev.kind == MouseKind::ScrollDown || ev.kind == MouseKind::ScrollUp) {
    // The wheel moves the selection three rows per notch, and only when the pointer is inside the
    // popup.
    if (inside) target.move_selection(ev.kind == MouseKind::ScrollDown ? 3 : -3);
    return;
  }
  if (ev.kind != MouseKind::Down || ev.button != term::MouseButton::Left) return;
  // A left click outside the popup closes it.
  if (!inside) {
    target.close();
    return;
  }
  // The click is recorded before the hit test, so a click that lands on no region still counts
  // toward a double click.
  const bool is_double = mouse.record_click(std::make_pair(ev.column, ev.row), now);
  const auto hit = hits.hit_test(ev.column, ev.row);
  const auto* c = hit ? std::get_if<click::Command>(&*hit) : nullptr;
  if (!c) return;
  target.run(is_double && c->double_click ? *c->double_click : c->command);
}

Chord space_chord(const term::KeyEvent& key, std::optional<Instant>& space_at, bool query_empty, Instant now,
                  std::chrono::milliseconds timeout) {
  // Any key that follows a pending space clears it. A leader letter within the timeout completes
  // the chord. Example: with a 500 ms timeout, a letter 300 ms after the space gives Completed; at
  // 700 ms the letter is handled as an ordinary key.
  if (space_at) {
    const bool letter = is_leader_letter(key) && now - *space_at < timeout;
    space_at.reset();
    if (letter) return Chord::Completed;
  }
  // A space starts a chord only while the query is empty, so a space can still be typed into a
  // query.
  if (key.is_plain_char(U' ') && query_empty) {
    space_at = now;
    return Chord::Started;
  }
  return Chord::None;
}

}  // namespace quor::ui::palette
