#include "app/search/search_tasks.h"

namespace quor::tasks {

bool run_global_search(const GlobalSearchTask&, const Sender<WorkerResult>&) { return false; }

}  // namespace quor::tasks
