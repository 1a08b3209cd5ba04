// Selecting text in the preview with the mouse: a drag selects from the press to the
// pointer, a second quick press on the same cell the word under it, a third the whole line;
// the release sends the text to the clipboard (the Host's send_to_clipboard: the event loop
// writes it to the terminal as OSC 52). The input layer turns mouse events into these steps
// (FilesTab::preview_press, preview_drag, preview_release).
//
//   press (line 3, byte 5) -> drag -> release at (line 1, byte 2)
//   => "ne 1 rest\nline 2\nline " (normalised: the earlier position first)
//
// Positions are (line, byte) with the byte always on a character boundary of the line, so a
// selection survives horizontal scrolling and wide characters. A reload of the same file keeps
// the selection, clamped to the new lines and moved back onto character boundaries; another
// file drops it (PreviewState::reset_view).
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/base/clock.h"
#include "tui/rect.h"

namespace quor {

struct TextPos {
  std::size_t line = 0;
  std::size_t byte = 0;
  friend auto operator<=>(const TextPos&, const TextPos&) = default;
};

enum class SelectionState : std::uint8_t { None, Dragging, Done };

struct PreviewSelection {
  TextPos selection_anchor;
  TextPos selection_cursor;
  SelectionState selection_state = SelectionState::None;
  std::optional<Instant> last_click_at;
  std::pair<std::uint16_t, std::uint16_t> last_click_cell{0, 0};
  std::uint8_t click_count = 0;

  bool active() const { return selection_state != SelectionState::None; }
  // Earlier position first.
  std::pair<TextPos, TextPos> ordered() const;
  bool empty() const { return selection_anchor == selection_cursor; }
  // The selected bytes of line `line` (of `len` bytes), when any.
  std::optional<std::pair<std::size_t, std::size_t>> range_on_line(std::size_t line, std::size_t len) const;
};

enum class CharClass : std::uint8_t { Word, Space, Other };
// Word: Unicode letters and digits and "_"; space: Unicode white space; other: the rest.
CharClass char_class(char32_t c);

// The byte where the display columns of `line`, counted from its start, reach `col`: the
// character that would pass the column is not included.
std::size_t col_to_byte_offset(std::string_view line, std::size_t col);
// The run of characters of one class around `byte`: [first, second). At or past the end: the
// empty range at the end.
std::pair<std::size_t, std::size_t> word_at_byte(std::string_view line, std::size_t byte);
// The text between the two positions (either order), lines joined by "\n".
std::string collect_selected_text(const std::vector<std::string>& lines, TextPos anchor, TextPos cursor);

// Fits a kept selection to new lines: lines clamped to the last, bytes to the line's length
// and back to a character boundary. No lines: no selection.
void clamp_selection(PreviewSelection& s, const std::vector<std::string>& lines);

}  // namespace quor
