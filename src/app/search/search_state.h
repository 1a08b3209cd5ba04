// State of the search features: the quick-open palette, the global content search (its
// palette and the Search tab share it) and the in-view find. Only what the chrome and the
// dispatch ask of them exists so far.
#pragma once

#include <optional>
#include <string>

#include "app/clock.h"
#include "app/tasks.h"
#include "core/request_slot.h"

namespace quor {

class App;

struct QuickOpenState {
  bool open = false;
  bool index_out_of_date = false;
};

struct GlobalSearchState {
  bool open = false;
  bool input_focused = false;
  std::string query;
  RequestSlot search_slot;
};

struct SearchState {  // in-view find
  bool taking_input = false;
  void clear() { *this = SearchState{}; }
};

// Results of the global-search worker.
void apply(App& app, result::SearchChunk&& r);
void apply(App& app, result::SearchDone&& r);

namespace search_tab {
// Called once by App's constructor, after the repository is opened and the git preferences read.
void init(App& app);
// Every tick, whatever the active tab, before the active tab's own work.
void every_tick(App& app, Instant now);
void tick(App& app, Instant now);
void on_enter(App& app);
std::optional<std::string> activity(const App& app);
}  // namespace search_tab

}  // namespace quor
