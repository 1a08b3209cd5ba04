// A diff's display lines: what each row of the unified or side-by-side layout shows, built
// for a window of rows from the layout the worker computed once (app/base/diff_layout.h). The Git
// tab's diff view and the commit detail both draw them, and the commit detail's rows (which
// the in-view find searches) are made of them, so what is searched is what is drawn.
//
// Display lines borrow from the HighlightedDiff (texts as string_view, token lists as raw
// pointers) because they live for one frame only: nothing is copied per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "app/base/diff_layout.h"
#include "app/base/highlighted_diff.h"
#include "git/diff.h"
#include "highlight/highlight.h"

namespace quor::diff_lines {

// A display line whose width was not measured on the worker is measured when needed.
inline constexpr std::size_t kUnmeasured = static_cast<std::size_t>(-1);

// Display lines borrow from the HighlightedDiff they were built from.
struct Separator {
  friend bool operator==(const Separator&, const Separator&) = default;
};
struct HunkHeader {
  std::string_view text;
  friend bool operator==(const HunkHeader&, const HunkHeader&) = default;
};
struct Line {
  std::string_view content;
  std::optional<std::uint32_t> old_lineno;
  std::optional<std::uint32_t> new_lineno;
  git::LineKind kind = git::LineKind::Context;
  const highlight::TokenLine* tokens = nullptr;  // none: drawn in the kind colour
  std::size_t width = kUnmeasured;               // display width of `content`, when known
  bool no_newline = false;                       // the file ends here without a newline
  friend bool operator==(const Line&, const Line&) = default;
};
using UnifiedLine = std::variant<Separator, HunkHeader, Line>;

// One side of a side-by-side row. An empty cell: no text, no number, no tokens, Context.
struct SbsCell {
  std::string_view text;
  std::optional<std::uint32_t> lineno;
  const highlight::TokenLine* tokens = nullptr;
  git::LineKind kind = git::LineKind::Context;
  std::size_t width = kUnmeasured;  // display width of `text`, when known
  bool no_newline = false;          // the file ends here without a newline
  friend bool operator==(const SbsCell&, const SbsCell&) = default;
};
struct Pair {
  SbsCell left;
  SbsCell right;
  friend bool operator==(const Pair&, const Pair&) = default;
};
using SbsDisplayLine = std::variant<Separator, HunkHeader, Pair>;

// The display lines of rows [first, first + count) of the diff's layout (app/base/diff_layout.h):
// per hunk a Separator (except before the first), the HunkHeader, then its lines; side by
// side, the lines paired as the layout says. What a frame builds: the rows it shows.
std::vector<UnifiedLine> unified_window(const HighlightedDiff& diff, const DiffLayout& layout, std::size_t first,
                                        std::size_t count);
std::vector<SbsDisplayLine> sbs_window(const HighlightedDiff& diff, const DiffLayout& layout, std::size_t first,
                                       std::size_t count);
// Every display line (tests, measuring).
std::vector<UnifiedLine> build_unified_lines(const HighlightedDiff& diff);
std::vector<SbsDisplayLine> build_sbs_lines(const HighlightedDiff& diff);

// `width` when it was measured, else the display width of `text`.
std::size_t measured(std::string_view text, std::size_t width);

}  // namespace quor::diff_lines
