// In-view find: "/" or "?" searches the rows of the focused panel, in the manner of a pager.
//
// The find is fixed to one view when it begins (FindView) and saves where the six panels
// stood (FindSnapshot). Every edit of the query searches all rows of that view again, from
// the saved position rather than from the previous match, so typing and erasing a letter
// lands where it started. Enter keeps the matches for n / N; Esc puts the snapshot back.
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

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/base/diff_layout.h"
#include "core/i18n.h"
#include "tui/spans.h"

namespace quor {

class App;

// The view a find searches, fixed when it begins.
enum class FindView : std::uint8_t {
  FileTree = 0,      // Files tab sidebar: each tree row's name
  GitList = 1,       // Git tab sidebar: staged paths, then unstaged paths
  CommitList = 2,    // Graph tab sidebar: each commit's summary
  Preview = 3,       // Files or Search tab main: the preview's lines
  Diff = 4,          // Git tab main: per hunk a blank row (not before the first), the header, the lines
  CommitDetail = 5,  // Graph tab main: the detail panel's rows as text
  None = 6,
};

struct FindMatch {
  std::size_t start = 0;  // byte range in the row's text
  std::size_t end = 0;
  std::size_t row = 0;
  friend bool operator==(const FindMatch&, const FindMatch&) = default;
};

// Where the panels stood when the find began: what Esc (or erasing the query) puts back.
struct FindSnapshot {
  std::optional<std::pair<std::string, bool>> git_selection;  // path, staged
  std::size_t preview_scroll = 0, preview_hscroll = 0;
  std::filesystem::path preview_path;  // the file the preview showed
  std::size_t diff_scroll = 0, diff_hscroll = 0;
  std::size_t detail_scroll = 0;
  std::size_t tree_selected = 0, tree_scroll = 0;
  std::size_t git_list_scroll = 0;
  std::size_t graph_selected = 0, graph_scroll = 0;
  // The graph reloads every few seconds and may put other commits at these rows: the
  // selection is put back by commit id.
  std::optional<std::string> graph_selected_oid;
};

// The matches of one drawn row.
struct RowMatches {
  std::vector<tui::ByteRange> ranges;
  std::optional<tui::ByteRange> current;
  bool empty() const { return ranges.empty(); }
};

// Receives the row texts of a view in order; returns false to stop early.
using RowEmit = std::function<bool(std::size_t row, std::string_view text)>;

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

// Every row text of a view, in row order (nothing for FindView::None or a view with no rows).
void for_each_find_row(const App& app, FindView view, const RowEmit& emit);

// The row of the side-by-side layout that shows unified row `row` of a diff laid out as
// `layout` (the row itself when nothing maps).
std::size_t sbs_row_of_unified(const DiffLayout& layout, std::size_t row);

namespace find {

// Starts a find on the focused panel (nothing on the Search tab's sidebar).
void begin(App& app, bool backward);
// The query was edited: the wrap note goes and the find searches again.
void edited(App& app);
// Enter: the prompt closes; the matches stay for n / N, or the find ends when there are none.
void submit(App& app);
// Pasted text into the query (line breaks dropped); searches again when anything went in.
void paste(App& app, std::string_view text);
// Matches for the query, and the current one chosen from the snapshot's position.
void recompute_and_jump(App& app);
// n (reverse false) and N (reverse true).
void step(App& app, bool reverse);
// Moves the target panel to the current match.
void jump_to_current(App& app);
void restore_snapshot(App& app, const FindSnapshot& snapshot);
// Restores the snapshot and ends the find.
void exit_cancel(App& app);

}  // namespace find

}  // namespace quor
