// The colour theme: a dark flag, twenty colours and the 24-bit values the sixteen named
// colours are drawn with. Panels name colours by index (0..19); the chrome's roles are noted
// beside each entry of the palettes in theme.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "tui/style.h"

namespace quor {

struct Theme {
  bool is_dark = true;
  std::array<tui::Color, 20> colors{};
  // Indexed by tui::Named. Terminals differ widely in what their named colours look like
  // (and some brighten bold ones), so a frame is drawn with these instead, chosen so that
  // every pair this theme draws stays readable.
  std::array<tui::Color, 16> named{};

  tui::Color operator[](std::size_t i) const { return colors[i]; }
  // A named colour as this theme draws it; any other colour as it is.
  tui::Color resolve(tui::Color c) const;

  static Theme dark();
  static Theme light();
  // The theme the preference "ui.theme" names ("dark" / "light"); nullopt when it names
  // neither, and the terminal's background then decides (see the program's start).
  static std::optional<Theme> from_preference();
};

// WCAG 2.x relative luminance (0 black .. 1 white) of a 24-bit colour.
double relative_luminance(tui::Color rgb);
// WCAG 2.x contrast ratio of two 24-bit colours, 1 to 21; text wants at least 4.5.
double contrast_ratio(tui::Color a, tui::Color b);

}  // namespace quor
