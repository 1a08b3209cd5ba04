#include "tui/terminal.h"

#include <algorithm>
#include <charconv>

#include "core/utf8.h"
#include "term/sequences.h"
#include "tui/width.h"

namespace quor::tui {

namespace {

void append_uint(std::string& out, unsigned v) {
  char buf[12];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Buffer writes never store control or format characters, but a caller may poke a cell
// directly: the last line of defence before bytes reach the terminal. A joiner is allowed:
// the writer keeps it inside emoji sequences, and it cannot move text.
bool symbol_is_safe(std::string_view s) {
  if (s.size() == 1) return !is_control(static_cast<unsigned char>(s[0]));
  bool safe = !s.empty();
  for (std::size_t i = 0; i < s.size() && safe;) {
    utf8::Decoded d = utf8::decode(s, i);
    safe = d.valid && (d.cp == 0x200D || !is_placeholder(d.cp));
    i += d.len;
  }
  return safe;
}

void append_color(std::string& out, const Color& c, unsigned base, unsigned bright_base, const char* rgb_prefix) {
  switch (c.kind) {
    case Color::Kind::Reset: append_uint(out, base + 9); break;
    case Color::Kind::Named: {
      unsigned n = static_cast<unsigned>(c.as_named());
      append_uint(out, n < 8 ? base + n : bright_base + (n - 8));
      break;
    }
    case Color::Kind::Rgb:
      out += rgb_prefix;
      append_uint(out, c.r);
      out += ';';
      append_uint(out, c.g);
      out += ';';
      append_uint(out, c.b);
      break;
  }
}

// Underline colour goes in the colon form: a terminal that does not know code 58 skips the
// whole colon group, whereas "58;2;r;g;b" would be read there as separate codes and a 0
// component would reset every attribute.
void append_underline_color(std::string& out, const Color& c) {
  switch (c.kind) {
    case Color::Kind::Reset: out += "59"; break;
    case Color::Kind::Named:
      out += "58:5:";
      append_uint(out, static_cast<unsigned>(c.as_named()));
      break;
    case Color::Kind::Rgb:
      out += "58:2::";
      append_uint(out, c.r);
      out += ':';
      append_uint(out, c.g);
      out += ':';
      append_uint(out, c.b);
      break;
  }
}

}  // namespace

void Terminal::move_to(std::uint16_t x, std::uint16_t y) {
  if (cursor_at_ && cursor_at_->x == x && cursor_at_->y == y) return;
  if (cursor_at_ && cursor_at_->y == y && cursor_at_->x < x) {
    unsigned n = x - cursor_at_->x;
    scratch_ += "\033[";
    if (n > 1) append_uint(scratch_, n);
    scratch_ += 'C';
  } else {
    scratch_ += "\033[";
    append_uint(scratch_, y + 1u);
    scratch_ += ';';
    append_uint(scratch_, x + 1u);
    scratch_ += 'H';
  }
  cursor_at_ = Position{x, y};
}

void Terminal::set_pen(const Cell& c) {
  Pen want{c.fg, c.bg, c.underline_color, c.modifier};
  if (want == pen_) return;
  if (want == Pen{}) {
    scratch_ += "\033[0m";
    pen_ = want;
    return;
  }
  // A 24-bit colour is always the last parameter of its sequence, so a sequence holds one at
  // most: terminals that also read the "38;2;cs;r;g;b" form (mlterm) take whatever follows
  // the three values as part of the colour and shift everything after it ("…;48;2;9;105;218"
  // became strike-through and a magenta background). Attributes, the 16 colours and the
  // underline colour (one colon group) go before the first; a second one costs a sequence of
  // its own.
  const Color* rgb[2] = {};
  std::size_t n_rgb = 0;
  if (want.fg != pen_.fg && want.fg.kind == Color::Kind::Rgb) rgb[n_rgb++] = &want.fg;
  if (want.bg != pen_.bg && want.bg.kind == Color::Kind::Rgb) rgb[n_rgb++] = &want.bg;
  scratch_ += "\033[";
  std::size_t start = scratch_.size();
  auto param = [&]() -> std::string& {
    if (scratch_.size() > start) scratch_ += ';';
    return scratch_;
  };
  const Modifier removed = pen_.modifier & ~want.modifier;
  Modifier added = want.modifier & ~pen_.modifier;
  // One code turns off both bold and dim: the one that stays is turned on again.
  if (has(removed, Modifier::Bold | Modifier::Dim)) {
    param() += "22";
    added |= want.modifier & (Modifier::Bold | Modifier::Dim);
  }
  if (has(removed, Modifier::Italic)) param() += "23";
  if (has(removed, Modifier::Underlined)) param() += "24";
  if (has(removed, Modifier::Reversed)) param() += "27";
  if (has(added, Modifier::Bold)) param() += "1";
  if (has(added, Modifier::Dim)) param() += "2";
  if (has(added, Modifier::Italic)) param() += "3";
  if (has(added, Modifier::Underlined)) param() += "4";
  if (has(added, Modifier::Reversed)) param() += "7";
  if (want.fg != pen_.fg && want.fg.kind != Color::Kind::Rgb) append_color(param(), want.fg, 30, 90, "");
  if (want.bg != pen_.bg && want.bg.kind != Color::Kind::Rgb) append_color(param(), want.bg, 40, 100, "");
  if (want.underline_color != pen_.underline_color) append_underline_color(param(), want.underline_color);
  for (std::size_t i = 0; i < n_rgb; ++i) {
    if (i > 0) {
      scratch_ += "m\033[";
      start = scratch_.size();
    }
    append_color(param(), *rgb[i], 0, 0, rgb[i] == &want.fg ? "38;2;" : "48;2;");
  }
  scratch_ += 'm';
  pen_ = want;
}

Result<void> Terminal::begin_frame() {
  // A terminal that cannot tell its size (a serial line, some multiplexers while detaching)
  // keeps the last known one, or the classic 80x24.
  Result<term::Size> size = out_.size();
  Rect area = current_.area();
  if (size) {
    const term::Size drawn = term::drawn_size(*size);
    area = Rect{0, 0, drawn.cols, drawn.rows};
  } else if (area.is_empty()) area = Rect{0, 0, 80, 24};
  if (area != current_.area() || area != previous_.area()) {
    current_.resize(area);
    previous_.resize(area);
    full_redraw_ = true;
  } else {
    current_.reset();
  }
  return {};
}

Result<void> Terminal::end_frame(const std::optional<Position>& cursor) {
  scratch_.clear();
  const Rect area = current_.area();
  if (full_redraw_) {
    // Erase with the default background, then only non-blank cells need writing.
    scratch_ += "\033[0m";
    scratch_ += term::seq::kClearScreen;
    pen_ = Pen{};
    cursor_at_ = Position{0, 0};
    previous_.resize(area);
    full_redraw_ = false;
  }
  const bool want_cursor = cursor && area.contains(*cursor);
  const std::vector<Cell>& now = current_.content();
  const std::vector<Cell>& before = previous_.content();
  bool hid = false;
  for (std::uint16_t y = 0; y < area.height; ++y) {
    const std::size_t base = std::size_t{y} * area.width;
    for (std::uint16_t x = 0; x < area.width; ++x) {
      const Cell& c = now[base + x];
      if (c.skip || c == before[base + x]) continue;
      if (!hid && cursor_visible_.value_or(true)) {
        // A visible cursor would be seen hopping across the screen while cells are written.
        scratch_ += term::seq::kHideCursor;
        cursor_visible_ = false;
      }
      hid = true;
      move_to(x, y);
      set_pen(c);
      const bool wide = x + 1 < area.width && now[base + x + 1].skip;
      const unsigned expect = wide ? 2 : 1;
      std::string_view sym = symbol_is_safe(c.symbol) ? std::string_view(c.symbol) : std::string_view(" ");
      scratch_ += sym;
      // Terminals disagree on clusters (a base with marks, joiners, variation selectors), and
      // at the last column on where the cursor ends up: after those, the next cell is placed
      // with an absolute move so one odd glyph cannot shift the rest of the row.
      const bool width_known = sym.size() == 1 || (utf8::decode(sym, 0).len == sym.size() && str_width(sym) == expect);
      const unsigned next = x + expect;
      if (!width_known || next >= area.width) {
        cursor_at_.reset();
      } else {
        cursor_at_ = Position{static_cast<std::uint16_t>(next), y};
      }
    }
  }
  if (!(pen_ == Pen{})) {
    scratch_ += "\033[0m";
    pen_ = Pen{};
  }
  if (want_cursor) {
    move_to(cursor->x, cursor->y);
    if (cursor_visible_ != true) {
      scratch_ += term::seq::kShowCursor;
      cursor_visible_ = true;
    }
  } else if (cursor_visible_ != false) {
    scratch_ += term::seq::kHideCursor;
    cursor_visible_ = false;
  }
  std::swap(current_, previous_);
  if (scratch_.empty()) return {};
  Result<void> r = out_.write(scratch_);
  if (r) r = out_.flush();
  if (!r) {
    // What the terminal shows is unknown now: repaint everything next time.
    full_redraw_ = true;
    cursor_at_.reset();
    cursor_visible_.reset();
  }
  return r;
}

Result<void> Terminal::show_cursor() {
  scratch_.assign("\033[0m");
  scratch_ += term::seq::kShowCursor;
  pen_ = Pen{};
  cursor_visible_ = true;
  Result<void> r = out_.write(scratch_);
  if (r) r = out_.flush();
  return r;
}

Result<void> Terminal::hide_cursor() {
  scratch_.assign(term::seq::kHideCursor);
  cursor_visible_ = false;
  Result<void> r = out_.write(scratch_);
  if (r) r = out_.flush();
  return r;
}

}  // namespace quor::tui
