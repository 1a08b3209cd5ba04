/*
 * Multi-line editing of a UTF-8 string with a byte cursor, built around a single-line editor. wrap
 * splits the text at each '\n' into logical lines, then into rows by display width. locate maps a
 * cursor onto those rows. edit handles Enter, ↑ / ↓, and the Backspace and Delete that join lines
 * itself. It hands every other key to line_input::edit on the cursor's line alone and splices the
 * result back. ↑ / ↓ rewrap the text on each key at the width passed in. paste feeds characters
 * through the same insertion, turning each "\r\n", "\r" or "\n" into "\n".
 */
#include "ui/commit/message_editor.h"

#include <algorithm>

#include "core/input_edit.h"
#include "core/utf8.h"
#include "tui/width.h"
#include "ui/base/line_input.h"

namespace quor::ui::message_editor {

namespace {

using term::KeyCode;
using term::Mods;

// The byte just after the last '\n' before `at`, or 0; `at` == 0 is handled apart because `at - 1`
// would wrap around. For "ab\ncd" at 4, rfind from 3 finds the '\n' at 2, giving 3.
std::size_t line_start(std::string_view text, std::size_t at) {
  const std::size_t nl = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
  return nl == std::string_view::npos ? 0 : nl + 1;
}
// The offset of the first '\n' at or after `at`, or the text's size, so the range returned never
// includes the break.
std::size_t line_end(std::string_view text, std::size_t at) {
  const std::size_t nl = text.find('\n', at);
  return nl == std::string_view::npos ? text.size() : nl;
}

// The byte offset in [begin, end) at display column `column` (or the end).
std::size_t offset_at_column(std::string_view text, std::size_t begin, std::size_t end, std::size_t column) {
  tui::GlyphWalker walk(text.substr(begin, end - begin));
  std::size_t used = 0;
  while (!walk.done()) {
    const std::size_t at = walk.offset();
    const tui::Glyph g = walk.next();
    // Stops at the first glyph whose right edge would pass `column`, so a column inside a wide
    // glyph lands before it. For "a漢b" at column 2, 'a' uses 1 and 漢 would reach 3, so 漢's offset
    // is returned. Zero-width glyphs never stop the walk.
    if (g.width > 0 && used + g.width > column) return begin + at;
    used += g.width;
  }
  return end;
}

}  // namespace

std::vector<Row> wrap(std::string_view text, std::uint16_t width) {
  // At least 2 columns, so a double-width glyph can sit on a row of its own.
  const std::size_t w = std::max<std::uint16_t>(width, 2);
  std::vector<Row> rows;
  std::size_t line = 0;
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = line_end(text, begin);
    std::size_t row_begin = begin;
    std::size_t used = 0;
    tui::GlyphWalker walk(text.substr(begin, end - begin));
    while (!walk.done()) {
      const std::size_t at = begin + walk.offset();
      const tui::Glyph g = walk.next();
      // A row breaks only before a glyph that would overflow. Zero-width glyphs never cause a
      // break, so they stay on the row of the glyph before them.
      if (g.width > 0 && used + g.width > w) {
        rows.push_back(Row{row_begin, at, line});
        row_begin = at;
        used = 0;
      }
      used += g.width;
    }
    // The rest of the line is always pushed, so an empty line, or empty text, still yields one row
    // with begin == end.
    rows.push_back(Row{row_begin, end, line});
    if (end >= text.size()) break;
    begin = end + 1;
    ++line;
  }
  return rows;
}

Place locate(const std::vector<Row>& rows, std::string_view text, std::size_t cursor) {
  cursor = std::min(cursor, text.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const bool continues = i + 1 < rows.size() && rows[i + 1].line == r.line;
    // An offset equal to a row's end belongs to that row only when its line does not go on.
    // Otherwise the same offset matches the next row's begin, at column 0.
    if (cursor >= r.begin && (cursor < r.end || (cursor == r.end && !continues)))
      return Place{i, tui::str_width(text.substr(r.begin, cursor - r.begin))};
  }
  // Reached only when no row holds the cursor; with no rows at all it is row 0.
  return Place{rows.empty() ? 0 : rows.size() - 1, 0};
}

