// The Graph tab on the UI thread's side of the workers.
#include "app/app.h"
#include "app/settle.h"
#include "app/tabs.h"

namespace quor {

void apply(App& app, result::GraphLoaded&& r) { settle(app.graph.graph_slot, r); }
void apply(App& app, result::CommitDetailLoaded&& r) { settle(app.graph.commit_detail_slot, r); }
void apply(App& app, result::RangeFilesLoaded&& r) { settle(app.graph.commit_detail_slot, r); }
void apply(App& app, result::CommitFileDiffLoaded&& r) { settle(app.graph.commit_file_diff_slot, r); }
void apply(App& app, result::RangeFileDiffLoaded&& r) { settle(app.graph.commit_file_diff_slot, r); }

namespace graph_tab {

void init(App&) {}
void every_tick(App&, Instant) {}

void tick(App&, Instant) {}

void on_enter(App& app) { app.graph.graph_slot.stale = true; }

std::optional<std::string> activity(const App& app) {
  const GraphTab& g = app.graph;
  if (auto d = describe_slot(g.graph_slot, "graph")) return d;
  if (auto d = describe_slot(g.commit_detail_slot, "commit")) return d;
  return describe_slot(g.commit_file_diff_slot, "commit diff");
}

}  // namespace graph_tab

}  // namespace quor
