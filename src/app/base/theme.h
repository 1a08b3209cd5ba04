// The colour theme: a dark flag, twenty colours and the 24-bit values the sixteen named
// colours are drawn with. Panels name colours by index (0..19); the chrome's roles are noted
// beside each entry of the palettes in theme.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "tui/buffer.h"
#include "tui/style.h"

namespace quor {

struct Theme {
  bool is_dark = true;
  std::array<tui::Color, 20> colors{};
  // Indexed by tui::Named. Terminals differ widely in what their named colours look like
  // (and some brighten bold ones), so a frame is drawn with these instead, chosen so that
  // every pair this theme draws stays readable.
  std::array<tui::Color, 16> named{};
  // A selected row of a list: its background and the one colour all its text takes, so that
  // the row stands out from the background (3:1 at least) and from a hovered row (1.5:1)
  // whatever colours its text has elsewhere. While the list does not have the keyboard
  // focus, the quieter `selection_unfocused`, which is still unlike a hovered row.
  struct RowLook {
    tui::Color bg, fg;
  };
  RowLook selection{};
  RowLook selection_unfocused{};
  const RowLook& selected_row(bool focused) const { return focused ? selection : selection_unfocused; }
  // What cells that leave their colours unset are drawn with. Reset (the terminal's own) when
  // the terminal's background is known to suit the palette; the theme's own otherwise, so
  // that text is never drawn on a background the palette was not chosen for (white on a
  // light terminal that did not say it is light).
  tui::Color unset_fg = tui::Color::reset();
  tui::Color unset_bg = tui::Color::reset();

  tui::Color operator[](std::size_t i) const { return colors[i]; }
  // A named colour as this theme draws it; any other colour as it is.
  tui::Color resolve(tui::Color c) const;
  // A drawn frame made ready for the terminal: named colours become the theme's values and
  // unset ones its `unset_fg` / `unset_bg`.
  void finish(tui::Buffer& frame) const { frame.resolve_named(named, unset_fg, unset_bg); }

  static Theme dark();
  static Theme light();
  // For a terminal whose background is unknown: the dark palette on its own background,
  // painted behind everything.
  static Theme own_background();
  // Whether this theme paints its own background rather than trusting the terminal's.
  bool paints_background() const { return unset_bg.kind != tui::Color::Kind::Reset; }
  // The theme the preference "ui.theme" names ("dark" / "light"); nullopt when it names
  // neither, and the terminal's background then decides (see the program's start).
  static std::optional<Theme> from_preference();
};

// WCAG 2.x relative luminance (0 black .. 1 white) of a 24-bit colour.
double relative_luminance(tui::Color rgb);
// WCAG 2.x contrast ratio of two 24-bit colours, 1 to 21; text wants at least 4.5.
double contrast_ratio(tui::Color a, tui::Color b);

}  // namespace quor
