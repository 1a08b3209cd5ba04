// The search features on the UI thread's side of the workers.
#include "app/app.h"
#include "app/tabs.h"

namespace quor {

void apply(App&, result::SearchChunk&&) {}

void apply(App& app, result::SearchDone&& r) {
  RequestSlot& slot = app.global_search.search_slot;
  if (slot.accepts(r.generation)) slot.settle_ok();
}

namespace search_tab {

void init(App&) {}
void every_tick(App&, Instant) {}

void tick(App&, Instant) {}

void on_enter(App&) {}

std::optional<std::string> activity(const App& app) {
  if (app.global_search.search_slot.in_flight) return std::string("search scanning…");
  return describe_slot(app.files.preview_slot, "preview");
}

}  // namespace search_tab

}  // namespace quor
