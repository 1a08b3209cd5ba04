// Where each line of a diff goes on screen, worked out once per diff (on the worker) instead
// of once per frame: the first display row of every hunk in the unified layout, and the rows
// of the side-by-side layout with the line shown on each side.
//
//   unified:  [⋯] @@ hunk header @@, its lines, for every hunk (no ⋯ before the first)
//   side by side: a run of k deletions followed by m additions pairs in order into max(k, m)
//   rows; a deletion never moves below the context line after it.
//
// A frame then builds only the rows it shows, so a 20,000-line whole-file diff costs the
// drawing of one screen, not a walk of every line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "git/diff.h"

namespace quor {

struct DiffLayout {
  static constexpr std::uint32_t kNoLine = UINT32_MAX;

  // First unified display row of each hunk (its separator, or its header for the first).
  std::vector<std::size_t> unified_starts;
  std::size_t unified_rows = 0;

  struct SbsRow {
    enum class Kind : std::uint8_t { Separator, Header, Pair };
    Kind kind = Kind::Pair;
    std::uint32_t hunk = 0;
    std::uint32_t left = kNoLine;   // line index in the hunk shown on the left (old side)
    std::uint32_t right = kNoLine;  // ... on the right (new side)
  };
  std::vector<SbsRow> sbs;
};

DiffLayout layout_diff(const git::DiffContent& diff);

// The row of the side-by-side layout that shows unified row `row` of a diff laid out as
// `layout` (the row itself when nothing maps).
std::size_t sbs_row_of_unified(const DiffLayout& layout, std::size_t row);

}  // namespace quor
