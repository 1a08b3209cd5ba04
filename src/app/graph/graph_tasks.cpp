#include "app/graph/graph_tasks.h"

namespace quor::tasks {

WorkerResult run(const task::LoadGraph& t) { return failure_for(t, "not available"); }
WorkerResult run(const task::LoadCommitDetail& t) { return failure_for(t, "not available"); }
WorkerResult run(const task::LoadCommitFileDiff& t) { return failure_for(t, "not available"); }
WorkerResult run(const task::LoadRangeFiles& t) { return failure_for(t, "not available"); }
WorkerResult run(const task::LoadRangeFileDiff& t) { return failure_for(t, "not available"); }

}  // namespace quor::tasks
