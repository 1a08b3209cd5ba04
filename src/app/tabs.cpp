#include "app/tabs.h"

#include "app/app.h"

namespace quor {

namespace {

// The Search tab shows the global search's hits and the preview of the selected one.
std::optional<std::string> search_activity(const App& a) {
  if (auto scanning = a.global_search.activity()) return scanning;
  return describe_slot(a.files.preview_slot, "preview");
}

constexpr TabBehavior kTabs[] = {
    {Tab::Files, files_tab::init, files_tab::every_tick, files_tab::tick, files_tab::on_enter, files_tab::activity},
    {Tab::Search, [](App& a) { a.quick_open.init(); }, [](App& a, Instant t) { a.global_search.every_tick(t); },
     [](App& a, Instant) { a.global_search.tick(); }, [](App& a) { a.global_search.on_enter(); }, search_activity},
    {Tab::Git, [](App& a) { a.git.init(); }, [](App& a, Instant t) { a.git.every_tick(t); },
     [](App& a, Instant t) { a.git.tick(t, a.watcher.healthy()); }, [](App& a) { a.git.on_enter(); },
     [](const App& a) { return a.git.activity(); }},
    {Tab::Graph, [](App& a) { a.graph.init(); }, [](App& a, Instant t) { a.graph.every_tick(t); },
     [](App& a, Instant t) { a.graph.tick(t); }, [](App& a) { a.graph.on_enter(); },
     [](const App& a) { return a.graph.activity(); }},
};

}  // namespace

std::span<const TabBehavior> tab_behaviors() { return kTabs; }

const TabBehavior& tab_behavior(Tab tab) {
  for (const TabBehavior& b : kTabs)
    if (b.tab == tab) return b;
  return kTabs[0];
}

}  // namespace quor
