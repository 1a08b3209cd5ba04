#include "app/base/theme.h"

#include <algorithm>
#include <cmath>

#include "core/prefs.h"

namespace quor {

using tui::Color;
namespace c = tui::colors;

namespace {

// In tui::Named order: Black, Red, Green, Yellow, Blue, Magenta, Cyan, Gray, DarkGray, and the
// light variants, then White. Each theme starts from the common terminal defaults and lifts
// (dark) or deepens (light) the ones that text is drawn in until it reads on every row colour
// of that theme; the bright variants are not drawn as text and keep their defaults.
constexpr std::array<Color, 16> kDarkNamed{
    Color::hex(0x000000), Color::hex(0xe98f8f), Color::hex(0x00cd00), Color::hex(0xcdcd00),
    Color::hex(0x9e9ef9), Color::hex(0xe682e6), Color::hex(0x00cdcd), Color::hex(0xe5e5e5),
    Color::hex(0x767676), Color::hex(0xff0000), Color::hex(0x00ff00), Color::hex(0xffff00),
    Color::hex(0x5c5cff), Color::hex(0xff00ff), Color::hex(0x00ffff), Color::hex(0xffffff),
};
constexpr std::array<Color, 16> kLightNamed{
    Color::hex(0x000000), Color::hex(0xcd0000), Color::hex(0x007d00), Color::hex(0x6f6f00),
    Color::hex(0x0000ee), Color::hex(0xbf00bf), Color::hex(0x007777), Color::hex(0xe5e5e5),
    Color::hex(0x767676), Color::hex(0xff0000), Color::hex(0x00ff00), Color::hex(0xffff00),
    Color::hex(0x5c5cff), Color::hex(0xff00ff), Color::hex(0x00ffff), Color::hex(0xffffff),
};

double channel(std::uint8_t v) {
  const double s = v / 255.0;
  return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

}  // namespace

Color Theme::resolve(Color col) const {
  if (col.kind != Color::Kind::Named) return col;
  return named[static_cast<std::size_t>(col.as_named()) & 15];
}

Theme Theme::dark() {
  return Theme{
      .is_dark = true,
      .text = c::White,
      .muted = Color::hex(0xa7a7a7),
      .accent = c::Cyan,
      .added = c::Green,
      .removed = c::Red,
      .warning = c::Red,
      .caution = c::Yellow,
      .bar_hint = Color::hex(0x939393),
      .active_tab = c::White,
      .on_badge = c::Black,
      .on_accent = Color::rgb(30, 30, 40),
      .border = c::DarkGray,
      .bar_bg = Color::rgb(30, 30, 40),
      .active_tab_bg = Color::rgb(60, 60, 80),
      .button_hover_bg = Color::rgb(60, 60, 80),
      .primary_bg = c::Blue,
      .hover_bg = Color::rgb(40, 40, 50),
      .match_bg = Color::rgb(80, 70, 30),
      .current_match_bg = Color::hex(0x927120),
      .added_bg = Color::rgb(0, 40, 0),
      .removed_bg = Color::rgb(60, 0, 0),
      .danger_bg = Color::rgb(60, 0, 0),
      .marked_bg = Color::rgb(40, 60, 100),
      .named = kDarkNamed,
      .selection = {Color::hex(0x4275c2), Color::hex(0xffffff)},
      .selection_unfocused = {Color::hex(0x39465e), Color::hex(0xffffff)},
  };
}

Theme Theme::light() {
  return Theme{
      .is_dark = false,
      .text = Color::hex(0x24292f),
      .muted = Color::hex(0x646c75),
      .accent = Color::hex(0x0968d8),
      .added = Color::hex(0x197c36),
      .removed = Color::hex(0xcf222e),
      .warning = Color::hex(0xcf222e),
      .caution = c::Yellow,
      .bar_hint = Color::hex(0x656d76),
      .active_tab = Color::hex(0x0969da),
      .on_badge = Color::hex(0xffffff),
      .on_accent = Color::hex(0xf6f8fa),
      .border = Color::hex(0xd0d7de),
      .bar_bg = Color::hex(0xf6f8fa),
      .active_tab_bg = Color::hex(0xddf4ff),
      .button_hover_bg = Color::hex(0xddf4ff),
      .primary_bg = Color::hex(0x0969da),
      .hover_bg = Color::hex(0xeaeef2),
      .match_bg = Color::hex(0xfff0aa),
      .current_match_bg = Color::hex(0xffd232),
      .added_bg = Color::hex(0xe6ffed),
      .removed_bg = Color::hex(0xffebe9),
      .danger_bg = Color::hex(0xffebe9),
      .marked_bg = Color::hex(0xddf4ff),
      .named = kLightNamed,
      .selection = {Color::hex(0x0969da), Color::hex(0xffffff)},
      .selection_unfocused = {Color::hex(0xafbac7), Color::hex(0x24292f)},
  };
}

Theme Theme::own_background() {
  Theme th = dark();
  // Darker than the title and status rows and the hovered row, so both still stand out from
  // the body.
  th.unset_bg = Color::hex(0x18181f);
  th.unset_fg = th.resolve(th.text);
  return th;
}

std::optional<Theme> Theme::from_preference() {
  if (auto pref = prefs::get("ui.theme")) {
    if (*pref == "dark") return dark();
    if (*pref == "light") return light();
  }
  return std::nullopt;
}

double relative_luminance(Color rgb) {
  return 0.2126 * channel(rgb.r) + 0.7152 * channel(rgb.g) + 0.0722 * channel(rgb.b);
}

double contrast_ratio(Color a, Color b) {
  const double la = relative_luminance(a), lb = relative_luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace quor
