/*
 * Turns mouse presses, drags and releases over the preview into a (line, byte) selection and
 * copies the file's own bytes under it to the clipboard. preview_press maps the cell through
 * mouse_to_file_coord and col_to_byte_offset. It counts quick presses on one cell to choose a
 * point, a word (word_at_byte, char_class) or the whole line. preview_drag moves only the cursor
 * end while the state is Dragging, and preview_release sets Done and reads the ordered range from
 * disk. range_on_line and collect_selected_text read the same ordered pair, and clamp_selection
 * keeps a selection that outlives a reload inside the new lines.
 */
#include "app/files/preview_selection.h"

#include <utf8proc.h>

#include <algorithm>

#include "app/files/files_tab.h"
#include "core/i18n.h"
#include "core/input_edit.h"
#include "core/utf8.h"
#include "files/preview.h"
#include "tui/width.h"

namespace quor {

namespace {

// Display columns of one character as the selection counts them: controls and the
// non-printing Latin-1 range take none.
std::size_t columns_of(char32_t c) {
  // Below 0xA0, only printable ASCII 0x20–0x7E counts one column; C0 controls, DEL and the C1
  // range 0x80–0x9F count none.
  if (c < 0xA0) return c >= 0x20 && c < 0x7F ? 1 : 0;
  return tui::char_width(c);
}

// Clamps to the end, then steps back over continuation bytes (10xxxxxx) to the lead byte. Example:
// "é" is C3 A9, so byte 1 gives 0.
std::size_t boundary_at_or_before(std::string_view s, std::size_t byte) {
  byte = std::min(byte, s.size());
  while (byte > 0 && byte < s.size() && (static_cast<unsigned char>(s[byte]) & 0xC0) == 0x80) --byte;
  return byte;
}

}  // namespace

// TextPos compares line first, then byte; equal positions keep the anchor first.
std::pair<TextPos, TextPos> PreviewSelection::ordered() const {
  return selection_anchor <= selection_cursor ? std::pair{selection_anchor, selection_cursor}
                                              : std::pair{selection_cursor, selection_anchor};
}

std::optional<std::pair<std::size_t, std::size_t>> PreviewSelection::range_on_line(std::size_t line,
                                                                                   std::size_t len) const {
  if (selection_state == SelectionState::None || empty()) return std::nullopt;
  const auto [a, b] = ordered();
  if (line < a.line || line > b.line) return std::nullopt;
  const std::size_t from = line == a.line ? std::min(a.byte, len) : 0;
  const std::size_t to = line == b.line ? std::min(b.byte, len) : len;
  // An empty range, such as an anchor at its line's end, draws nothing.
  if (from >= to) return std::nullopt;
  return std::pair{from, to};
}

CharClass char_class(char32_t c) {
  // Words are what the line editors' word motions take as words.
  if (input_edit::is_word_char(c)) return CharClass::Word;
  // Checked in order: word characters, then the Unicode separators Zs, Zl and Zp, then white-space
  // controls and NEL (U+0085), which utf8proc puts among the controls.
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP: return CharClass::Space;
    default: break;
  }
  // Tab, line feed and the other white-space controls.
  if (c == U'\t' || c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85) return CharClass::Space;
  return CharClass::Other;
}

// Sums columns character by character and returns the byte of the first character that would pass
// `col`. Example: "a漢b" with col 2 gives 1, since 1 + 2 > 2. A zero-width character stays with the
// one before it. A `col` past the width gives line.size().
std::size_t col_to_byte_offset(std::string_view line, std::size_t col) {
  std::size_t used = 0;
  for (std::size_t i = 0; i < line.size();) {
    const utf8::Decoded d = utf8::decode(line, i);
    const std::size_t w = columns_of(d.cp);
    if (used + w > col) return i;
    used += w;
    i += d.len;
  }
  return line.size();
}

std::pair<std::size_t, std::size_t> word_at_byte(std::string_view line, std::size_t byte) {
  // At or past the end the range is empty; otherwise the class of the character at the snapped
  // byte is widened both ways. Example: "foo bar" at byte 5 gives [4, 7).
  if (byte >= line.size()) return {line.size(), line.size()};
  byte = boundary_at_or_before(line, byte);
  const CharClass cls = char_class(utf8::decode(line, byte).cp);
  std::size_t start = byte;
  while (start > 0) {
    const std::size_t p = utf8::prev(line, start);
    if (char_class(utf8::decode(line, p).cp) != cls) break;
    start = p;
  }
  std::size_t end = byte;
  while (end < line.size()) {
    const utf8::Decoded d = utf8::decode(line, end);
    if (char_class(d.cp) != cls) break;
    end += d.len;
  }
  return {start, end};
}

std::string collect_selected_text(const std::vector<std::string>& lines, TextPos anchor, TextPos cursor) {
  if (lines.empty()) return {};
  const TextPos a = std::min(anchor, cursor), b = std::max(anchor, cursor);
  // Positions past the last line are cut off; when the start is past it too, the loop does not run
  // and the text is empty.
  const std::size_t last = std::min(b.line, lines.size() - 1);
  std::string out;
  for (std::size_t i = a.line; i <= last; ++i) {
    const std::string& l = lines[i];
    const std::size_t from = i == a.line ? std::min(a.byte, l.size()) : 0;
    const std::size_t to = i == b.line ? std::min(b.byte, l.size()) : l.size();
    // The newline goes before each later line, so an empty line inside the selection still
    // appears.
    if (i > a.line) out += '\n';
    if (from < to) out.append(l, from, to - from);
  }
  return out;
}

