#include "app/base/theme.h"

#include "core/prefs.h"

namespace quor {

using tui::Color;
namespace c = tui::colors;

Theme Theme::dark() {
  return Theme{true,
               {
                   Color::rgb(30, 30, 40),    // 0 title, tab and status rows
                   c::White,                  // 1 normal text
                   c::DarkGray,               // 2 inactive tabs, separators, hints
                   Color::rgb(60, 60, 80),    // 3 active tab background
                   c::White,                  // 4 active tab text
                   c::DarkGray,               // 5 panel borders
                   Color::rgb(40, 60, 100),   // 6 selected row
                   Color::rgb(40, 40, 50),    // 7 hovered row
                   Color::rgb(80, 70, 30),    // 8 find match
                   Color::rgb(180, 140, 40),  // 9 current find match
                   Color::rgb(0, 40, 0),      // 10 added line
                   Color::rgb(60, 0, 0),      // 11 deleted line
                   c::Green,                  // 12 added text
                   c::Red,                    // 13 deleted text
                   Color::rgb(60, 0, 0),      // 14 TRASH / DELETE badge
                   c::White,                  // 15 panel text
                   c::DarkGray,               // 16 muted text
                   c::Cyan,                   // 17 accent
                   c::Black,                  // 18 product badge text
                   c::Blue,                   // 19 product badge background
               }};
}

Theme Theme::light() {
  return Theme{false,
               {
                   Color::hex(0xf6f8fa), Color::hex(0x24292f), Color::hex(0x656d76),
                   Color::hex(0xddf4ff), Color::hex(0x0969da), Color::hex(0xd0d7de),
                   Color::hex(0xddf4ff), Color::hex(0xeaeef2), Color::hex(0xfff0aa),
                   Color::hex(0xffd232), Color::hex(0xe6ffed), Color::hex(0xffebe9),
                   Color::hex(0x1a7f37), Color::hex(0xcf222e), Color::hex(0xffebe9),
                   Color::hex(0x24292f), Color::hex(0x656d76), Color::hex(0x0969da),
                   Color::hex(0xffffff), Color::hex(0x0969da),
               }};
}

std::optional<Theme> Theme::from_preference() {
  if (auto pref = prefs::get("ui.theme")) {
    if (*pref == "dark") return dark();
    if (*pref == "light") return light();
  }
  return std::nullopt;
}

}  // namespace quor
