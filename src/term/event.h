// Terminal input events: what the decoder produces and the event loop consumes.
//
// Plain value types with no behaviour beyond comparison and a debug description, so that
// tests can build expected events in tables and compare them directly.
//
//   KeyEvent::character('c', Mods::Control)      Ctrl+C
//   KeyEvent::key(KeyCode::BackTab, Mods::Shift)  Shift+Tab
//   KeyEvent::function(5)                         F5
//
// Key conventions: Ctrl+letter is the lowercase letter with Control; an uppercase letter
// carries the uppercase character (Shift set when the terminal says so); Ctrl+Space in the
// legacy encoding is Null. Mouse cells are 0-based.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <variant>

namespace quor::term {

// A bit set of modifier keys. `Mods::Shift | Mods::Control` composes; `plain()` means none.
struct Mods {
  enum Flag : std::uint8_t {
    Shift = 1 << 0,
    Control = 1 << 1,
    Alt = 1 << 2,
    Super = 1 << 3,
    Hyper = 1 << 4,
    Meta = 1 << 5,
  };
  std::uint8_t bits = 0;

  constexpr Mods() = default;
  constexpr Mods(Flag f) : bits(f) {}  // NOLINT: implicit so a single flag reads naturally
  static constexpr Mods from_bits(std::uint8_t b) {
    Mods m;
    m.bits = b & 0x3f;
    return m;
  }

  constexpr bool plain() const { return bits == 0; }
  constexpr bool has(Flag f) const { return (bits & f) != 0; }
  // Exactly this one modifier and nothing else.
  constexpr bool only(Flag f) const { return bits == f; }
  constexpr Mods with(Mods o) const { return from_bits(bits | o.bits); }
  constexpr Mods without(Mods o) const { return from_bits(bits & ~o.bits); }
  constexpr Mods& operator|=(Mods o) {
    bits |= o.bits;
    return *this;
  }
  friend constexpr Mods operator|(Mods a, Mods b) { return a.with(b); }
  friend constexpr bool operator==(Mods, Mods) = default;
};
constexpr Mods operator|(Mods::Flag a, Mods::Flag b) { return Mods(a).with(b); }

enum class KeyCode : std::uint8_t {
  Backspace,
  Enter,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  PageUp,
  PageDown,
  Tab,
  BackTab,
  Delete,
  Insert,
  F,
  Char,
  Null,
  Esc,
  Other,
};

enum class KeyKind : std::uint8_t { Press, Repeat, Release };

struct KeyEvent {
  KeyCode code = KeyCode::Null;
  char32_t ch = 0;      // for KeyCode::Char
  std::uint8_t fn = 0;  // for KeyCode::F: 1..35
  Mods mods;
  KeyKind kind = KeyKind::Press;

  static constexpr KeyEvent key(KeyCode c, Mods m = {}) { return {c, 0, 0, m, KeyKind::Press}; }
  static constexpr KeyEvent character(char32_t c, Mods m = {}) { return {KeyCode::Char, c, 0, m, KeyKind::Press}; }
  static constexpr KeyEvent function(std::uint8_t n, Mods m = {}) { return {KeyCode::F, 0, n, m, KeyKind::Press}; }
  constexpr KeyEvent with_kind(KeyKind k) const {
    KeyEvent e = *this;
    e.kind = k;
    return e;
  }

  // The character c with no modifier at all (the "plain v" of the key tables).
  constexpr bool is_plain_char(char32_t c) const { return code == KeyCode::Char && ch == c && mods.plain(); }
  // The character c with Control and nothing but Control (Shift tolerated for letters is
  // the caller's business).
  constexpr bool is_ctrl(char32_t c) const { return code == KeyCode::Char && ch == c && mods.only(Mods::Control); }
  friend constexpr bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

enum class MouseKind : std::uint8_t {
  Down,
  Up,
  Drag,
  Moved,
  ScrollDown,
  ScrollUp,
  ScrollLeft,
  ScrollRight,
};
enum class MouseButton : std::uint8_t { Left, Right, Middle, None };

struct MouseEvent {
  MouseKind kind = MouseKind::Moved;
  MouseButton button = MouseButton::None;
  std::uint16_t column = 0, row = 0;  // 0-based cells
  Mods mods;                          // Shift, Alt, Control only
  friend constexpr bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

struct Paste {
  std::string text;  // valid UTF-8; otherwise exactly the bytes between the markers
  // The paste went quiet before its end marker: this is its text so far, and what comes up
  // to the marker (or to a key no paste carries) is more of it, in further Paste events. The
  // last of them has `more` false.
  bool more = false;
  friend bool operator==(const Paste&, const Paste&) = default;
};
struct Resize {
  std::uint16_t cols = 0, rows = 0;
  friend constexpr bool operator==(const Resize&, const Resize&) = default;
};
struct FocusGained {
  friend constexpr bool operator==(const FocusGained&, const FocusGained&) = default;
};
struct FocusLost {
  friend constexpr bool operator==(const FocusLost&, const FocusLost&) = default;
};

using Event = std::variant<KeyEvent, MouseEvent, Paste, Resize, FocusGained, FocusLost>;

// Short human-readable form for test failures and debugging, e.g. "Key(Ctrl+Char 'c')",
// "Mouse(Down Left 3,4)", "Paste(5 bytes)".
std::string describe(const KeyEvent& e);
std::string describe(const MouseEvent& e);
std::string describe(const Event& e);

// GoogleTest picks these up for readable assertion messages.
void PrintTo(const KeyEvent& e, std::ostream* os);
void PrintTo(const MouseEvent& e, std::ostream* os);
void PrintTo(const Event& e, std::ostream* os);

}  // namespace quor::term
