/*
 * Maps the diff's display rows to what they show, and back, for both layouts. Unified rows are
 * computed from unified_starts, where each hunk but the first begins with a separator row, then a
 * header row, then its lines. Side-by-side rows are read straight from layout.sbs. On top of that,
 * walk_marks gives each line of a hunk a mark made of its old-side position, its rank among equal
 * added lines and its text. mark_of_row, marks_of_rows and row_of_mark use these marks to pin a
 * row and find it again after the diff is reloaded.
 */
#include "app/git/diff_cursor.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <unordered_map>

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
    // A hunk with no rows keeps first at sbs.size() and last at 0, so first > last marks an empty
    // range. The unified miss below has the same form.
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
  // The header follows hunk h's separator, and the last row is header plus line count. With starts
  // {0,5} and a three-line hunk 1, that gives rows 6 to 9.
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
      // A row whose two sides name the same line index adds that line only once.
      if (row.right != DiffLayout::kNoLine && row.right != row.left) out.push_back({row.hunk, row.right});
    } else if (auto s = unified_spot(layout, r); s && !s->separator && !s->header) {
      // Line indexes are checked against the diff as well as the layout before use.
      if (s->hunk < diff.hunks.size() && s->line < diff.hunks[s->hunk].lines.size()) out.push_back({s->hunk, s->line});
    }
  }
  // marks_of_rows relies on this order: it walks the hunks from the first entry's hunk to the last
  // entry's and consumes the entries one by one.
  std::sort(out.begin(), out.end());
  return out;
}

std::size_t hunk_step(const DiffLayout& layout, const git::DiffContent& diff, bool sbs, std::size_t row, int step) {
  auto h = hunk_of_row(layout, sbs, row);
  if (!h || diff.hunks.empty()) return row;
  const std::size_t own = hunk_rows(layout, diff, sbs, *h).first;
  if (step > 0) {
    // A row before its hunk's header can only be the separator in front of it, so a forward step
    // lands on that header. From the last hunk, the row stays put.
    if (row < own) return own;  // on the separator before it
    return *h + 1 < diff.hunks.size() ? hunk_rows(layout, diff, sbs, *h + 1).first : row;
  }
  // Backward steps go from inside a hunk to its own header, and from the header to the previous
  // hunk's header. For example, with hunk 1's header at row 6, row 8 goes to 6 and row 6 goes to
  // 0.
  if (row > own) return own;
  return *h > 0 ? hunk_rows(layout, diff, sbs, *h - 1).first : row;
}

std::optional<std::size_t> row_of_line(const DiffLayout& layout, const git::DiffContent& diff, bool sbs,
                                       git::LineRef ref) {
  if (ref.hunk >= diff.hunks.size() || ref.line >= diff.hunks[ref.hunk].lines.size()) return std::nullopt;
  if (!sbs) {
    if (ref.hunk >= layout.unified_starts.size()) return std::nullopt;
    return layout.unified_starts[ref.hunk] + (ref.hunk > 0 ? 1 : 0) + 1 + ref.line;
  }
  // Only the rows of ref.hunk are scanned, for a Pair row showing the line on either side.
  auto first = std::lower_bound(layout.sbs.begin(), layout.sbs.end(), ref.hunk,
                                [](const DiffLayout::SbsRow& r, std::uint32_t hunk) { return r.hunk < hunk; });
  for (auto it = first; it != layout.sbs.end() && it->hunk == ref.hunk; ++it) {
    if (it->kind == DiffLayout::SbsRow::Kind::Pair && (it->left == ref.line || it->right == ref.line))
      return static_cast<std::size_t>(it - layout.sbs.begin());
  }
  return std::nullopt;
}

namespace {

// The old side's line before a hunk's first line: where an added line at its very start sits.
std::uint32_t old_pos_before(const git::DiffHunk& h) {
  std::string_view s = h.header;
  std::uint32_t start = 0, count = 1;
  if (s.substr(0, 4) != "@@ -") return 0;
  s.remove_prefix(4);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), start);
  if (ec != std::errc()) return 0;
  s.remove_prefix(static_cast<std::size_t>(p - s.data()));
  // A missing or unparsable count leaves count at 1.
  if (!s.empty() && s.front() == ',') std::from_chars(s.data() + 1, s.data() + s.size(), count);
  return count == 0 ? start : (start == 0 ? 0 : start - 1);
}

// A line's mark as the walk sees it, its text borrowed.
struct MarkView {
  git::LineKind kind;
  std::uint32_t old_pos;
  std::uint32_t ordinal;
  std::string_view content;
  LineMark own() const { return LineMark{false, kind, old_pos, ordinal, std::string(content)}; }
  bool is(const LineMark& m) const {
    return kind == m.kind && old_pos == m.old_pos && ordinal == m.ordinal && content == m.content;
  }
};

