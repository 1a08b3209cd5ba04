// The global-search worker's computation.
#pragma once

#include "app/tasks.h"
#include "core/channel.h"

namespace quor::tasks {

// Streams SearchChunk results to `out` and returns whether the search ran to the end.
bool run_global_search(const GlobalSearchTask& task, const Sender<WorkerResult>& out);

}  // namespace quor::tasks
