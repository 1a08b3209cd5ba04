// The Graph tab's state: the commit list with its lanes, the selection and range, the commit
// detail, their request slots and the refresh timer. (The lists and the detail arrive with
// the history features; the slots, timers and tab behaviour are here already.)
#pragma once

#include <optional>
#include <string>

#include "app/clock.h"
#include "app/tasks.h"
#include "core/request_slot.h"

namespace quor {

class App;

struct GraphTab {
  RequestSlot graph_slot;             // "graph"
  RequestSlot commit_detail_slot;     // "commit"
  RequestSlot commit_file_diff_slot;  // "commit diff"
  Instant graph_due{};
};

// Results of the graph worker.
void apply(App& app, result::GraphLoaded&& r);
void apply(App& app, result::CommitDetailLoaded&& r);
void apply(App& app, result::RangeFilesLoaded&& r);
void apply(App& app, result::CommitFileDiffLoaded&& r);
void apply(App& app, result::RangeFileDiffLoaded&& r);

namespace graph_tab {
// Called once by App's constructor, after the repository is opened and the git preferences read.
void init(App& app);
// Every tick, whatever the active tab, before the active tab's own work.
void every_tick(App& app, Instant now);
void tick(App& app, Instant now);
void on_enter(App& app);
std::optional<std::string> activity(const App& app);
}  // namespace graph_tab

}  // namespace quor
