// A grid of cells that a frame is drawn into, and the rules for writing text into it.
//
// A frame is drawn from scratch into a Buffer each time; the Terminal compares it with the
// previous one and writes only the cells that changed. Coordinates are screen positions:
// the buffer covers `area()` (usually starting at 0,0) and every write outside it is
// clipped, never undefined.
//
// Writing rules, enforced here once so no panel can get them wrong:
//   - A wide character takes two cells: its own and a `skip` cell right of it that the
//     terminal fills with the glyph's second half. One that does not fit in the allowed
//     width leaves a blank cell instead, never half a glyph.
//   - Writing over either half of a wide character blanks the other half.
//   - Control characters (C0, DEL, C1), format characters (bidirectional controls,
//     zero-width space, ...) and invalid UTF-8 take one cell showing a placeholder (width.h),
//     so no file name, file content or message can put an escape sequence on the terminal
//     or reorder a row, and every row takes exactly the columns str_width says.
//   - Zero-width characters (combining marks) join the symbol of the cell before them, or
//     are dropped when there is none; past a few on one cell the next starts a cell.
//   - Writing stops at the allowed width: the work for one row follows the columns drawn,
//     not the length of the text handed in.
//
//   set_stringn(0, 0, "ab日本", 3, s)   ->  | a | b | ␠ |    returns 3 (日 did not fit)
//   set_string(0, 0, "a\tb", s)         ->  | a | ␉ | b |
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tui/rect.h"
#include "tui/style.h"
#include "tui/text.h"

namespace quor::tui {

struct Cell {
  // One character plus any zero-width marks joined to it; " " when blank.
  std::string symbol = " ";
  Color fg;
  Color bg;
  Color underline_color;
  Modifier modifier = Modifier::None;
  // The second half of the wide character to the left: drawn by the terminal, not by us.
  bool skip = false;

  void set_symbol(std::string_view s) {
    // One byte (most cells) without the string's general path: cheaper, and GCC 12 at -O3
    // warns falsely (-Wrestrict) on the general path inlined here.
    if (s.size() == 1) {
      if (symbol.size() != 1) symbol.resize(1);
      symbol[0] = s[0];
    } else {
      symbol.assign(s.data(), s.size());
    }
    skip = false;
  }
  // Applies a style patch: set colours replace, modifiers are added and removed.
  void set_style(const Style& s);
  // The cell's look as a style with every colour set.
  Style style() const;
  // Reset and comparison run for every cell of every frame: both take the common case (one
  // byte, usually already a blank) without the string's general paths.
  void reset() {
    if (symbol.size() != 1) symbol.resize(1);
    symbol[0] = ' ';
    fg = bg = underline_color = Color{};
    modifier = Modifier::None;
    skip = false;
  }

  friend bool operator==(const Cell& a, const Cell& b) {
    if (a.skip != b.skip || a.modifier != b.modifier || !(a.fg == b.fg) || !(a.bg == b.bg) ||
        !(a.underline_color == b.underline_color) || a.symbol.size() != b.symbol.size()) {
      return false;
    }
    return a.symbol.size() == 1 ? a.symbol[0] == b.symbol[0] : a.symbol == b.symbol;
  }
};

class Buffer {
 public:
  Buffer() = default;
  // Blank cells covering `area`.
  explicit Buffer(Rect area);
  // Every cell a copy of `cell`.
  Buffer(Rect area, const Cell& cell);
  // Test helper: one row per string, written with set_string at the left edge; the width
  // is that of the widest row.
  static Buffer with_lines(const std::vector<std::string>& lines);

  const Rect& area() const { return area_; }
  const std::vector<Cell>& content() const { return cells_; }

  // The cell at a screen position, or nullptr outside the area.
  Cell* cell(std::uint16_t x, std::uint16_t y);
  const Cell* cell(std::uint16_t x, std::uint16_t y) const;

  // Writes text from (x, y) to the right edge of the area; returns the column after the
  // last cell written.
  std::uint16_t set_string(std::uint16_t x, std::uint16_t y, std::string_view text, const Style& style);
  // Same, using at most `max_width` columns.
  std::uint16_t set_stringn(std::uint16_t x, std::uint16_t y, std::string_view text, std::size_t max_width,
                            const Style& style);
  std::uint16_t set_span(std::uint16_t x, std::uint16_t y, const SpanRef& span, std::size_t max_width);
  std::uint16_t set_span(std::uint16_t x, std::uint16_t y, const Span& span, std::size_t max_width) {
    return set_span(x, y, SpanRef(span), max_width);
  }
  // The spans one after another, each styled line.style patched with its own style. Alignment
  // is not applied here: the caller chose x.
  std::uint16_t set_line(std::uint16_t x, std::uint16_t y, const Line& line, std::size_t max_width);
  std::uint16_t set_spans(std::uint16_t x, std::uint16_t y, const std::vector<SpanRef>& spans, std::size_t max_width,
                          const Style& base = {});

  // Patches the style of every cell in `r` (clipped to the area); symbols stay.
  void set_style(Rect r, const Style& style);
  // Resets every cell in `r` to a blank default cell.
  void clear(Rect r);
  // Replaces every named colour (foreground, background, underline) by its entry in
  // `palette`, indexed by Named: the frame then shows the colours it was designed with
  // instead of whatever the terminal's own 16-colour palette holds. Unset (reset) foreground
  // and background colours become `unset_fg` and `unset_bg`; reset ones keep the terminal's.
  void resolve_named(const std::array<Color, 16>& palette, Color unset_fg = Color::reset(),
                     Color unset_bg = Color::reset());
  // Resets the whole buffer.
  void reset();
  // New area; the content is blank afterwards.
  void resize(Rect area);

  struct Change {
    std::uint16_t x, y;
    const Cell* cell;
  };
  // The cells of this buffer that differ from `prev` (a buffer of the same area), in row
  // order, leaving out the skip halves of wide characters the terminal draws by itself.
  // With a different area every cell counts as changed.
  std::vector<Change> diff(const Buffer& prev) const;

  // Test helpers: a row's characters (a wide character once, its skip half left out) and
  // every row.
  std::string row_text(std::uint16_t y) const;
  std::vector<std::string> lines() const;

 private:
  std::size_t index(std::uint16_t x, std::uint16_t y) const {
    assert(area_.contains(x, y));
    return std::size_t(y - area_.y) * area_.width + (x - area_.x);
  }
  // Frees cells [x, x + w) of row y for a new symbol: a wide character that is cut in two
  // loses its other half.
  void detach(std::uint16_t x, std::uint16_t y, unsigned w);
  // Where the next character goes; carried across the spans of one line so that a mark at
  // the start of a span joins the last character of the one before.
  struct Pen {
    std::uint16_t x, y, limit;
    Cell* last = nullptr;
  };
  // Writes text at the pen; false once the allowed width is used up (pen.last stays set
  // while marks at the start of a following text may still join the last cell).
  bool write(Pen& pen, std::string_view text, const Style& style);
  void join(Pen& pen, std::string_view mark);
  Pen pen_at(std::uint16_t x, std::uint16_t y, std::size_t max_width) const;

  Rect area_;
  std::vector<Cell> cells_;
};

}  // namespace quor::tui
