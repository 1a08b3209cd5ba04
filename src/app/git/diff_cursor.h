// The line cursor of the Git tab's diff, in display rows of the layout shown (unified or side
// by side), and what its rows stand for: a hunk, or the changed lines a row shows.
//
// Rows are the layout's own (app/base/diff_layout.h), so the cursor and the drawing never
// disagree about where a line is. A side-by-side row shows up to two lines, the old and the
// new side of one change; both belong to whatever the row is picked for.
//
//   row  unified                     side by side
//   0    @@ -3,4 +3,4 @@   hunk 0    @@ -3,4 +3,4 @@        hunk 0
//   1      a                         a        │ a
//   2    - b                         b        │ B         lines 1 and 2 of hunk 0
//   3    + B
//   4    ⋯                 hunk 1    ⋯                      (a separator belongs to the hunk after it)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app/base/diff_layout.h"
#include "git/diff.h"
#include "git/partial_stage.h"

namespace quor::diff_cursor {

std::size_t row_count(const DiffLayout& layout, bool sbs);
// The hunk a row belongs to; absent past the end.
std::optional<std::uint32_t> hunk_of_row(const DiffLayout& layout, bool sbs, std::size_t row);
// The rows of hunk `h` from its header to its last line (inclusive).
std::pair<std::size_t, std::size_t> hunk_rows(const DiffLayout& layout, const git::DiffContent& diff, bool sbs,
                                              std::uint32_t h);
// The lines shown on rows [first, last] (in either order), by hunk and line index.
std::vector<git::LineRef> lines_on_rows(const DiffLayout& layout, const git::DiffContent& diff, bool sbs,
                                        std::size_t first, std::size_t last);
// The header row of the next (step > 0) or previous hunk from `row`; `row` when there is none.
// Backwards from inside a hunk goes to that hunk's own header first.
std::size_t hunk_step(const DiffLayout& layout, const git::DiffContent& diff, bool sbs, std::size_t row, int step);

}  // namespace quor::diff_cursor
