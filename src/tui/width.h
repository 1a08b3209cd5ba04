// Display width of characters and texts, in terminal columns, and what each character
// becomes on screen.
//
// One walk over a text (GlyphWalker) decides how every character is drawn, and every piece
// of the toolkit (the cell writer, str_width, the span helpers, titles) uses it, so that
// what is measured is what is drawn:
//   - printable ASCII: one cell (a table-free fast path, the common case);
//   - characters that would change the terminal or what the reader sees without being
//     visible themselves take one cell that shows the placeholder U+FFFD (�): C0 and C1
//     controls, DEL, format characters (Unicode Cf: bidirectional controls, zero-width
//     space, byte order mark, soft hyphen, ...) and the line and paragraph separators. A
//     U+202E cannot reverse the rest of a row, a tab cannot jump over cells the buffer
//     thinks are there, a run of NULs takes as many columns as it has bytes. One glyph
//     for all of them, the one invalid UTF-8 gets too: its encoding has no byte a terminal
//     could take for a C1 control, as a control picture's would;
//   - from 0xA0 otherwise the Unicode width: East Asian wide and fullwidth 2, combining and
//     other zero-width characters 0 (they join the cell before them), the rest 1;
//   - a zero-width joiner between two emoji joins them into one cell (the emoji after it
//     takes no column of its own), so a ZWJ sequence is one cluster two columns wide;
//     anywhere else it is a format character like the others;
//   - one cell takes at most kMaxJoined zero-width characters. The next one starts a cell
//     of its own, shown on a dotted circle (◌ plus the mark), one column wide. A terminal
//     shows no more than a handful of marks on one character anyway, and this bounds the
//     bytes walked for N columns by N * (kMaxJoined + 1) characters, whatever the text: a
//     line of millions of combining marks costs a frame no more than a short line.
// Invalid UTF-8 counts as U+FFFD, one column, which is also what is drawn for it.
//
//   "a\u0301b"          a+mark | b                       width 2
//   "x\u202Ey"          x | � | y                        width 3
//   "\U0001F468\u200D\U0001F469"  one cell, 2 columns    width 2
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quor::tui {

// Zero-width characters one cell takes before the next starts a cell of its own.
inline constexpr unsigned kMaxJoined = 12;

// The dotted circle (U+25CC) a lone mark is shown on, as a piece of its own (static storage,
// so a clipped line may borrow it like the rest of its text).
inline constexpr std::string_view kDottedCircle = "\xE2\x97\x8C";

// True for C0, DEL and C1.
constexpr bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// True for the characters drawn as the placeholder: controls, format characters (Cf) and the
// line and paragraph separators. The zero-width joiner is one of them except where it
// joins two emoji (which only the walk over a text can tell).
bool is_placeholder(char32_t c);

// Columns taken by one code point drawn on its own: 0, 1 or 2.
unsigned char_width(char32_t c);

// One step of the walk: a code point of the text and what it becomes.
struct Glyph {
  std::size_t len;         // bytes of the text it stands for
  unsigned width;          // 0: joins the cell before it; 1 or 2: starts a cell
  std::string_view lead;   // shown before `shown` in a new cell ("◌" for a lone mark)
  std::string_view shown;  // the bytes the cell shows: the text itself or a placeholder
};

// Walks a UTF-8 text glyph by glyph. Cheap to copy (a view and a few counters).
class GlyphWalker {
 public:
  explicit GlyphWalker(std::string_view text) : s_(text) {}
  bool done() const { return i_ >= s_.size(); }
  // Byte offset of the next glyph.
  std::size_t offset() const { return i_; }
  Glyph next() {
    const auto b = static_cast<unsigned char>(s_[i_]);
    if (b >= 0x20 && b < 0x7F) {
      run_ = 0;
      emoji_ = false;
      return Glyph{1, 1, {}, s_.substr(i_++, 1)};
    }
    return next_slow();
  }

 private:
  Glyph next_slow();
  Glyph base(std::size_t len, unsigned width, std::string_view shown, bool emoji);

  std::string_view s_;
  std::size_t i_ = 0;
  unsigned run_ = 0;        // zero-width glyphs joined to the current cell
  bool emoji_ = false;      // the current cell is an emoji a joiner may extend
  bool join_next_ = false;  // the previous glyph was a joiner between two emoji
};

// Columns taken by a UTF-8 text as drawn.
std::size_t str_width(std::string_view s);

}  // namespace quor::tui
