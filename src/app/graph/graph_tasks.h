// The graph worker's computations: one `run` per task, callable without threads.
#pragma once

#include <functional>
#include <vector>

#include "app/graph/graph_protocol.h"

namespace quor::tasks {

result::GraphLoaded run(const task::LoadGraph& t);
result::GraphPageLoaded run(const task::LoadGraphPage& t);
// Hands each batch of hits to `send` as the search finds them; returns the search's end.
result::HistorySearchDone run(const task::SearchHistory& t, const std::function<void(result::HistoryHits&&)>& send);
result::CommitDetailLoaded run(const task::LoadCommitDetail& t);
result::CommitFileDiffLoaded run(const task::LoadCommitFileDiff& t);
result::RangeFilesLoaded run(const task::LoadRangeFiles& t);
result::RangeFileDiffLoaded run(const task::LoadRangeFileDiff& t);

namespace testing {
// Makes graph loads behave as on a history whose exact order is slow: a first load answers
// with `quick` applied to the exact first page (a test reorders it as a quick walk by date
// would on a skewed history). Empty: the repository decides, as in the program.
void set_quick_first(std::function<std::vector<CommitInfo>(std::vector<CommitInfo> exact)> quick);
}  // namespace testing

}  // namespace quor::tasks