Outcome edit(std::string& text, std::size_t& cursor, const term::KeyEvent& k, std::uint16_t width) {
  cursor = std::min(cursor, text.size());
  const bool plain = k.mods.bits == 0;
  switch (k.code) {
    case KeyCode::Enter:
      // Bare Enter and Shift+Enter break the line; any other modifier leaves the key to the
      // caller.
      if (!plain && !k.mods.only(Mods::Shift)) return Outcome::NotMine;  // Ctrl+Enter commits
      text.insert(cursor, 1, '\n');
      ++cursor;
      return Outcome::Edited;
    case KeyCode::Up:
    case KeyCode::Down: {
      if (!plain) return Outcome::NotMine;
      const std::vector<Row> rows = wrap(text, width);
      const Place at = locate(rows, text, cursor);
      const bool up = k.code == KeyCode::Up;
      // ↑ on the first row goes to the very start and ↓ on the last row to the very end, not
      // merely to the same column.
      if (up && at.row == 0) cursor = 0;
      else if (!up && at.row + 1 >= rows.size()) cursor = text.size();
      else {
        const Row& to = rows[up ? at.row - 1 : at.row + 1];
        // Keeps the display column from locate, not the byte count, so moving between rows with
        // wide glyphs stays visually aligned.
        cursor = offset_at_column(text, to.begin, to.end, at.column);
        // The end of a row the line continues on is drawn on the next row: stay before it.
        const bool continues = &to != &rows.back() && (&to + 1)->line == to.line;
        if (continues && cursor == to.end) cursor = utf8::prev(text, to.end);
      }
      return Outcome::Moved;
    }
    case KeyCode::Backspace:
      // Only a line break before the cursor is removed here. Any other Backspace falls to the line
      // editor, which sees one line and so cannot cross a break.
      if (plain && cursor > 0 && text[cursor - 1] == '\n') {
        text.erase(--cursor, 1);
        return Outcome::Edited;
      }
      break;
    case KeyCode::Delete:
      if (plain && cursor < text.size() && text[cursor] == '\n') {
        text.erase(cursor, 1);
        return Outcome::Edited;
      }
      break;
    default: break;
  }
  // Everything else is the line's: edited as a line of its own and put back.
  const std::size_t begin = line_start(text, cursor);
  const std::size_t end = line_end(text, cursor);
  // The line without its '\n', and the cursor made relative to it, so the line editor never
  // touches a break.
  std::string line = text.substr(begin, end - begin);
  std::size_t at = cursor - begin;
  const Outcome o = line_input::edit(line, at, k);
  if (o == Outcome::Submit) return Outcome::NotMine;  // a modified Enter (Ctrl+Enter): the panel's
  // Other outcomes leave the text and the cursor as they were.
  if (o != Outcome::Moved && o != Outcome::Edited) return o;
  // Only this line's bytes are replaced, and the cursor is rebased onto the text.
  text.replace(begin, end - begin, line);
  cursor = begin + at;
  return o;
}

bool paste(std::string& text, std::size_t& cursor, std::string_view pasted) {
  cursor = std::min(cursor, text.size());
  bool inserted = false;
  std::size_t i = 0;
  // Using <= lets a paste that ends in a break run once more on an empty piece, which then stops
  // at npos.
  while (i <= pasted.size()) {
    std::size_t brk = pasted.find_first_of("\r\n", i);
    // With no further break, npos takes the rest of the paste as the piece.
    const std::string_view piece = pasted.substr(i, brk == std::string_view::npos ? std::string_view::npos : brk - i);
    utf8::for_each(piece, [&](char32_t ch, std::size_t, std::size_t) {
      // Tabs stay (an indented list in a body); other controls would only be drawn as marks.
      if (ch != U'\t' && tui::is_control(ch)) return;
      input_edit::insert_char(text, cursor, ch);
      inserted = true;
    });
    if (brk == std::string_view::npos) break;
    text.insert(cursor, 1, '\n');
    ++cursor;
    inserted = true;
    // "\r\n" counts as one break and a lone '\r' or '\n' as one each, so "a\r\nb" inserts "a\nb"
    // while "\n\r" inserts two breaks.
    i = brk + (pasted.compare(brk, 2, "\r\n") == 0 ? 2 : 1);
  }
  return inserted;
}

}  // namespace quor::ui::message_editor
