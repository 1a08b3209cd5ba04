// In-view find: "/" or "?" searches the rows of the focused panel, in the manner of a pager.
//
// The find is fixed to one view when it begins (FindView) and saves where every view stood
// (FindSnapshot). It sees a view only through the view's FindTarget (app/base/find_target.h):
// its rows' texts, where it stands, how to show a row and how to put it back. Every edit of the query searches all rows
// of that view again, from the saved position rather than from the previous match, so typing and erasing a letter lands
// where it started. Enter keeps the matches for n / N; Esc puts the snapshot back.
//
//   rows        "abc", "xabx", "b"       query "b"
//   matches     {1,2,row 0} {2,3,row 1} {0,1,row 2}     (row order, then left to right)
//   ranges_on_row(view, 1) -> [(2,3)]   binary search: drawing a row costs log(matches)
//
// Matches are kept sorted by row, so a panel asks for the ranges of each row it draws with
// two binary searches whatever the number of matches. Their number is capped (kMaxMatches):
// a query of one space over a 20,000-line diff stops collecting there instead of building a
// list of every blank. The drawing side clamps every range to the text it draws, because
// while stepping the panel's content may change under matches found earlier.
//
// Smart case: a query with an uppercase letter (any script) matches case-sensitively; any
// other matches with the ASCII letters folded, so byte offsets stay those of the row text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/base/context.h"
#include "app/base/find_target.h"
#include "core/i18n.h"
#include "tui/spans.h"

namespace quor {

struct FindMatch {
  std::size_t start = 0;  // byte range in the row's text
  std::size_t end = 0;
  std::size_t row = 0;
  friend bool operator==(const FindMatch&, const FindMatch&) = default;
};

// Where every view stood when the find began (by FindView): what Esc, or erasing the query,
// puts back. Empty for a view that had no target.
using FindSnapshot = std::array<std::optional<FindSpot>, kFindViews>;

// The matches of one drawn row.
struct RowMatches {
  std::vector<tui::ByteRange> ranges;
  std::optional<tui::ByteRange> current;
  bool empty() const { return ranges.empty(); }
};

struct SearchState {
  static constexpr std::size_t kMaxMatches = 100'000;

  std::optional<std::size_t> current;  // index into `matches`
  std::string query;
  std::vector<FindMatch> matches;  // by row, then left to right
  std::optional<FindSnapshot> snapshot;
  std::size_t cursor = 0;  // byte offset in `query`
  bool taking_input = false;
  bool backward = false;  // opened with "?"
  i18n::Wrap wrap = i18n::Wrap::None;
  FindView view = FindView::None;

  // Inactive again, nothing restored.
  void clear();
  // The ranges of the matches on `row` of view `v` (none unless `v` is the target), and the
  // current match when it is on this row.
  RowMatches ranges_on_row(FindView v, std::size_t row) const;
  // Matches kept for n / N after Enter.
  bool stepping() const { return !taking_input && view != FindView::None && !matches.empty(); }
};

// Smart-case matching of `query` in `text`: non-overlapping, left to right, appended to `out`
// as matches of `row` until `out` holds `cap` matches. `case_sensitive` as query_is_cased says.
void find_in_row(std::string_view text, std::string_view query, bool case_sensitive, std::size_t row,
                 std::vector<FindMatch>& out, std::size_t cap, std::string& scratch);
// Whether the query holds an uppercase letter (Unicode): then matching is case-sensitive.
bool query_is_cased(std::string_view query);

// The in-view find as a feature: the search state above and its operations. It reaches the
// views only through their FindTarget, which App hands it (Host::find_target) by the view
// fixed when the find began, afresh for each operation: no state points into a feature.
class InViewFind : public SearchState {
 public:
  explicit InViewFind(Context& ctx) : ctx_(&ctx) {}

  // Starts a find on the focused panel (nothing where the focused panel has no target).
  void begin(bool back);
  // The query was edited: the wrap note goes and the find searches again.
  void edited();
  // Enter: the prompt closes; the matches stay for n / N, or the find ends when there are none.
  void submit();
  // Pasted text into the query (line breaks dropped); searches again when anything went in.
  void paste(std::string_view text);
  // Matches for the query, and the current one chosen from the snapshot's position.
  void recompute_and_jump();
  // n (reverse false) and N (reverse true).
  void step(bool reverse);
  // Moves the target view to the current match.
  void jump_to_current();
  // Puts every view back where the snapshot says.
  void restore_snapshot(const FindSnapshot& snapshot);
  // Restores the snapshot and ends the find.
  void exit_cancel();

 private:
  Context* ctx_;
};

}  // namespace quor
