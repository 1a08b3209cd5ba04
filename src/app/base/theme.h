// The colour theme: a dark flag, the colours the screens are drawn with, each named for the
// one thing it means (text, muted text, a hovered row, an added line…), and the 24-bit values
// the sixteen named colours are drawn with. A colour that means something new gets a role of
// its own, even when its value matches another's today, so that either can change alone.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "tui/buffer.h"
#include "tui/style.h"

namespace quor {

struct Theme {
  bool is_dark = true;

  // Text and lines.
  tui::Color text{};        // panel and list text, the repository's name in the title row
  tui::Color muted{};       // secondary text: hints, counters, dates, gutters, placeholders
  tui::Color accent{};      // folders, the branch, palette frames and prompts, focused rules
  tui::Color added{};       // added lines' signs and counts, untracked files, staging buttons
  tui::Color removed{};     // deleted lines' signs and counts, deleted files, discard buttons
  tui::Color warning{};     // text that warns: a failure, a limit passed, a force push ahead
  tui::Color caution{};     // text nearing a limit (a commit subject past its goal)
  tui::Color bar_hint{};    // inactive tabs, separators and hints on the bars and below them
  tui::Color active_tab{};  // the active tab's label
  tui::Color on_badge{};    // text on a coloured badge: labels, buttons, the product badge
  tui::Color on_accent{};   // text on the accent colour: mode banners and their badges
  tui::Color border{};      // panel borders and the rules inside panels

  // Backgrounds.
  tui::Color bar_bg{};            // the title, tab and status rows; menus and button rows like them
  tui::Color active_tab_bg{};     // the active tab
  tui::Color button_hover_bg{};   // a button under the pointer
  tui::Color primary_bg{};        // the product badge and a panel's main button
  tui::Color hover_bg{};          // the row under the pointer
  tui::Color match_bg{};          // a find or search match
  tui::Color current_match_bg{};  // the current one
  tui::Color added_bg{};          // an added line
  tui::Color removed_bg{};        // a deleted line
  tui::Color danger_bg{};         // the TRASH / DELETE badge and an edit's error
  // A picked item that keeps its own text colours: a palette or menu entry, the row being
  // edited, selected preview text, the file a commit's diff shows, the rest of a range.
  tui::Color marked_bg{};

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
    friend constexpr bool operator==(const RowLook&, const RowLook&) = default;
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

  friend bool operator==(const Theme&, const Theme&) = default;
};

// WCAG 2.x relative luminance (0 black .. 1 white) of a 24-bit colour.
double relative_luminance(tui::Color rgb);
// WCAG 2.x contrast ratio of two 24-bit colours, 1 to 21; text wants at least 4.5.
double contrast_ratio(tui::Color a, tui::Color b);

}  // namespace quor
