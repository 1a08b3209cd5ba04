// The graph worker's computations: one `run` per task, callable without threads.
#pragma once

#include "app/graph/graph_protocol.h"

namespace quor::tasks {

result::GraphLoaded run(const task::LoadGraph& t);
result::CommitDetailLoaded run(const task::LoadCommitDetail& t);
result::CommitFileDiffLoaded run(const task::LoadCommitFileDiff& t);
result::RangeFilesLoaded run(const task::LoadRangeFiles& t);
result::RangeFileDiffLoaded run(const task::LoadRangeFileDiff& t);

}  // namespace quor::tasks
