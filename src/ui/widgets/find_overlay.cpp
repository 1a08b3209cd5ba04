/*
 * Fits find matches to the text that is actually drawn and paints them over cells already in the
 * buffer. fit and fit_range clip byte ranges to a limit and widen them to whole UTF-8 characters,
 * producing a FindOverlay. common_prefix and onto_tail adapt ranges found in a full text to a
 * drawn text that was cut short at its end or at its start. paint walks the drawn text glyph by
 * glyph and only restyles cells, so it must run after the text has been written. List rows, row
 * heads and diff lines all go through these helpers; for diff lines, DiffMarks maps each
 * side-by-side row back to its unified row.
 */
#include "ui/widgets/find_overlay.h"

#include <algorithm>

#include "core/utf8.h"
#include "tui/width.h"
#include "ui/widgets/diff_view.h"

namespace quor::ui::find_overlay {

namespace {

constexpr std::size_t kMatchBg = 8, kCurrentBg = 9;

// True for a UTF-8 continuation byte (10xxxxxx), and false past the end of the text.
bool continuation(std::string_view s, std::size_t i) {
  return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
}

// [a, b) clamped to `limit` bytes of `text`, widened to whole characters.
std::optional<tui::ByteRange> fit_range(tui::ByteRange r, std::string_view text, std::size_t limit) {
  limit = std::min(limit, text.size());
  std::size_t a = std::min(r.first, limit), b = std::min(r.second, limit);
  // Example: with limit 5, a 3-byte character at bytes 4–6 and the range [2, 9), a becomes 2 and b
  // becomes 5, then b moves on to 7 so the character stays whole. A range that is empty or clipped
  // away entirely gives nullopt.
  if (a >= b) return std::nullopt;
  while (a > 0 && continuation(text, a)) --a;
  while (b < text.size() && continuation(text, b)) ++b;
  return tui::ByteRange{a, b};
}

// As overlay_match_highlight: a match on a cell with a background of its own (a selected
// row) is reversed, the current match always takes its colour so that it stands out there too.
void restyle(tui::Cell& cell, tui::Color colour, bool current) {
  if (!current && cell.bg != tui::Color::reset()) cell.modifier |= tui::Modifier::Reversed;
  else cell.bg = colour;
}

}  // namespace

std::optional<text_view::FindOverlay> fit(const RowMatches& m, const Theme& th, std::string_view text,
                                          std::size_t limit) {
  // Ranges that clip to nothing are dropped. If nothing remains, no overlay is returned and
  // callers draw the line plain.
  if (m.empty()) return std::nullopt;
  text_view::FindOverlay o{{}, std::nullopt, th[kMatchBg], th[kCurrentBg]};
  for (const tui::ByteRange& r : m.ranges)
    if (auto f = fit_range(r, text, limit)) o.ranges.push_back(*f);
  if (m.current) o.current = fit_range(*m.current, text, limit);
  if (o.ranges.empty() && !o.current) return std::nullopt;
  return o;
}

std::optional<text_view::FindOverlay> preview_line(const SearchState* find, const Theme& th, std::string_view text,
                                                   std::size_t index, const tui::ByteRange* hit) {
  RowMatches m;
  if (find) m = find->ranges_on_row(FindView::Preview, index);
  if (hit) {
    // The hit is inserted after any equal range, which keeps the sorted order that paint's forward
    // scan relies on. It becomes the current match only when the find has no current match on this
    // line.
    m.ranges.insert(std::upper_bound(m.ranges.begin(), m.ranges.end(), *hit), *hit);
    if (!m.current) m.current = *hit;
  }
  return fit(m, th, text);
}

// Counts the bytes at the start that the searched text and the drawn text share. Example:
// "src/main.cpp" drawn as "src/ma…" gives 6, so matches in the part that was cut off are dropped.
std::size_t common_prefix(std::string_view full, std::string_view drawn) {
  const auto [a, b] = std::mismatch(full.begin(), full.end(), drawn.begin(), drawn.end());
  return static_cast<std::size_t>(a - full.begin());
}

// Used for a drawn text that keeps the end of the searched text. Example: "a/b/c/file.rs" drawn as
// "…/file.rs" share 8 tail bytes, giving from = 5 and to = 3, so the match [6, 10) on "file" moves
// to [4, 8). Ranges ending at or before from are dropped, and a range that straddles from is cut
// to start at the shared part.
RowMatches onto_tail(const RowMatches& m, std::string_view full, std::string_view drawn) {
  std::size_t tail = 0;  // bytes at the end the two texts share
  while (tail < full.size() && tail < drawn.size() && full[full.size() - 1 - tail] == drawn[drawn.size() - 1 - tail])
    ++tail;
  const std::size_t from = full.size() - tail, to = drawn.size() - tail;
  auto move = [&](tui::ByteRange r) -> std::optional<tui::ByteRange> {
    if (r.second <= from) return std::nullopt;
    return tui::ByteRange{std::max(r.first, from) - from + to, r.second - from + to};
  };
  RowMatches out;
  for (const tui::ByteRange& r : m.ranges)
    if (auto moved = move(r)) out.ranges.push_back(*moved);
  if (m.current) out.current = move(*m.current);
  return out;
}

void paint(tui::Buffer& buf, std::uint16_t x, std::uint16_t y, std::size_t width, std::string_view text,
           const text_view::FindOverlay& o) {
  std::size_t next = 0, col = 0;
  auto in = [](std::size_t pos, const tui::ByteRange& r) { return r.first <= pos && pos < r.second; };
  tui::GlyphWalker walk(text);
  while (!walk.done()) {
    const std::size_t at = walk.offset();
    const tui::Glyph g = walk.next();
    if (g.width == 0) continue;  // joins the cell before it
    // Painting stops at the first glyph that would not fit whole in the width.
    if (col + g.width > width) return;
    while (next < o.ranges.size() && o.ranges[next].second <= at) ++next;
    const bool current = o.current && in(at, *o.current);
    // A glyph counts as matched when its first byte lies inside a range; the current match takes
    // precedence for its colour.
    const bool match = current || (next < o.ranges.size() && in(at, o.ranges[next]));
    if (match)
      for (unsigned k = 0; k < g.width; ++k)
        if (tui::Cell* cell = buf.cell(text_view::column(x, col + k), y))
          restyle(*cell, current ? o.current_bg : o.match_bg, current);
    col += g.width;
  }
}

void paint_list_row(tui::Buffer& buf, const Marks& marks, FindView view, std::size_t row, tui::Rect line,
                    std::span<const tui::SpanRef> spans, std::size_t k, std::string_view searched, Drawn drawn) {
  // Nothing is painted unless the find runs on this view, has matches, and span k exists.
  if (k >= spans.size() || marks.find.view != view || marks.find.matches.empty()) return;
  const RowMatches m = marks.find.ranges_on_row(view, row);
  if (m.empty()) return;
  const std::string_view text = spans[k].text;
  const auto overlay = drawn == Drawn::Tail ? fit(onto_tail(m, searched, text), marks.theme, text)
                                            : fit(m, marks.theme, text, common_prefix(searched, text));
  if (!overlay) return;
  std::size_t before = 0;
  // The searched span starts after the combined widths of the spans before it.
  for (std::size_t i = 0; i < k; ++i) before += spans[i].width();
  if (before >= line.width) return;
  paint(buf, text_view::column(line.x, before), line.y, line.width - before, text, *overlay);
}

bool active(const Marks& marks, FindView view) { return marks.find.view == view && !marks.find.matches.empty(); }

std::optional<text_view::FindOverlay> for_row_head(const Marks& marks, FindView view, std::size_t row,
                                                   std::string_view drawn, std::string_view searched) {
  if (!active(marks, view)) return std::nullopt;
  return fit(marks.find.ranges_on_row(view, row), marks.theme, drawn, common_prefix(searched, drawn));
}

std::optional<text_view::FindOverlay> DiffMarks::on(std::size_t unified_row, std::string_view text) const {
  if (!find || !theme || find->view != FindView::Diff || find->matches.empty()) return std::nullopt;
  return fit(find->ranges_on_row(FindView::Diff, unified_row), *theme, text);
}

// Example: for hunk 2 starting at unified row 40, its separator maps to 40, its header to 41, and
// a pair whose left line is 3 to 45. The header sits after the separator row that every hunk after
// the first one has. A side with no line, or a row outside the layout, gives the largest size_t.
std::size_t DiffMarks::unified_of_sbs(std::size_t sbs_row, bool left) const {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  if (!layout || sbs_row >= layout->sbs.size()) return kNone;
  const DiffLayout::SbsRow& r = layout->sbs[sbs_row];
  if (r.hunk >= layout->unified_starts.size()) return kNone;
  const std::size_t header = layout->unified_starts[r.hunk] + (r.hunk > 0 ? 1 : 0);
  switch (r.kind) {
    case DiffLayout::SbsRow::Kind::Separator: return layout->unified_starts[r.hunk];
    case DiffLayout::SbsRow::Kind::Header: return header;
    case DiffLayout::SbsRow::Kind::Pair: break;
  }
  const std::uint32_t line = left ? r.left : r.right;
  return line == DiffLayout::kNoLine ? kNone : header + 1 + line;
}

void DiffMarks::paint_header(tui::Buffer& buf, std::uint16_t x, std::uint16_t y, std::size_t width,
                             std::string_view text, std::size_t unified_row) const {
  // Header text starts one column in, so the overlay is painted from x + 1 over width − 1 columns.
  if (width <= 1) return;
  if (const auto overlay = on(unified_row, text)) paint(buf, text_view::column(x, 1), y, width - 1, text, *overlay);
}

}  // namespace quor::ui::find_overlay
