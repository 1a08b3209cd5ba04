/*
 * Fits the find's match ranges for a row onto the text a panel actually draws, and turns them into
 * the text view's overlay. `fit` clamps every range to a byte limit, widens it to whole UTF-8
 * characters and drops what comes out empty. `preview_line`, `for_row_head` and `DiffMarks::on`
 * pass it the find's ranges for one row. `paint_list_row` first adapts the ranges to a head-cut or
 * tail-shown text, then restyles cells that are already drawn. `common_prefix` gives the limit for
 * head-cut texts, and `onto_tail` shifts ranges for tail-shown ones.
 */
#include "ui/find/find_overlay.h"

#include <algorithm>

#include "core/utf8.h"
#include "ui/widgets/text_view.h"

namespace quor::ui::find_overlay {

namespace {

// A UTF-8 continuation byte has the bit pattern 10xxxxxx. An index at or past the end counts as a
// character boundary.
bool continuation(std::string_view s, std::size_t i) {
  return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
}

// [a, b) clamped to `limit` bytes of `text`, widened to whole characters.
std::optional<tui::ByteRange> fit_range(tui::ByteRange r, std::string_view text, std::size_t limit) {
  // With the default limit of size_t(-1), this reduces to the text's own size, so nothing is cut.
  limit = std::min(limit, text.size());
  std::size_t a = std::min(r.first, limit), b = std::min(r.second, limit);
  // The range is empty, or it lies wholly past the limit.
  if (a >= b) return std::nullopt;
  while (a > 0 && continuation(text, a)) --a;
  while (b < text.size() && continuation(text, b)) ++b;
  return tui::ByteRange{a, b};
}

}  // namespace

std::optional<text_view::FindOverlay> fit(const RowMatches& m, const Theme& th, std::string_view text,
                                          std::size_t limit) {
  if (m.empty()) return std::nullopt;
  text_view::FindOverlay o{{}, std::nullopt, th.match_bg, th.current_match_bg};
  for (const tui::ByteRange& r : m.ranges)
    if (auto f = fit_range(r, text, limit)) o.ranges.push_back(*f);
  if (m.current) o.current = fit_range(*m.current, text, limit);
  // A current match can survive clamping while every other range is dropped; only when both are
  // gone is there nothing to mark.
  if (o.ranges.empty() && !o.current) return std::nullopt;
  return o;
}

std::optional<text_view::FindOverlay> preview_line(const SearchState* find, const Theme& th, std::string_view text,
                                                   std::size_t index, const tui::ByteRange* hit) {
  RowMatches m;
  if (find) m = find->ranges_on_row(FindView::Preview, index);
  if (hit) {
    // upper_bound finds a spot that keeps an ordered list ordered. The hit is always marked, and
    // it becomes current only when the find has no current match on this line.
    m.ranges.insert(std::upper_bound(m.ranges.begin(), m.ranges.end(), *hit), *hit);
    if (!m.current) m.current = *hit;
  }
  return fit(m, th, text);
}

std::size_t common_prefix(std::string_view full, std::string_view drawn) {
  // std::mismatch stops at the first differing byte. For full "parser" and drawn "pars…", the
  // first byte of "…" differs from 'e', so the prefix is 4.
  const auto [a, b] = std::mismatch(full.begin(), full.end(), drawn.begin(), drawn.end());
  return static_cast<std::size_t>(a - full.begin());
}

RowMatches onto_tail(const RowMatches& m, std::string_view full, std::string_view drawn) {
  std::size_t tail = 0;  // bytes at the end the two texts share
  // Counts the bytes the two texts share at their ends.
  while (tail < full.size() && tail < drawn.size() && full[full.size() - 1 - tail] == drawn[drawn.size() - 1 - tail])
    ++tail;
  // Example: full "src/ui/find.cpp" and drawn "...find.cpp" share "find.cpp" (8 bytes), so from =
  // 7 and to = 3. A match (7,11) then becomes (3,7).
  const std::size_t from = full.size() - tail, to = drawn.size() - tail;
  auto move = [&](tui::ByteRange r) -> std::optional<tui::ByteRange> {
    // A range that ends before the shared tail is dropped. A range that straddles the cut is
    // clipped to start at `from`.
    if (r.second <= from) return std::nullopt;
    return tui::ByteRange{std::max(r.first, from) - from + to, r.second - from + to};
  };
  RowMatches out;
  for (const tui::ByteRange& r : m.ranges)
    if (auto moved = move(r)) out.ranges.push_back(*moved);
  if (m.current) out.current = move(*m.current);
  return out;
}

void paint_list_row(tui::Buffer& buf, const Marks& marks, FindView view, std::size_t row, tui::Rect line,
                    std::span<const tui::SpanRef> spans, std::size_t k, std::string_view searched, Drawn drawn) {
  // Does nothing for a span index past the spans, for a find in another view, or for a find
  // without matches.
  if (k >= spans.size() || marks.find.view != view || marks.find.matches.empty()) return;
  const RowMatches m = marks.find.ranges_on_row(view, row);
  if (m.empty()) return;
  const std::string_view text = spans[k].text;
  // A Tail text gets its ranges shifted and unlimited. A Head text keeps its ranges but limited to
  // the prefix it shares with the searched text.
  const auto overlay = drawn == Drawn::Tail ? fit(onto_tail(m, searched, text), marks.theme, text)
                                            : fit(m, marks.theme, text, common_prefix(searched, text));
  if (!overlay) return;
  std::size_t before = 0;
  // The span's first column is the summed width of the spans before it. If that lies at or past
  // the line's width, the span is not visible.
  for (std::size_t i = 0; i < k; ++i) before += spans[i].width();
  if (before >= line.width) return;
  text_view::paint(buf, text_view::column(line.x, before), line.y, line.width - before, text, *overlay);
}

bool active(const Marks& marks, FindView view) { return marks.find.view == view && !marks.find.matches.empty(); }

std::optional<text_view::FindOverlay> for_row_head(const Marks& marks, FindView view, std::size_t row,
                                                   std::string_view drawn, std::string_view searched) {
  if (!active(marks, view)) return std::nullopt;
  return fit(marks.find.ranges_on_row(view, row), marks.theme, drawn, common_prefix(searched, drawn));
}

std::optional<text_view::FindOverlay> DiffMarks::on(std::size_t unified_row, std::string_view text) const {
  // find_ may be null, which means there is nothing to mark.
  if (!find_ || find_->view != FindView::Diff || find_->matches.empty()) return std::nullopt;
  return fit(find_->ranges_on_row(FindView::Diff, unified_row), theme_, text);
}

}  // namespace quor::ui::find_overlay
