// The global search's body (query line, hit list, footer), drawn in the floating palette and
// in the Search tab's sidebar, and the palette with its keys and mouse as the palette's modal
// layer hands them over.
//
//   > static int                                       query (the cursor in active mode)
//   ───────────────────────────────────────────        rule
//    src/a.cpp:12                             │ static int x = 0;       a hit: location in 40
//    …/very_long_name.cpp:7                   │ static int y;           columns, then the line
//                              1 / 1000 · scanning… · 1000+ (refine)   footer
//
// A hit line is built as spans (`hit_spans`, pure), then cut to the horizontal scroll and the
// width. Its location is shortened to fit 40 columns: the path, then "…/" and the file name,
// then "…" and the tail. In the sidebar each hit line registers "search.hit" (double click
// "search.acceptHit") with its index and the query line out of active mode registers
// "search.focusInput", rows of the Search tab's table; in the palette a hit line registers
// the palette's own "globalSearch.pickHit" and "globalSearch.acceptHit".
//
// The palette's editing keys are the line input's; Enter (Ctrl+Enter or Alt+Enter: to the
// Search tab), Esc, Ctrl+C and the selection keys are its table's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/hit_test.h"
#include "app/base/mouse.h"
#include "app/base/theme.h"
#include "app/search/global_search.h"
#include "term/event.h"
#include "tui/rect.h"
#include "tui/terminal.h"
#include "tui/text.h"
#include "ui/base/panel.h"
#include "ui/widgets/palette.h"

namespace quor::ui::global_search_panel {

inline constexpr std::size_t kLocationColumns = 40;

// The palette's rectangle on a screen of this size, clipped to it.
tui::Rect geometry(tui::Rect screen);

// "path:line" in at most `columns` (40 unless the list is narrow, see above); not padded.
std::string location(std::string_view display_path, std::uint64_t line, std::size_t columns = kLocationColumns);

// The location column of a list `width` columns wide: 40, or less in a narrow list (the
// sidebar) so that 16 columns of the hit's text stay in view; never under 12.
std::size_t location_columns(std::size_t width);

// The whole hit line before clipping: a space, the location padded to `columns`, " │ ",
// the text with its match marked. `bg`: the line's background, if any.
std::vector<tui::Span> hit_spans(const MatchHit& hit, bool selected, std::optional<tui::Color> bg, const Theme& theme,
                                 std::size_t columns = kLocationColumns);

// Where the body is drawn: the click commands its lines register differ.
enum class Place : std::uint8_t { Sidebar, Palette };

// The query line, the hits and the footer of `s` in `area`; nothing when it has fewer than 3
// lines. `active`: the query takes the keys (cursor shown, accent prompt). The list's scroll,
// page and clamped sideways scroll go to `view`; the pointer's line is hovered.
void render_body(tui::Frame& frame, HitTestRegistry& hits, const GlobalSearchState& s, PaletteView& view,
                 const PanelLook& look, tui::Rect area, bool active, Place place = Place::Sidebar);
// The palette over the whole screen (its rectangle goes to `view`).
void render(tui::Frame& frame, HitTestRegistry& hits, const GlobalSearchState& s, PaletteView& view,
            const PanelLook& look, tui::Rect screen);

// A key while the palette is open.
palette::KeyOutcome key(GlobalSearch& search, const term::KeyEvent& key);
// A mouse event while the palette is open; `hits`: the last frame's regions.
void mouse(GlobalSearch& search, const term::MouseEvent& ev, const HitTestRegistry& hits, MouseMemory& memory);

}  // namespace quor::ui::global_search_panel
