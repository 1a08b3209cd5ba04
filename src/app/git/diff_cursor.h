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
#include <string>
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
// The row that shows line `ref`; absent past the end.
std::optional<std::size_t> row_of_line(const DiffLayout& layout, const git::DiffContent& diff, bool sbs,
                                       git::LineRef ref);

// What a row shows, in terms that outlast a reload of the diff. A working-tree edit in another
// terminal renumbers the new side, never the old one (the index, or HEAD for the staged
// diff), so a line is known by its place on the old side and its text: a context or removed
// line by its old number, an added line by the old lines before it and its rank among the
// added lines of equal text at that place. A hunk header (or the separator before it) stands
// for its hunk's first line.
//
//   old 7 l7          context  old_pos 7
//   old 8 -l8         removed  old_pos 8
//         +new        added    old_pos 8 (after old line 8), ordinal 0
struct LineMark {
  bool header = false;
  git::LineKind kind = git::LineKind::Context;
  std::uint32_t old_pos = 0;
  std::uint32_t ordinal = 0;
  std::string content;
  friend bool operator==(const LineMark&, const LineMark&) = default;
};
std::optional<LineMark> mark_of_row(const DiffLayout& layout, const git::DiffContent& diff, bool sbs, std::size_t row);
// The marks of the lines on rows [first, last] (in either order), in row order.
std::vector<LineMark> marks_of_rows(const DiffLayout& layout, const git::DiffContent& diff, bool sbs, std::size_t first,
                                    std::size_t last);
// The row that shows the line `mark` stands for (its hunk's header for a header mark); absent
// when no line of the diff is it.
std::optional<std::size_t> row_of_mark(const DiffLayout& layout, const git::DiffContent& diff, bool sbs,
                                       const LineMark& mark);
// Where the line was: the first row whose line lies at or after the mark's old place (the
// last row when none does). For a cursor whose line is gone.
std::size_t row_near_mark(const DiffLayout& layout, const git::DiffContent& diff, bool sbs, const LineMark& mark);

}  // namespace quor::diff_cursor
