#include "app/git/diff_cursor.h"

#include <algorithm>

namespace quor::diff_cursor {

namespace {

// Unified: the hunk of `row` and the row's place in it (0: separator or header, k: line k-1).
struct UnifiedSpot {
  std::uint32_t hunk = 0;
  bool separator = false;
  bool header = false;
  std::uint32_t line = 0;
};

std::optional<UnifiedSpot> unified_spot(const DiffLayout& layout, std::size_t row) {
  if (row >= layout.unified_rows || layout.unified_starts.empty()) return std::nullopt;
  const auto it = std::upper_bound(layout.unified_starts.begin(), layout.unified_starts.end(), row);
  const auto h = static_cast<std::uint32_t>(it - layout.unified_starts.begin() - 1);
  std::size_t k = row - layout.unified_starts[h];
  UnifiedSpot s;
  s.hunk = h;
  if (h > 0) {
    if (k == 0) {
      s.separator = true;
      return s;
    }
    --k;
  }
  if (k == 0) {
    s.header = true;
    return s;
  }
  s.line = static_cast<std::uint32_t>(k - 1);
  return s;
}

}  // namespace

std::size_t row_count(const DiffLayout& layout, bool sbs) { return sbs ? layout.sbs.size() : layout.unified_rows; }

std::optional<std::uint32_t> hunk_of_row(const DiffLayout& layout, bool sbs, std::size_t row) {
  if (sbs) {
    if (row >= layout.sbs.size()) return std::nullopt;
    return layout.sbs[row].hunk;
  }
  auto s = unified_spot(layout, row);
  if (!s) return std::nullopt;
  return s->hunk;
}

std::pair<std::size_t, std::size_t> hunk_rows(const DiffLayout& layout, const git::DiffContent& diff, bool sbs,
                                              std::uint32_t h) {
  if (sbs) {
    std::size_t first = layout.sbs.size(), last = 0;
    for (std::size_t r = 0; r < layout.sbs.size(); ++r) {
      const auto& row = layout.sbs[r];
      if (row.hunk != h || row.kind == DiffLayout::SbsRow::Kind::Separator) continue;
      first = std::min(first, r);
      last = r;
    }
    return {first, last};
  }
  if (h >= layout.unified_starts.size() || h >= diff.hunks.size()) return {layout.unified_rows, 0};
  const std::size_t header = layout.unified_starts[h] + (h > 0 ? 1 : 0);
  return {header, header + diff.hunks[h].lines.size()};
}

std::vector<git::LineRef> lines_on_rows(const DiffLayout& layout, const git::DiffContent& diff, bool sbs,
                                        std::size_t first, std::size_t last) {
  if (first > last) std::swap(first, last);
  std::vector<git::LineRef> out;
  const std::size_t end = std::min(last + 1, row_count(layout, sbs));
  for (std::size_t r = first; r < end; ++r) {
    if (sbs) {
      const auto& row = layout.sbs[r];
      if (row.kind != DiffLayout::SbsRow::Kind::Pair) continue;
      if (row.left != DiffLayout::kNoLine) out.push_back({row.hunk, row.left});
      if (row.right != DiffLayout::kNoLine && row.right != row.left) out.push_back({row.hunk, row.right});
    } else if (auto s = unified_spot(layout, r); s && !s->separator && !s->header) {
      if (s->hunk < diff.hunks.size() && s->line < diff.hunks[s->hunk].lines.size()) out.push_back({s->hunk, s->line});
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::size_t hunk_step(const DiffLayout& layout, const git::DiffContent& diff, bool sbs, std::size_t row, int step) {
  auto h = hunk_of_row(layout, sbs, row);
  if (!h || diff.hunks.empty()) return row;
  const std::size_t own = hunk_rows(layout, diff, sbs, *h).first;
  if (step > 0) {
    if (row < own) return own;  // on the separator before it
    return *h + 1 < diff.hunks.size() ? hunk_rows(layout, diff, sbs, *h + 1).first : row;
  }
  if (row > own) return own;
  return *h > 0 ? hunk_rows(layout, diff, sbs, *h - 1).first : row;
}

}  // namespace quor::diff_cursor
