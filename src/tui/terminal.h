// The screen: a double buffer over a terminal output, writing only what changed.
//
// Every draw() hands the caller a blank buffer the size of the terminal, then compares the
// result with the previous frame and writes the changed cells in one Output::write followed
// by one flush. The writer remembers where the cursor is and which style is active, so it
// moves the cursor only to skip over unchanged cells and sends an SGR sequence only when
// the style differs from the last cell written. A frame identical to the previous one writes
// nothing at all.
//
// A change of terminal size (asked every frame) or clear() makes the next frame a full
// redraw: the screen is erased and every non-blank cell is written.
//
// Frames cover at most term::kMaxDrawnCells cells (term::drawn_size): every column of the
// terminal and as many rows from the top as fit; the rest of a larger screen stays blank. A
// terminal may report any size up to 65535 x 65535, and two buffers of that many cells do
// not fit in memory; the bound is well beyond any real screen.
//
// The hardware cursor stays hidden unless the frame placed it with Frame::set_cursor.
//
//   tui::Terminal term(output);
//   auto r = term.draw([&](tui::Frame& f) { ui::render(f, app, help); });
//   if (!r) ...  // the output failed: the only error
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/result.h"
#include "term/output.h"
#include "tui/buffer.h"
#include "tui/rect.h"

namespace quor::tui {

class Frame {
 public:
  explicit Frame(Buffer& buffer) : buffer_(buffer) {}
  Rect area() const { return buffer_.area(); }
  Buffer& buffer() { return buffer_; }
  // Shows the hardware cursor at (x, y) after this frame; the last call wins.
  void set_cursor(std::uint16_t x, std::uint16_t y) { cursor_ = Position{x, y}; }
  const std::optional<Position>& cursor() const { return cursor_; }

 private:
  Buffer& buffer_;
  std::optional<Position> cursor_;
};

class Terminal {
 public:
  explicit Terminal(term::Output& out) : out_(out) {}

  template <class F>
  Result<void> draw(F&& f) {
    if (auto r = begin_frame(); !r) return r;
    Frame frame(current_);
    std::forward<F>(f)(frame);
    return end_frame(frame.cursor());
  }

  // Makes the next frame erase the screen and redraw everything (after something else wrote
  // to the terminal, such as an external program).
  void clear() { full_redraw_ = true; }
  // Shows the cursor and resets the style; for handing the terminal back.
  Result<void> show_cursor();
  Result<void> hide_cursor();

  // The area of the last frame.
  Rect area() const { return current_.area(); }
  // The last frame drawn (tests).
  const Buffer& last_buffer() const { return previous_; }

 private:
  Result<void> begin_frame();
  Result<void> end_frame(const std::optional<Position>& cursor);

  term::Output& out_;
  Buffer current_, previous_;
  bool full_redraw_ = true;
  // What the terminal is known to show: the cursor (unknown after a write reaches the last
  // column, where terminals differ), its visibility, and the active style.
  struct Pen {
    Color fg, bg, underline_color;
    Modifier modifier = Modifier::None;
    friend bool operator==(const Pen&, const Pen&) = default;
  };
  void move_to(std::uint16_t x, std::uint16_t y);
  void set_pen(const Cell& c);

  std::optional<Position> cursor_at_;
  std::optional<bool> cursor_visible_;
  Pen pen_;
  std::string scratch_;
};

}  // namespace quor::tui
