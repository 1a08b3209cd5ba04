// The git worker's computations: one `run` per task, callable without threads.
#pragma once

#include <cstddef>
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
void describe_failure(const ChangeLines& t, result::LinesChanged& r);
}  // namespace quor::task

namespace quor::tasks {

// The lines of a working-tree diff kept for drawing: a longer one (a whole-file view of a file
// of hundreds of thousands of lines) shows its first lines and says how many more there are,
// so what the Git tab holds stays bounded. Hunk actions still reach every line of its hunks.
inline constexpr std::size_t kMaxShownDiffLines = 200'000;
// The text of a working-tree diff coloured by syntax: the size of the largest file whose diff
// was shown at all before diffs of larger ones were (the line counts' limit). Beyond it the
// lines keep their kinds' colours.
inline constexpr std::size_t kMaxColouredDiffBytes = std::size_t{4} << 20;

result::StatusLoaded run(const task::LoadStatus& t);
// How many periodic full statuses found the kept state different (debug builds compare them;
// others count nothing).
std::size_t status_check_differences();
result::DiffLoaded run(const task::LoadDiff& t);
result::IndexChanged run(const task::ChangeIndex& t);
result::PathStatesRead run(const task::ReadPathStates& t);
result::LinesChanged run(const task::ChangeLines& t);

}  // namespace quor::tasks
