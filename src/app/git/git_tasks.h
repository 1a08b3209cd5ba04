// The git worker's computations: one `run` per task, callable without threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/base/highlighted_diff.h"
#include "app/git/git_protocol.h"
#include "git/diff.h"

namespace quor::task {
// A refused index change still says what it was, for the toast.
void describe_failure(const ChangeIndex& t, result::IndexChanged& r);
}  // namespace quor::task

namespace quor::tasks {

result::StatusLoaded run(const task::LoadStatus& t);
result::DiffLoaded run(const task::LoadDiff& t);
result::IndexChanged run(const task::ChangeIndex& t);

// A diff made ready for the screen: lines cleaned (tabs expanded, controls made visible),
// coloured, measured and laid out.
HighlightedDiff prepare_diff(git::DiffContent diff, bool dark);

// Colours the lines of a diff as one text, in hunk order, and splits the token lists back per
// hunk. Nothing when the file type is not coloured or the lines do not all get a list.
std::optional<DiffHighlights> highlight_diff(std::string_view path, const std::vector<git::DiffHunk>& hunks,
                                             bool dark);
// The display width of every line, per hunk (saturating at the largest 32-bit value).
std::vector<std::vector<std::uint32_t>> measure_diff_lines(const std::vector<git::DiffHunk>& hunks);

}  // namespace quor::tasks
