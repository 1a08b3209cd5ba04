// A terminal emulator screen for tests: bytes in, cells out. Whatever the toolkit writes
// is fed through libvterm, and the resulting screen is compared with the buffer that was
// drawn, so the test checks what a user would see rather than the exact bytes.
#pragma once

#include <vterm.h>

#include <string>
#include <string_view>

#include "core/utf8.h"
#include "tui/buffer.h"

namespace quor::tui::testing {

class VtermScreen {
 public:
  VtermScreen(int cols, int rows) : vt_(vterm_new(rows, cols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_ = VTermScreenCallbacks{};
    callbacks_.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<VtermScreen*>(user)->cursor_visible_ = val->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~VtermScreen() { vterm_free(vt_); }
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  void resize(int cols, int rows) { vterm_set_size(vt_, rows, cols); }

  VTermScreenCell cell(int x, int y) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{y, x}, &c);
    return c;
  }
  std::string symbol(int x, int y) const {
    VTermScreenCell c = cell(x, y);
    std::string out;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) utf8::append(out, c.chars[i]);
    return out.empty() ? " " : out;
  }
  std::string row_text(int y, int cols) const {
    std::string out;
    for (int x = 0; x < cols;) {
      out += symbol(x, y);
      int w = cell(x, y).width;
      x += w > 0 ? w : 1;
    }
    return out;
  }
  VTermPos cursor() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p;
  }
  bool cursor_visible() const { return cursor_visible_; }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_;
  bool cursor_visible_ = true;
};

// The colour a cell of our buffer should show as on the emulator.
inline bool same_color(const Color& want, const VTermColor& got, bool foreground) {
  switch (want.kind) {
    case Color::Kind::Reset: return foreground ? VTERM_COLOR_IS_DEFAULT_FG(&got) : VTERM_COLOR_IS_DEFAULT_BG(&got);
    case Color::Kind::Named:
      return VTERM_COLOR_IS_INDEXED(&got) && got.indexed.idx == static_cast<unsigned>(want.as_named());
    case Color::Kind::Rgb:
      return VTERM_COLOR_IS_RGB(&got) && got.rgb.red == want.r && got.rgb.green == want.g && got.rgb.blue == want.b;
  }
  return false;
}

// Empty when the emulator shows exactly what the buffer holds (text, colours, bold,
// italic, underline, reverse); otherwise the first difference.
inline std::string screen_mismatch(const VtermScreen& vt, const Buffer& buf) {
  const Rect a = buf.area();
  for (std::uint16_t y = a.y; y < a.bottom(); ++y) {
    for (std::uint16_t x = a.x; x < a.right(); ++x) {
      const Cell& c = *buf.cell(x, y);
      if (c.skip) continue;
      const VTermScreenCell v = vt.cell(x, y);
      const std::string at = " at " + std::to_string(x) + "," + std::to_string(y);
      if (vt.symbol(x, y) != c.symbol) return "symbol '" + vt.symbol(x, y) + "' != '" + c.symbol + "'" + at;
      if (!same_color(c.fg, v.fg, true)) return "fg" + at;
      if (!same_color(c.bg, v.bg, false)) return "bg" + at;
      if (bool(v.attrs.bold) != has(c.modifier, Modifier::Bold)) return "bold" + at;
      if (bool(v.attrs.italic) != has(c.modifier, Modifier::Italic)) return "italic" + at;
      if ((v.attrs.underline != 0) != has(c.modifier, Modifier::Underlined)) return "underline" + at;
      if (bool(v.attrs.reverse) != has(c.modifier, Modifier::Reversed)) return "reverse" + at;
    }
  }
  return {};
}

}  // namespace quor::tui::testing
