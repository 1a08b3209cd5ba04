/*
 * Builds the display lines for a window of rows from a diff's precomputed layout, borrowing texts
 * and token lists from the HighlightedDiff. Both windows check the highlight and width lists
 * against the hunks' shape, falling back to plain colours or unmeasured widths when they differ.
 * Rows the diff cannot back are skipped, so a window may hold fewer lines than asked. The build_
 * helpers lay the diff out afresh and take every row.
 */
#include "app/base/diff_lines.h"

#include <algorithm>

#include "tui/width.h"

namespace quor::diff_lines {

namespace {

// Whole-diff decision: a highlight list whose shape does not match the hunks (another
// producer, or a highlighter that lost a line) would colour lines with their neighbours'
// tokens, so such a diff is drawn plain rather than partly wrong.
const DiffHighlights* usable_highlights(const HighlightedDiff& d) {
  if (!d.highlights || d.highlights->size() != d.diff.hunks.size()) return nullptr;
  for (std::size_t h = 0; h < d.diff.hunks.size(); ++h)
    if ((*d.highlights)[h].size() != d.diff.hunks[h].lines.size()) return nullptr;
  return &*d.highlights;
}

const highlight::TokenLine* tokens_at(const DiffHighlights* hl, std::size_t hunk, std::size_t line) {
  return hl ? (*hl)[hunk][line].get() : nullptr;
}

std::size_t width_at(const HighlightedDiff& d, std::size_t hunk, std::size_t line) {
  // This is checked on each call, and only against the current hunk. A widths list of another
  // shape gives kUnmeasured, which measured() then replaces with a width taken from the text.
  if (d.widths.size() != d.diff.hunks.size() || d.widths[hunk].size() != d.diff.hunks[hunk].lines.size())
    return kUnmeasured;
  return d.widths[hunk][line];
}

}  // namespace

std::size_t measured(std::string_view text, std::size_t width) {
  return width != kUnmeasured ? width : tui::str_width(text);
}

std::vector<UnifiedLine> unified_window(const HighlightedDiff& d, const DiffLayout& layout, std::size_t first,
                                        std::size_t count) {
  const DiffHighlights* hl = usable_highlights(d);
  std::vector<UnifiedLine> out;
  // Capping count by the row total keeps first + count from overflowing on a huge count; first 5
  // and count 10 over 8 rows give end 8.
  const std::size_t end = std::min(layout.unified_rows, first + std::min(count, layout.unified_rows));
  // A layout whose hunk count differs from the diff's cannot be indexed by hunk, so nothing is
  // built.
  if (first >= end || layout.unified_starts.size() != d.diff.hunks.size()) return out;
  out.reserve(end - first);
  // The hunk holding row `first`: the last one starting at or before it.
  std::size_t h =
      static_cast<std::size_t>(std::upper_bound(layout.unified_starts.begin(), layout.unified_starts.end(), first) -
                               layout.unified_starts.begin() - 1);
  for (std::size_t row = first; row < end; ++row) {
    while (h + 1 < layout.unified_starts.size() && row >= layout.unified_starts[h + 1]) ++h;
    std::size_t k = row - layout.unified_starts[h];
    if (h > 0) {
      if (k == 0) {
        out.emplace_back(Separator{});
        continue;
      }
      --k;
    }
    const git::DiffHunk& hunk = d.diff.hunks[h];
    if (k == 0) {
      out.emplace_back(HunkHeader{hunk.header});
      continue;
    }
    const std::size_t i = k - 1;
    // A layout made for a longer hunk names rows past its lines; those rows are dropped rather
    // than drawn empty.
    if (i >= hunk.lines.size()) continue;
    const git::DiffLine& l = hunk.lines[i];
    out.emplace_back(
        Line{l.content, l.old_lineno, l.new_lineno, l.kind, tokens_at(hl, h, i), width_at(d, h, i), l.no_newline});
  }
  return out;
}

std::vector<SbsDisplayLine> sbs_window(const HighlightedDiff& d, const DiffLayout& layout, std::size_t first,
                                       std::size_t count) {
  const DiffHighlights* hl = usable_highlights(d);
  std::vector<SbsDisplayLine> out;
  const std::size_t end = std::min(layout.sbs.size(), first + std::min(count, layout.sbs.size()));
  if (first >= end) return out;
  out.reserve(end - first);
  auto cell = [&](std::uint32_t h, std::uint32_t i, bool left) -> SbsCell {
    // An absent side, or an index past the diff, gives the empty cell, drawn as a blank half of
    // the row.
    if (i == DiffLayout::kNoLine || h >= d.diff.hunks.size() || i >= d.diff.hunks[h].lines.size()) return {};
    const git::DiffLine& l = d.diff.hunks[h].lines[i];
    // The left cell takes the old file's number and the right the new file's, so a context line
    // shows both across its row.
    return SbsCell{l.content,   left ? l.old_lineno : l.new_lineno, tokens_at(hl, h, i), l.kind, width_at(d, h, i),
                   l.no_newline};
  };
  for (std::size_t row = first; row < end; ++row) {
    const DiffLayout::SbsRow& r = layout.sbs[row];
    switch (r.kind) {
      case DiffLayout::SbsRow::Kind::Separator: out.emplace_back(Separator{}); break;
      case DiffLayout::SbsRow::Kind::Header:
        if (r.hunk < d.diff.hunks.size()) out.emplace_back(HunkHeader{d.diff.hunks[r.hunk].header});
        break;
      case DiffLayout::SbsRow::Kind::Pair:
        out.emplace_back(Pair{cell(r.hunk, r.left, true), cell(r.hunk, r.right, false)});
        break;
    }
  }
  return out;
}

std::vector<UnifiedLine> build_unified_lines(const HighlightedDiff& d) {
  const DiffLayout layout = layout_diff(d.diff);
  return unified_window(d, layout, 0, layout.unified_rows);
}

std::vector<SbsDisplayLine> build_sbs_lines(const HighlightedDiff& d) {
  const DiffLayout layout = layout_diff(d.diff);
  return sbs_window(d, layout, 0, layout.sbs.size());
}

}  // namespace quor::diff_lines
