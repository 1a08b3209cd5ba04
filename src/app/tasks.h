// The task protocol between the UI thread and the five workers.
//
//   UI thread --GitTask----------> git worker ----+
//             --GraphTask--------> graph worker --+
//             --FilesTask--------> files worker --+--WorkerResult--> UI thread (polls only)
//             --SearchTask-------> search worker -+
//             --CopyTask---------> copy worker ---+
//
// Every task carries the generation its request slot issued; every result carries it back,
// and the UI thread installs a result only when that generation is still the slot's.
//
// Each area declares its tasks and results in its own protocol header (app/git/git_protocol.h,
// app/graph/graph_protocol.h, app/files/files_protocol.h, app/search/search_protocol.h), with
// the list of its results; this header joins the lists into the one variant the workers
// answer with (the task variants are the areas' own). Each task names its reply type
// (`Reply`). The worker side runs one `run(const Task&)` per task (declared in the area's
// tasks header); the failure answer of any task is derived from its reply type
// (`failure_for`). On the UI side the feature that asked has one `apply(Result&&)` per
// result, and the drain (App::drain_task_results) is a single visit over `WorkerResult`
// handing each to that feature (app/base/features.h): a result without an `apply` does not
// compile.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "app/base/task_base.h"
#include "app/files/files_protocol.h"
#include "app/git/git_protocol.h"
#include "app/graph/graph_protocol.h"
#include "app/search/search_protocol.h"

namespace quor {

using WorkerResult = ResultsVariant<FilesResults, GitResults, GraphResults, SearchResults>;

}  // namespace quor
