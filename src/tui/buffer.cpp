/*
 * Draws text into a grid of cells and compares grids. Every text write goes through write(), which
 * walks glyphs with GlyphWalker, carries a Pen across the spans of one line, blanks the cut halves
 * of wide characters with detach, and joins zero-width marks onto the last cell written. diff
 * lists the non-skip cells that differ from the previous frame, and resolve_named maps named
 * colours to a palette.
 */
#include "tui/buffer.h"

#include <algorithm>

#include "tui/width.h"

namespace quor::tui {

namespace {
// The walk over one text already limits the marks a cell takes (kMaxJoined); marks that
// arrive at the start of later spans join the same cell and are dropped past this size.
constexpr std::size_t kMaxSymbolBytes = 64;
}  // namespace

void Cell::set_style(const Style& s) {
  if (s.fg) fg = *s.fg;
  if (s.bg) bg = *s.bg;
  if (s.underline_color) underline_color = *s.underline_color;
  // Removals apply before additions, so a modifier in both sub and add ends up set.
  modifier = (modifier & ~s.sub) | s.add;
}

Style Cell::style() const {
  Style s;
  s.fg = fg;
  s.bg = bg;
  s.underline_color = underline_color;
  s.add = modifier;
  // Every modifier not on the cell goes into sub, so patching another cell with this style
  // reproduces this look exactly.
  s.sub = ~modifier;
  return s;
}

Buffer::Buffer(Rect area) : area_(area), cells_(area.area()) {}

Buffer::Buffer(Rect area, const Cell& cell) : area_(area), cells_(area.area(), cell) {}

Buffer Buffer::with_lines(const std::vector<std::string>& lines) {
  std::size_t w = 0;
  for (const auto& l : lines) w = std::max(w, str_width(l));
  Buffer b(Rect{0, 0, sat_u16(w), sat_u16(lines.size())});
  for (std::size_t y = 0; y < lines.size() && y < Rect::kMax; ++y) {
    b.set_string(0, static_cast<std::uint16_t>(y), lines[y], Style{});
  }
  return b;
}

Cell* Buffer::cell(std::uint16_t x, std::uint16_t y) { return area_.contains(x, y) ? &cells_[index(x, y)] : nullptr; }

const Cell* Buffer::cell(std::uint16_t x, std::uint16_t y) const {
  return area_.contains(x, y) ? &cells_[index(x, y)] : nullptr;
}

void Buffer::detach(std::uint16_t x, std::uint16_t y, unsigned w) {
  // Left edge cuts a wide character: its first half goes blank.
  Cell& first = cells_[index(x, y)];
  // first.skip means x lands on the second half of a wide character starting at x - 1; at the
  // area's left edge there is no such cell to blank.
  if (first.skip && x > area_.x) cells_[index(x - 1, y)].set_symbol(" ");
  // Right edge cuts one: its second half goes blank.
  std::uint32_t after = std::uint32_t{x} + w;
  // after is computed in 32 bits so x + w cannot wrap; a skip cell there belonged to a wide
  // character starting at after - 1, which is now overwritten.
  if (after < area_.right()) {
    Cell& next = cells_[index(static_cast<std::uint16_t>(after), y)];
    if (next.skip) next.set_symbol(" ");
  }
}

Buffer::Pen Buffer::pen_at(std::uint16_t x, std::uint16_t y, std::size_t max_width) const {
  // room is 0 when x is at or right of the area's edge, so the pen starts with limit == x and
  // writes nothing; e.g. right edge 80, x 78, max_width 10 gives limit 80.
  const std::size_t room = area_.right() > x ? area_.right() - x : 0;
  return Pen{x, y, static_cast<std::uint16_t>(x + std::min(max_width, room))};
}

void Buffer::join(Pen& pen, std::string_view mark) {
  // A mark with no preceding cell (pen.last null) is dropped, as is one that would push the symbol
  // past kMaxSymbolBytes.
  if (pen.last && pen.last->symbol.size() + mark.size() <= kMaxSymbolBytes) pen.last->symbol.append(mark);
}

bool Buffer::write(Pen& pen, std::string_view text, const Style& style) {
  GlyphWalker walk(text);
  if (pen.x >= pen.limit || !area_.contains(pen.x, pen.y)) {
    // Nothing more fits, but marks at the start of this text belong to the last cell
    // written (a clipped line may have been cut just before them).
    while (pen.last && !walk.done()) {
      const Glyph g = walk.next();
      if (g.width == 0) {
        join(pen, g.shown);
      } else {
        // The first glyph with a width ends the joining: later marks no longer belong to the last
        // cell, and the loop stops.
        pen.last = nullptr;
      }
    }
    return false;
  }
  while (!walk.done()) {
    const Glyph g = walk.next();
    if (g.width == 0) {
      join(pen, g.shown);
      continue;
    }
    // E.g. limit 3, pen.x 2 and a width-2 glyph: 2 + 2 > 3, so column 2 becomes a blank in this
    // style and the pen ends at 3.
    if (std::uint32_t{pen.x} + g.width > pen.limit) {
      // Half a glyph would be worse than none: leave the space blank.
      if (pen.x < pen.limit) {
        detach(pen.x, pen.y, 1);
        Cell& c = cells_[index(pen.x, pen.y)];
        c.set_symbol(" ");
        c.set_style(style);
        ++pen.x;
      }
      pen.last = nullptr;
      return false;
    }
    detach(pen.x, pen.y, g.width);
    Cell& c = cells_[index(pen.x, pen.y)];
    c.set_symbol(g.lead);
    c.symbol.append(g.shown);
    c.set_style(style);
    // Kept so that a zero-width mark later in this text or at the start of the next span joins
    // this cell.
    pen.last = &c;
    if (g.width == 2) {
      Cell& half = cells_[index(pen.x + 1, pen.y)];
      half.symbol.clear();
      half.skip = true;
      half.set_style(style);
    }
    pen.x = static_cast<std::uint16_t>(pen.x + g.width);
  }
  // False when the text filled the width exactly; with pen.last still set, marks at the start of
  // the next span can still join.
  return pen.x < pen.limit;
}

std::uint16_t Buffer::set_string(std::uint16_t x, std::uint16_t y, std::string_view text, const Style& style) {
  return set_stringn(x, y, text, Rect::kMax, style);
}

std::uint16_t Buffer::set_stringn(std::uint16_t x, std::uint16_t y, std::string_view text, std::size_t max_width,
                                  const Style& style) {
  Pen pen = pen_at(x, y, max_width);
  write(pen, text, style);
  return pen.x;
}

std::uint16_t Buffer::set_span(std::uint16_t x, std::uint16_t y, const SpanRef& span, std::size_t max_width) {
  return set_stringn(x, y, span.text, max_width, span.style);
}

std::uint16_t Buffer::set_line(std::uint16_t x, std::uint16_t y, const Line& line, std::size_t max_width) {
  Pen pen = pen_at(x, y, max_width);
  for (const Span& s : line.spans) {
    // Stops at the first span that runs out of room, unless pen.last is still set and the next
    // span's leading marks may join the last cell.
    if (!write(pen, s.text, line.style.patch(s.style)) && !pen.last) break;
  }
  return pen.x;
}

std::uint16_t Buffer::set_spans(std::uint16_t x, std::uint16_t y, const std::vector<SpanRef>& spans,
                                std::size_t max_width, const Style& base) {
  Pen pen = pen_at(x, y, max_width);
  for (const SpanRef& s : spans) {
    if (!write(pen, s.text, base.patch(s.style)) && !pen.last) break;
  }
  return pen.x;
}

void Buffer::set_style(Rect r, const Style& style) {
  r = r.intersection(area_);
  for (std::uint16_t y = r.y; y < r.bottom(); ++y) {
    Cell* row = &cells_[index(r.x, y)];
    for (std::uint16_t i = 0; i < r.width; ++i) row[i].set_style(style);
  }
}

void Buffer::clear(Rect r) {
  r = r.intersection(area_);
  if (r.is_empty()) return;
  for (std::uint16_t y = r.y; y < r.bottom(); ++y) {
    // Detach runs before the reset so wide characters straddling the cleared edges lose their
    // halves outside the rect.
    detach(r.x, y, r.width);
    Cell* row = &cells_[index(r.x, y)];
    for (std::uint16_t i = 0; i < r.width; ++i) row[i].reset();
  }
}

void Buffer::reset() {
  for (Cell& c : cells_) c.reset();
}

void Buffer::resize(Rect area) {
  area_ = area;
  cells_.assign(area.area(), Cell{});
}

std::vector<Buffer::Change> Buffer::diff(const Buffer& prev) const {
  std::vector<Change> out;
  // With a different area prev's cells are never compared, since their indexing would not match,
  // so every non-skip cell is reported.
  const bool same = prev.area_ == area_;
  for (std::uint16_t y = area_.y; y < area_.bottom(); ++y) {
    std::size_t base = index(area_.x, y);
    for (std::uint16_t i = 0; i < area_.width; ++i) {
      const Cell& c = cells_[base + i];
      if (c.skip) continue;
      if (same && c == prev.cells_[base + i]) continue;
      out.push_back(Change{static_cast<std::uint16_t>(area_.x + i), y, &c});
    }
  }
  return out;
}

std::string Buffer::row_text(std::uint16_t y) const {
  std::string out;
  if (y < area_.y || y >= area_.bottom()) return out;
  std::size_t base = index(area_.x, y);
  for (std::uint16_t i = 0; i < area_.width; ++i) {
    const Cell& c = cells_[base + i];
    if (!c.skip) out += c.symbol;
  }
  return out;
}

std::vector<std::string> Buffer::lines() const {
  std::vector<std::string> out;
  out.reserve(area_.height);
  for (std::uint16_t y = area_.y; y < area_.bottom(); ++y) out.push_back(row_text(y));
  return out;
}

void Buffer::resolve_named(const std::array<Color, 16>& palette, Color unset_fg, Color unset_bg) {
  auto resolve = [&](Color& c, Color unset) {
    if (c.kind == Color::Kind::Named) c = palette[static_cast<std::size_t>(c.as_named()) & 15];
    // Checked after the palette lookup, so a palette entry that is itself Reset also takes the
    // unset colour.
    if (c.kind == Color::Kind::Reset) c = unset;
  };
  for (Cell& cell : cells_) {
    resolve(cell.fg, unset_fg);
    resolve(cell.bg, unset_bg);
    // A reset underline colour stays reset, because the unset value passed is Color::reset()
    // itself.
    resolve(cell.underline_color, Color::reset());
  }
}

}  // namespace quor::tui