std::optional<TextPos> mouse_to_file_coord(const PreviewState& p, std::uint16_t column, std::uint16_t row,
                                           tui::Rect text_origin) {
  if (!p.content || p.content->is_binary || p.content->lines.empty()) return std::nullopt;
  const auto& lines = p.content->lines;
  // Presses above or left of the text count as its first row or column; rows below the text land
  // on the last line, and columns add hscroll.
  const std::size_t down = row > text_origin.y ? std::size_t{row} - text_origin.y : 0;
  const std::size_t line = std::min(p.scroll + down, lines.size() - 1);
  const std::size_t right = column > text_origin.x ? std::size_t{column} - text_origin.x : 0;
  return TextPos{line, col_to_byte_offset(lines[line], p.hscroll + right)};
}

bool FilesTab::preview_press(std::uint16_t column, std::uint16_t row) {
  PreviewState& p = preview;
  PreviewSelection& s = p.selection;
  if (!p.text_area || !p.inner.contains(column, row)) return false;
  const auto pos = mouse_to_file_coord(p, column, row, *p.text_area);
  if (!pos) return false;
  const Instant now = ctx_->now();
  const auto cell = std::pair{column, row};
  // A repeat needs the same cell and less than kDoubleClick since the previous press.
  const bool repeat = s.last_click_at && s.last_click_cell == cell && now - *s.last_click_at < kDoubleClick;
  const std::string& line = p.content->lines[pos->line];
  if (repeat) {
    // Saturates at 3, so more quick presses keep selecting the whole line.
    s.click_count = static_cast<std::uint8_t>(std::min(3, s.click_count + 1));
    const auto [from, to] =
        s.click_count == 2 ? word_at_byte(line, pos->byte) : std::pair<std::size_t, std::size_t>{0, line.size()};
    s.selection_anchor = {pos->line, from};
    s.selection_cursor = {pos->line, to};
  } else {
    s.click_count = 1;
    s.selection_anchor = s.selection_cursor = *pos;
  }
  // Recorded on every press, so each press in a chain is measured from the one before it.
  s.last_click_at = now;
  s.last_click_cell = cell;
  // A single press starts Dragging with an empty selection; if released unmoved, nothing is
  // copied.
  s.selection_state = SelectionState::Dragging;
  return true;
}

bool FilesTab::preview_drag(std::uint16_t column, std::uint16_t row) {
  PreviewState& p = preview;
  PreviewSelection& s = p.selection;
  if (s.selection_state != SelectionState::Dragging || !p.text_area) return false;
  // When no position can be mapped, the cursor stays where it was but the event is still taken.
  if (auto pos = mouse_to_file_coord(p, column, row, *p.text_area)) s.selection_cursor = *pos;
  return true;
}

bool FilesTab::preview_release() {
  PreviewState& p = preview;
  PreviewSelection& s = p.selection;
  if (s.selection_state != SelectionState::Dragging) return false;
  s.selection_state = SelectionState::Done;
  if (!s.empty() && p.content) {
    // The file's own bytes, not the drawn text: tabs stay tabs, a long line is whole. The
    // terminal's clipboard takes less than the read allows; handing it over says so.
    const auto [from, to] = s.ordered();
    // Reads from the file on disk, capped at the default copy limit; a fault chooses the toast,
    // and bytes that come back empty send nothing.
    files::SelectedBytes got = files::read_selected_bytes(ctx_->root() / p.path, *p.content,
                                                          files::LineRange{from.line, from.byte, to.line, to.byte},
                                                          files::PreviewLimits{}.max_copy_bytes);
    if (!got.fault) {
      if (!got.bytes.empty()) ctx_->host().send_to_clipboard(std::move(got.bytes));
    } else if (*got.fault == files::CopyFault::TooLarge) {
      ctx_->toast(std::string(i18n::t(i18n::Msg::clipboard_too_large)), Toast::Kind::Warning);
    } else if (*got.fault == files::CopyFault::Changed) {
      ctx_->toast(std::string(i18n::t(i18n::Msg::clipboard_file_changed)), Toast::Kind::Warning);
    } else {
      ctx_->toast(std::string(i18n::t(i18n::Msg::clipboard_failed)), Toast::Kind::Error);
    }
  }
  return true;
}

// With no lines, the selection returns to None at the origin. Otherwise only the positions move
// and the state is kept, so a drag in progress goes on.
void clamp_selection(PreviewSelection& s, const std::vector<std::string>& lines) {
  if (lines.empty()) {
    s.selection_state = SelectionState::None;
    s.selection_anchor = s.selection_cursor = {};
    return;
  }
  for (TextPos* pos : {&s.selection_anchor, &s.selection_cursor}) {
    pos->line = std::min(pos->line, lines.size() - 1);
    pos->byte = boundary_at_or_before(lines[pos->line], pos->byte);
  }
}

}  // namespace quor
