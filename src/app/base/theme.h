// The colour theme: a dark flag and twenty colours. Panels name colours by index (0..19);
// the chrome's roles are noted beside each entry of the palettes in theme.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "tui/style.h"

namespace quor {

struct Theme {
  bool is_dark = true;
  std::array<tui::Color, 20> colors{};

  tui::Color operator[](std::size_t i) const { return colors[i]; }

  static Theme dark();
  static Theme light();
  // The theme the preference "ui.theme" names ("dark" / "light"); nullopt when it names
  // neither, and the terminal's background then decides (see the program's start).
  static std::optional<Theme> from_preference();
};

}  // namespace quor
