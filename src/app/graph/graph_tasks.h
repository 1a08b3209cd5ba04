// The graph worker's computations: one `run` per task, callable without threads.
#pragma once

#include "app/tasks.h"

namespace quor::tasks {

WorkerResult run(const task::LoadGraph& t);
WorkerResult run(const task::LoadCommitDetail& t);
WorkerResult run(const task::LoadCommitFileDiff& t);
WorkerResult run(const task::LoadRangeFiles& t);
WorkerResult run(const task::LoadRangeFileDiff& t);

}  // namespace quor::tasks
