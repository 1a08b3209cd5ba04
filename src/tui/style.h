// Colours, modifiers and styles of terminal cells.
//
// A Style is a patch: unset colours and the modifiers it neither adds nor removes leave
// whatever is underneath alone. Patching a cell's style with a span's style gives the
// cell's final look; Style{} changes nothing.
#pragma once

#include <cstdint>
#include <optional>

namespace quor::tui {

// The 16-colour set, in the terminal's own numbering (SGR 30-37 and 90-97).
enum class Named : std::uint8_t {
  Black,
  Red,
  Green,
  Yellow,
  Blue,
  Magenta,
  Cyan,
  Gray,
  DarkGray,
  LightRed,
  LightGreen,
  LightYellow,
  LightBlue,
  LightMagenta,
  LightCyan,
  White,
};

struct Color {
  enum class Kind : std::uint8_t { Reset, Named, Rgb };
  Kind kind = Kind::Reset;
  std::uint8_t r = 0, g = 0, b = 0;  // for Named, r holds the Named value

  static constexpr Color reset() { return {}; }
  static constexpr Color named(Named n) { return {Kind::Named, static_cast<std::uint8_t>(n), 0, 0}; }
  static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {Kind::Rgb, r, g, b}; }
  static constexpr Color hex(std::uint32_t rgb) {
    return {Kind::Rgb, std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb)};
  }
  constexpr Named as_named() const { return static_cast<Named>(r); }
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

namespace colors {
inline constexpr Color Black = Color::named(Named::Black);
inline constexpr Color Red = Color::named(Named::Red);
inline constexpr Color Green = Color::named(Named::Green);
inline constexpr Color Yellow = Color::named(Named::Yellow);
inline constexpr Color Blue = Color::named(Named::Blue);
inline constexpr Color Magenta = Color::named(Named::Magenta);
inline constexpr Color Cyan = Color::named(Named::Cyan);
inline constexpr Color Gray = Color::named(Named::Gray);
inline constexpr Color DarkGray = Color::named(Named::DarkGray);
inline constexpr Color LightRed = Color::named(Named::LightRed);
inline constexpr Color LightGreen = Color::named(Named::LightGreen);
inline constexpr Color LightYellow = Color::named(Named::LightYellow);
inline constexpr Color LightBlue = Color::named(Named::LightBlue);
inline constexpr Color LightMagenta = Color::named(Named::LightMagenta);
inline constexpr Color LightCyan = Color::named(Named::LightCyan);
inline constexpr Color White = Color::named(Named::White);
}  // namespace colors

// Bit set of text modifiers.
enum class Modifier : std::uint8_t {
  None = 0,
  Bold = 1 << 0,
  Dim = 1 << 1,
  Italic = 1 << 2,
  Underlined = 1 << 3,
  Reversed = 1 << 4,
};
constexpr Modifier operator|(Modifier a, Modifier b) {
  return static_cast<Modifier>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr Modifier operator&(Modifier a, Modifier b) {
  return static_cast<Modifier>(static_cast<std::uint8_t>(a) & static_cast<std::uint8_t>(b));
}
constexpr Modifier operator~(Modifier a) { return static_cast<Modifier>(~static_cast<std::uint8_t>(a) & 0x1f); }
constexpr Modifier& operator|=(Modifier& a, Modifier b) { return a = a | b; }
constexpr Modifier& operator&=(Modifier& a, Modifier b) { return a = a & b; }
constexpr bool has(Modifier set, Modifier m) { return (set & m) != Modifier::None; }

struct Style {
  std::optional<Color> fg;
  std::optional<Color> bg;
  std::optional<Color> underline_color;
  Modifier add = Modifier::None;  // modifiers this style turns on
  Modifier sub = Modifier::None;  // modifiers this style turns off

  constexpr Style& set_fg(Color c) {
    fg = c;
    return *this;
  }
  constexpr Style& set_bg(Color c) {
    bg = c;
    return *this;
  }
  constexpr Style& add_modifier(Modifier m) {
    add |= m;
    sub &= ~m;
    return *this;
  }
  constexpr Style& remove_modifier(Modifier m) {
    sub |= m;
    add &= ~m;
    return *this;
  }
  constexpr Style fg_(Color c) const {
    Style s = *this;
    s.fg = c;
    return s;
  }
  constexpr Style bg_(Color c) const {
    Style s = *this;
    s.bg = c;
    return s;
  }
  constexpr Style bold() const {
    Style s = *this;
    s.add_modifier(Modifier::Bold);
    return s;
  }
  constexpr Style dim() const {
    Style s = *this;
    s.add_modifier(Modifier::Dim);
    return s;
  }

  // This style with `other` laid on top.
  constexpr Style patch(const Style& other) const {
    Style s = *this;
    if (other.fg) s.fg = other.fg;
    if (other.bg) s.bg = other.bg;
    if (other.underline_color) s.underline_color = other.underline_color;
    s.add = (s.add & ~other.sub) | other.add;
    s.sub = (s.sub & ~other.add) | other.sub;
    return s;
  }
  friend constexpr bool operator==(const Style&, const Style&) = default;
};

constexpr Style fg(Color c) { return Style{}.fg_(c); }

}  // namespace quor::tui
