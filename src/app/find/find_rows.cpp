// The matching itself and the per-row lookup the panels draw with.
#include <algorithm>

#include <utf8proc.h>

#include "app/find/find_state.h"
#include "core/utf8.h"

namespace quor {

namespace {

// Folding only ASCII keeps every byte where it was, so offsets found in the folded copy are
// offsets in the row text.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The caller's scratch buffer is reused for every row; resize() makes it the row's length before
// the transform overwrites it.
void lower_into(std::string_view text, std::string& out) {
  out.resize(text.size());
  std::transform(text.begin(), text.end(), out.begin(), ascii_lower);
}

}  // namespace

void SearchState::clear() { *this = SearchState{}; }

RowMatches SearchState::ranges_on_row(FindView v, std::size_t row) const {
  RowMatches out;
  if (v != view || v == FindView::None || matches.empty()) return out;
  auto by_row = [](const FindMatch& m, std::size_t r) { return m.row < r; };
  // Because matches are sorted by row, lower_bound finds the row's first match, and the loop stops
  // at the first match on a later row.
  auto first = std::lower_bound(matches.begin(), matches.end(), row, by_row);
  for (auto it = first; it != matches.end() && it->row == row; ++it) out.ranges.emplace_back(it->start, it->end);
  if (current && *current < matches.size() && matches[*current].row == row)
    out.current = tui::ByteRange{matches[*current].start, matches[*current].end};
  return out;
}

bool query_is_cased(std::string_view query) {
  bool cased = false;
  utf8::for_each(query, [&](char32_t cp, std::size_t, std::size_t) {
    // utf8proc classifies the code points, so an uppercase letter in any script makes the query
    // case-sensitive.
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
  // Each search resumes after the previous match's end, so matches never overlap. For example,
  // "aa" in "aaaa" gives [0,2) and [2,4).
  for (std::size_t at = hay.find(query); at != std::string_view::npos && out.size() < cap;
       at = hay.find(query, at + query.size()))
    out.push_back(FindMatch{at, at + query.size(), row});
}

}  // namespace quor
