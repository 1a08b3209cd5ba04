// The rows each view searches, the matching itself and the per-row lookup the panels draw with.
#include <algorithm>

#include <utf8proc.h>

#include "app/app.h"
#include "app/find/find_state.h"
#include "app/graph/commit_detail_rows.h"
#include "core/utf8.h"

namespace quor {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void lower_into(std::string_view text, std::string& out) {
  out.resize(text.size());
  std::transform(text.begin(), text.end(), out.begin(), ascii_lower);
}

void diff_rows(const git::DiffContent& diff, const RowEmit& emit) {
  std::size_t row = 0;
  for (std::size_t h = 0; h < diff.hunks.size(); ++h) {
    if (h > 0 && !emit(row++, {})) return;
    if (!emit(row++, diff.hunks[h].header)) return;
    for (const git::DiffLine& l : diff.hunks[h].lines)
      if (!emit(row++, l.content)) return;
  }
}

}  // namespace

void SearchState::clear() { *this = SearchState{}; }

RowMatches SearchState::ranges_on_row(FindView v, std::size_t row) const {
  RowMatches out;
  if (v != view || v == FindView::None || matches.empty()) return out;
  auto by_row = [](const FindMatch& m, std::size_t r) { return m.row < r; };
  auto first = std::lower_bound(matches.begin(), matches.end(), row, by_row);
  for (auto it = first; it != matches.end() && it->row == row; ++it) out.ranges.emplace_back(it->start, it->end);
  if (current && *current < matches.size() && matches[*current].row == row)
    out.current = tui::ByteRange{matches[*current].start, matches[*current].end};
  return out;
}

bool query_is_cased(std::string_view query) {
  bool cased = false;
  utf8::for_each(query, [&](char32_t cp, std::size_t, std::size_t) {
    if (!cased && utf8proc_isupper(static_cast<utf8proc_int32_t>(cp))) cased = true;
  });
  return cased;
}

void find_in_row(std::string_view text, std::string_view query, bool case_sensitive, std::size_t row,
                 std::vector<FindMatch>& out, std::size_t cap, std::string& scratch) {
  if (query.empty() || text.size() < query.size()) return;
  std::string_view hay = text;
  if (!case_sensitive) {
    lower_into(text, scratch);
    hay = scratch;
  }
  for (std::size_t at = hay.find(query); at != std::string_view::npos && out.size() < cap;
       at = hay.find(query, at + query.size()))
    out.push_back(FindMatch{at, at + query.size(), row});
}

void for_each_find_row(const App& app, FindView view, const RowEmit& emit) {
  switch (view) {
    case FindView::FileTree: {
      const auto& rows = app.files.tree.entries();
      for (std::size_t i = 0; i < rows.size(); ++i)
        if (!emit(i, rows[i].name)) return;
      return;
    }
    case FindView::GitList: {
      std::size_t i = 0;
      for (const auto* list : {&app.git.staged_files, &app.git.unstaged_files})
        for (const git::FileEntry& e : *list)
          if (!emit(i++, e.path)) return;
      return;
    }
    case FindView::CommitList: {
      const auto& rows = app.graph.git_graph.rows;
      for (std::size_t i = 0; i < rows.size(); ++i)
        if (!emit(i, rows[i].commit.summary)) return;
      return;
    }
    case FindView::Preview: {
      const auto& c = app.files.preview.content;
      if (!c || c->is_binary) return;
      for (std::size_t i = 0; i < c->lines.size(); ++i)
        if (!emit(i, c->lines[i])) return;
      return;
    }
    case FindView::Diff:
      if (app.git.highlighted_diff) diff_rows(app.git.highlighted_diff->diff, emit);
      return;
    case FindView::CommitDetail:
      commit_detail::for_each_row(app.graph, commit_detail::kUnlimited, emit);
      return;
    case FindView::None:
      return;
  }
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
    if (kind != DiffLayout::SbsRow::Kind::Pair || it->left == line || it->right == line)
      return static_cast<std::size_t>(it - layout.sbs.begin());
  }
  return std::min(row, layout.sbs.empty() ? 0 : layout.sbs.size() - 1);
}

}  // namespace quor
