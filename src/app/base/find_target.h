// What the in-view find sees of a view: its rows' texts, where it stands, how to show a row,
// and how to put it back. The feature that owns a view supplies its target; the find knows
// nothing else of the feature, and the feature nothing of the find.
//
//   find                         target (the Git tab's file list)
//   ---------------------------  ------------------------------------------------
//   for_each_row(emit)           emit(0, "src/a.cpp"), emit(1, "README")...
//   spot()                       {row: list scroll, state: selection, scrolls}
//   show_row(1)                  selects README (its diff is asked for)
//   restore(spot)                the selection and scrolls of the spot
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace quor {

// The views a find searches: each names the target of one panel.
enum class FindView : std::uint8_t {
  FileTree = 0,      // Files tab sidebar: each tree row's name
  GitList = 1,       // Git tab sidebar: staged paths, then unstaged paths
  CommitList = 2,    // Graph tab sidebar: each commit's summary
  Preview = 3,       // Files or Search tab main: the preview's lines
  Diff = 4,          // Git tab main: per hunk a blank row (not before the first), the header, the lines
  CommitDetail = 5,  // Graph tab main: the detail panel's rows as text
  None = 6,
};
inline constexpr std::size_t kFindViews = static_cast<std::size_t>(FindView::None);

// Receives the row texts of a view in order; returns false to stop early.
using RowEmit = std::function<bool(std::size_t row, std::string_view text)>;

// Where a view stood, for putting it back: `row` is where a search starts from (the selected
// row of a list, the first row shown of a text), `state` is the target's own record.
struct FindSpot {
  std::size_t row = 0;
  std::any state;
};

class FindTarget {
 public:
  virtual ~FindTarget() = default;
  // Every row's text, in row order (nothing when the view has no rows).
  virtual void for_each_row(const RowEmit& emit) const = 0;
  // Where the view stands now.
  virtual FindSpot spot() const = 0;
  // Moves the view to row `row`: a list selects it, a text centres it in its height. A row past
  // the view's end (its content changed since the search) does nothing.
  virtual void show_row(std::size_t row) = 0;
  // Puts back a spot this target gave. A selection put back is reloaded only when it changed.
  virtual void restore(const FindSpot& spot) = 0;
};

// The first row of a view `height` rows high that puts `row` in its middle.
inline std::size_t centred_first_row(std::size_t row, std::uint16_t height) {
  if (height < 2) return row;
  const std::size_t half = height / 2u;
  return row > half ? row - half : 0;
}

}  // namespace quor