// Calls `each(line index, mark)` for the lines of hunk `h` in order, until it returns true.
template <class Each>
void walk_marks(const git::DiffContent& diff, std::uint32_t h, Each each) {
  const git::DiffHunk& hunk = diff.hunks[h];
  std::uint32_t pos = old_pos_before(hunk);
  // Ordinals count equal texts within the current run of added lines. For example, +x, +y, +x get
  // ordinals 0, 0 and 1.
  std::unordered_map<std::string_view, std::uint32_t> run;  // the added lines since the last old line, by text
  for (std::uint32_t i = 0; i < hunk.lines.size(); ++i) {
    const git::DiffLine& l = hunk.lines[i];
    MarkView m{l.kind, pos, 0, l.content};
    if (l.kind == git::LineKind::Added) {
      m.ordinal = run[l.content]++;
    } else {
      run.clear();
      // A context or removed line takes its old number, or one past the previous position when it
      // has none. Added lines keep the position of the last old line seen.
      pos = l.old_lineno.value_or(pos + 1);
      m.old_pos = pos;
    }
    if (each(i, m)) return;
  }
}

std::optional<LineMark> mark_of_line(const git::DiffContent& diff, git::LineRef ref) {
  std::optional<LineMark> out;
  if (ref.hunk >= diff.hunks.size()) return out;
  walk_marks(diff, ref.hunk, [&](std::uint32_t i, const MarkView& m) {
    if (i != ref.line) return false;
    out = m.own();
    return true;
  });
  return out;
}

}  // namespace

std::optional<LineMark> mark_of_row(const DiffLayout& layout, const git::DiffContent& diff, bool sbs, std::size_t row) {
  auto h = hunk_of_row(layout, sbs, row);
  if (!h || *h >= diff.hunks.size()) return std::nullopt;
  // A row at or before the hunk's first row is its header, or the separator before it.
  if (row <= hunk_rows(layout, diff, sbs, *h).first) {
    // The header (or the separator before it): the hunk, known by its first line.
    auto m = mark_of_line(diff, git::LineRef{*h, 0});
    if (m) m->header = true;
    return m;
  }
  // For a side-by-side pair, the lines are sorted and only the first is marked.
  auto lines = lines_on_rows(layout, diff, sbs, row, row);
  if (lines.empty()) return std::nullopt;
  return mark_of_line(diff, lines.front());
}

std::vector<LineMark> marks_of_rows(const DiffLayout& layout, const git::DiffContent& diff, bool sbs, std::size_t first,
                                    std::size_t last) {
  std::vector<LineMark> out;
  const auto lines = lines_on_rows(layout, diff, sbs, first, last);
  if (lines.empty()) return out;
  out.reserve(lines.size());
  std::size_t next = 0;
  for (std::uint32_t h = lines.front().hunk; h <= lines.back().hunk && next < lines.size(); ++h) {
    walk_marks(diff, h, [&](std::uint32_t i, const MarkView& m) {
      if (next < lines.size() && lines[next] == git::LineRef{h, i}) {
        out.push_back(m.own());
        ++next;
      }
      // A hunk's walk ends once every wanted line is taken or the next one lies in a later hunk.
      return next == lines.size() || lines[next].hunk != h;
    });
  }
  return out;
}

std::optional<std::size_t> row_of_mark(const DiffLayout& layout, const git::DiffContent& diff, bool sbs,
                                       const LineMark& mark) {
  for (std::uint32_t h = 0; h < diff.hunks.size(); ++h) {
    std::optional<std::uint32_t> found;
    walk_marks(diff, h, [&](std::uint32_t i, const MarkView& m) {
      // A line matches only when its kind, old position, ordinal and text are all equal. A hunk's
      // walk stops at the first line past the mark's old position.
      if (m.old_pos > mark.old_pos) return true;
      if (m.is(mark)) found = i;
      return found.has_value();
    });
    if (!found) continue;
    if (mark.header) return hunk_rows(layout, diff, sbs, h).first;
    return row_of_line(layout, diff, sbs, git::LineRef{h, *found});
  }
  return std::nullopt;
}

std::size_t row_near_mark(const DiffLayout& layout, const git::DiffContent& diff, bool sbs, const LineMark& mark) {
  for (std::uint32_t h = 0; h < diff.hunks.size(); ++h) {
    std::optional<std::uint32_t> found;
    walk_marks(diff, h, [&](std::uint32_t i, const MarkView& m) {
      // The answer is the first line, in hunk order, at or after the mark's old position. A row
      // that cannot be found falls back to row 0.
      if (m.old_pos >= mark.old_pos) found = i;
      return found.has_value();
    });
    if (found) return row_of_line(layout, diff, sbs, git::LineRef{h, *found}).value_or(0);
  }
  const std::size_t rows = row_count(layout, sbs);
  // When no line lies at or after the mark, the result is the last row, or 0 for an empty layout.
  return rows == 0 ? 0 : rows - 1;
}

}  // namespace quor::diff_cursor
