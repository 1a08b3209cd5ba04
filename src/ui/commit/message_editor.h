// The commit message editor's text handling: many lines built on the one line input.
//
// The text is UTF-8 with "\n" between lines and a byte cursor. A key is handled by the line
// the cursor is on through line_input::edit (the same editing keys as every other input);
// what a single line cannot do is added here: Enter breaks the line, Backspace at a line's
// start and Delete at its end join two lines, ↑ / ↓ move between wrapped rows, and pasted
// text keeps its line breaks. Long lines wrap softly at the panel's width, by display width
// (a wide character never splits across rows).
//
//   "Fix|"  Enter  ->  "Fix\n|"        "a\n|b"  Backspace  ->  "a|b"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "term/event.h"
#include "ui/base/line_input.h"

namespace quor::ui::message_editor {

// One row on screen: bytes [begin, end) of the text, from logical line `line`.
struct Row {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t line = 0;
};

// The rows of the text wrapped at `width` columns (at least one row; an empty line is one).
std::vector<Row> wrap(std::string_view text, std::uint16_t width);

// Where the cursor is drawn: its row and column. A cursor at the end of a row that the line
// continues on is drawn at the start of the next row.
struct Place {
  std::size_t row = 0;
  std::size_t column = 0;
};
Place locate(const std::vector<Row>& rows, std::string_view text, std::size_t cursor);

// What a key did, as the line input reports it; never Submit (Enter breaks the line), and
// NotMine for a key that is no editing key (Ctrl+S, Alt+A, Tab, …): the panel's own.
using Outcome = line_input::Outcome;

// Applies the key; `width` is the wrapping width ↑ / ↓ move over.
Outcome edit(std::string& text, std::size_t& cursor, const term::KeyEvent& key, std::uint16_t width);

// Inserts pasted text at the cursor as typing it would, its line breaks kept ("\r\n" and
// "\r" become "\n") and other control characters dropped. False when nothing was inserted.
bool paste(std::string& text, std::size_t& cursor, std::string_view pasted);

}  // namespace quor::ui::message_editor
