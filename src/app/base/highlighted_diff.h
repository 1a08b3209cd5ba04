// A diff made ready for the screen, as the Git tab's diff and the commit detail's file diffs
// show it: the diff model with its lines cleaned, their syntax colours, their widths and the
// display layout, all computed once on a worker. Both features' workers prepare their diffs
// here, so the two views show the same lines the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/base/diff_layout.h"
#include "git/diff.h"
#include "highlight/highlight.h"

namespace quor {

// Per hunk, per line: the shared token list of that line (null when a line has none).
using SharedTokens = std::shared_ptr<const highlight::TokenLine>;
using DiffHighlights = std::vector<std::vector<SharedTokens>>;

// A diff with syntax colours shared by the display lines that show it.
struct HighlightedDiff {
  git::DiffContent diff;
  std::optional<DiffHighlights> highlights;
  // Display width of every line's content, per hunk, measured once on the worker so that a
  // frame never walks a long line just to clamp the sideways scroll. Empty when not measured.
  std::vector<std::vector<std::uint32_t>> widths;
  // Where each line goes on screen, worked out once on the worker; absent: the panel lays it
  // out itself (a diff made by hand, as in tests).
  std::optional<DiffLayout> layout;
};

// A diff made ready for the screen: lines cleaned (tabs expanded, controls made visible),
// coloured, measured and laid out. Runs on a worker. Lines of more than `max_coloured_bytes`
// in all are left in their kinds' colours: the token lists of a huge diff would cost seconds
// and many times its size.
HighlightedDiff prepare_diff(git::DiffContent diff, bool dark, std::size_t max_coloured_bytes = SIZE_MAX);

// Colours the lines of a diff as one text, in hunk order, and splits the token lists back per
// hunk. Nothing when the file type is not coloured or the lines do not all get a list.
std::optional<DiffHighlights> highlight_diff(std::string_view path, const std::vector<git::DiffHunk>& hunks, bool dark);
// The display width of every line, per hunk (saturating at the largest 32-bit value).
std::vector<std::vector<std::uint32_t>> measure_diff_lines(const std::vector<git::DiffHunk>& hunks);

}  // namespace quor
