/*
 * Lays a diff out once for display and maps a unified row to its side-by-side row. layout_diff
 * records where each hunk starts in the unified layout and builds the side-by-side rows in hunk
 * order. sbs_row_of_unified finds a row's hunk from those starts, then searches only that hunk's
 * run of side-by-side rows.
 */
#include "app/base/diff_layout.h"

#include <algorithm>
#include <deque>

namespace quor {

DiffLayout layout_diff(const git::DiffContent& d) {
  using Row = DiffLayout::SbsRow;
  DiffLayout out;
  out.unified_starts.reserve(d.hunks.size());
  std::size_t rows = 0, total = 0;
  for (std::size_t h = 0; h < d.hunks.size(); ++h) {
    out.unified_starts.push_back(rows);
    // A hunk takes a separator (not before the first), a header and one row per line, so hunks of
    // 2 and 3 lines give starts {0, 3} and 8 rows.
    rows += (h > 0 ? 1 : 0) + 1 + d.hunks[h].lines.size();
    // Every line lands in exactly one side-by-side row, so lines plus 2 per hunk bounds the row
    // count.
    total += d.hunks[h].lines.size() + 2;
  }
  out.unified_rows = rows;

  out.sbs.reserve(total);
  std::deque<std::uint32_t> pending;  // deletions waiting for an addition to pair with
  for (std::size_t h = 0; h < d.hunks.size(); ++h) {
    const auto hunk = static_cast<std::uint32_t>(h);
    auto flush = [&] {
      for (std::uint32_t del : pending) out.sbs.push_back(Row{Row::Kind::Pair, hunk, del, DiffLayout::kNoLine});
      pending.clear();
    };
    if (h > 0) out.sbs.push_back(Row{Row::Kind::Separator, hunk});
    out.sbs.push_back(Row{Row::Kind::Header, hunk});
    const auto& lines = d.hunks[h].lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto line = static_cast<std::uint32_t>(i);
      switch (lines[i].kind) {
        case git::LineKind::Deleted: pending.push_back(line); break;
        case git::LineKind::Added:
          if (pending.empty()) {
            out.sbs.push_back(Row{Row::Kind::Pair, hunk, DiffLayout::kNoLine, line});
          } else {
            // Deletions D0 D1 D2, then addition A3, then context C4 give rows (0,3), (1,-), (2,-),
            // (4,4): a deletion left without an addition waits for the context line or the hunk's
            // end.
            out.sbs.push_back(Row{Row::Kind::Pair, hunk, pending.front(), line});
            pending.pop_front();
          }
          break;
        case git::LineKind::Context:
          flush();
          out.sbs.push_back(Row{Row::Kind::Pair, hunk, line, line});
          break;
      }
    }
    flush();
  }
  return out;
}

std::size_t sbs_row_of_unified(const DiffLayout& layout, std::size_t row) {
  const auto& starts = layout.unified_starts;
  if (starts.empty() || row >= layout.unified_rows) return row;
  const std::size_t h =
      static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), row) - starts.begin()) - 1;
  std::size_t k = row - starts[h];
  DiffLayout::SbsRow::Kind kind = DiffLayout::SbsRow::Kind::Pair;
  std::uint32_t line = DiffLayout::kNoLine;
  if (h > 0 && k == 0) {
    kind = DiffLayout::SbsRow::Kind::Separator;
  } else {
    if (h > 0) --k;
    if (k == 0) kind = DiffLayout::SbsRow::Kind::Header;
    else line = static_cast<std::uint32_t>(k - 1);
  }
  // The side-by-side rows come hunk by hunk: the hunk's run is found by binary search.
  auto first = std::lower_bound(layout.sbs.begin(), layout.sbs.end(), h,
                                [](const DiffLayout::SbsRow& r, std::size_t hunk) { return r.hunk < hunk; });
  for (auto it = first; it != layout.sbs.end() && it->hunk == h; ++it) {
    if (it->kind != kind) continue;
    // Both sides index lines within the hunk, so the row holding the line on either side is the
    // one that shows it.
    if (kind != DiffLayout::SbsRow::Kind::Pair || it->left == line || it->right == line)
      return static_cast<std::size_t>(it - layout.sbs.begin());
  }
  // When nothing matched, the row itself is used, clamped to the last side-by-side row.
  return std::min(row, layout.sbs.empty() ? 0 : layout.sbs.size() - 1);
}

}  // namespace quor
