// The colour theme: a dark flag and twenty colours. Panels name colours by index (0..19);
// the chrome's roles are noted beside each entry of the palettes in theme.cpp.
#pragma once

#include <array>
#include <cstddef>

#include "tui/style.h"

namespace quor {

struct Theme {
  bool is_dark = true;
  std::array<tui::Color, 20> colors{};

  tui::Color operator[](std::size_t i) const { return colors[i]; }

  static Theme dark();
  static Theme light();
  // Preference "ui.theme" ("dark" / "light"), else the terminal's answer to a background
  // colour query (100 ms, only when stdin and stdout are terminals), else COLORFGBG, else
  // dark.
  static Theme resolve();
};

}  // namespace quor
