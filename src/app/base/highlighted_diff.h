// A diff made ready for the screen, as the Git tab's diff and the commit detail's file diffs
// show it: the diff model with its lines cleaned, their syntax colours, their widths and the
// display layout, all computed once on a worker.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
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

}  // namespace quor
