// The shared text view: rows of styled text clipped to an area, scrolled both ways, with the
// in-view find's match overlay and a selection overlay. The diff panels and the preview draw
// their text through it; what a row holds (gutters, colours) stays theirs.
//
// The view state is plain (`DiffView` and the like in app/view_state.h): scroll offsets that
// navigation moves freely and `clamp_rows` / `clamp_columns` fit to what is shown, storing
// the clamped values back.
//
//   clamp_rows(view.scroll, rows, body.height);
//   clamp_columns(view.hscroll, widest_visible, text_width);
//   draw_text(buf, x, y, spans, view.hscroll, text_width, bg, overlay);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tui/buffer.h"
#include "tui/spans.h"
#include "tui/style.h"
#include "tui/text.h"

namespace quor::ui::text_view {

// Clamps a first-row offset so the last page is full; returns it.
std::size_t clamp_rows(std::size_t& scroll, std::size_t rows, std::size_t height);
// Clamps a horizontal offset so the widest visible text just reaches the right edge.
std::size_t clamp_columns(std::size_t& hscroll, std::size_t widest, std::size_t visible);

// Matches of the in-view find on one row: byte ranges into the row's text, the current one
// drawn in the current colour.
struct FindOverlay {
  std::vector<tui::ByteRange> ranges;
  std::optional<tui::ByteRange> current;
  tui::Color match_bg;
  tui::Color current_bg;
};

// The row's spans from column `hscroll`, at most `width` columns, then spaces on `bg` up to
// `width`. With an overlay, the matched characters are marked first.
void draw_text(tui::Buffer& buf, std::uint16_t x, std::uint16_t y, const std::vector<tui::SpanRef>& spans,
               std::size_t hscroll, std::size_t width, std::optional<tui::Color> bg,
               const FindOverlay* overlay = nullptr);

// Marks an overlay on `text` already drawn with plain cells from (x, y), without sideways
// scrolling, in at most `width` columns: a marked character's cells take the match colour, or
// are reversed where they have a background of their own (a selected row); the current match
// takes its colour everywhere, so that it stands out there too.
void paint(tui::Buffer& buf, std::uint16_t x, std::uint16_t y, std::size_t width, std::string_view text,
           const FindOverlay& overlay);

// `width` spaces in `style` from (x, y); the buffer clips at its own edge.
void fill(tui::Buffer& buf, std::uint16_t x, std::uint16_t y, std::size_t width, const tui::Style& style);

// x + offset, saturating at the largest column.
std::uint16_t column(std::uint16_t x, std::size_t offset);

}  // namespace quor::ui::text_view
