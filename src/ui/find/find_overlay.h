// The in-view find's marks on drawn rows, shared by the six panels that take part.
//
// A panel asks for the matches of each row it draws and gets them fitted to the text it
// actually draws. That text is not always the text searched:
//   - a summary or name cut to its column budget ends in "…" (the matches past the cut, and
//     the part of a match that would fall on the "…", are dropped);
//   - a Git path is drawn as its last component (tree view) or its shortened tail
//     ("...tail", list view), so ranges found on the full path are shifted onto the tail;
//   - while stepping, the panel may have reloaded under matches found earlier.
// So every range is clamped to the drawn text and rounded out to character boundaries
// before anything is marked; a range that ends up empty is dropped.
//
//   searched "src/ui/find.cpp"  match (7,11) "find"
//   drawn    "...find.cpp"      ->  (3,7)
//
// Panels that draw a row's text through the text view (preview, diffs, commit detail) hand it
// the fitted overlay; lists that draw a row with plain cells (tree, Git list, commit list)
// restyle the cells of the marked characters after drawing (`text_view::paint`). Both mark a
// character by its first byte, a match on the theme's `match_bg` and the current one on
// `current_match_bg`; a match other than the current one is drawn in reverse video where the
// text already has a background of its own (a selected row, an added or removed diff line),
// the current one keeps its colour there too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/base/theme.h"
#include "app/find/find_state.h"
#include "tui/buffer.h"
#include "ui/widgets/diff_view.h"
#include "ui/widgets/text_view.h"

namespace quor::ui::find_overlay {

// What a panel needs to mark the find's matches on its rows: the find and the colours.
struct Marks {
  const SearchState& find;
  const Theme& theme;
};

// The overlay for a row whose drawn text is `text` (ranges clamped to `limit` bytes of it:
// the part it shares with the text searched). Absent when nothing is to be marked.
std::optional<text_view::FindOverlay> fit(const RowMatches& m, const Theme& theme, std::string_view text,
                                          std::size_t limit = static_cast<std::size_t>(-1));

// A preview line's marks: the find's matches on line `index` (when `find` searches the
// preview) and a global-search hit's range, which is the current match when the find has none
// on this line.
std::optional<text_view::FindOverlay> preview_line(const SearchState* find, const Theme& theme, std::string_view text,
                                                   std::size_t index, const tui::ByteRange* hit);

// Matches found on `full` moved onto `drawn`, which shows a tail of `full` (possibly after a
// marker such as "..."): the ranges before that tail are dropped, those reaching into it cut.
RowMatches onto_tail(const RowMatches& m, std::string_view full, std::string_view drawn);
// Bytes `drawn` shares with the start of `full` (a text cut and ended with "…" shares the part
// before the cut).
std::size_t common_prefix(std::string_view full, std::string_view drawn);

// The find's marks on a diff, by unified row (the diff view asks for each line it draws).
class DiffMarks final : public diff_view::RowMarks {
 public:
  DiffMarks(const SearchState* find, const Theme& theme) : find_(find), theme_(theme) {}
  std::optional<text_view::FindOverlay> on(std::size_t unified_row, std::string_view text) const override;

 private:
  const SearchState* find_;
  const Theme& theme_;
};

// How the drawn text of a list row relates to the text searched.
enum class Drawn : std::uint8_t {
  Head,  // its start, cut and ended with "…" when long (names, summaries)
  Tail,  // its end, after "..." when cut (Git paths)
};
// Marks the matches of `row` of `view` on span `k` of a list row drawn with `spans` from the
// left edge of `line`; `searched` is the row's text as the find searched it.
void paint_list_row(tui::Buffer& buf, const Marks& marks, FindView view, std::size_t row, tui::Rect line,
                    std::span<const tui::SpanRef> spans, std::size_t k, std::string_view searched, Drawn drawn);

// Whether the find has matches in `view` (a panel skips all find work otherwise).
bool active(const Marks& marks, FindView view);
// The marks of a row drawn as `drawn` whose text the find searched as `searched` (the same
// row planned without a width limit): ranges past what the two share are dropped.
std::optional<text_view::FindOverlay> for_row_head(const Marks& marks, FindView view, std::size_t row,
                                                   std::string_view drawn, std::string_view searched);

}  // namespace quor::ui::find_overlay
