#include "app/tabs.h"

#include "app/app.h"

namespace quor {

namespace {

// The Search tab shows the global search's hits and the preview of the selected one.
std::optional<std::string> search_activity(const App& a) {
  if (auto scanning = a.global_search.activity()) return scanning;
  return describe_slot(a.files.preview_slot, "preview");
}

// A commit running says so before the Git tab's reloads do.
std::optional<std::string> git_activity(const App& a) {
  if (auto committing = a.commit.activity()) return committing;
  return a.git.activity();
}

constexpr TabBehavior kTabs[] = {
    {Tab::Files,
     [](App& a, Instant t) {
       // The tree's markers are the Git tab's status, kept as current as there.
       a.git.refresh_status_when_due(t, a.watcher.healthy());
       a.files.tick(t);
     },
     [](App& a) { a.files.on_enter(); }, [](const App& a) { return a.files.activity(); }, FindView::FileTree,
     FindView::Preview, [](App& a, FindView v) { return a.files.find_target(v); }},
    {Tab::Search, [](App& a, Instant) { a.global_search.tick(); }, [](App& a) { a.global_search.on_enter(); },
     search_activity,
     // The main panel is the Files tab's preview, whose target that row gives.
     FindView::None, FindView::Preview, nullptr},
    {Tab::Git, [](App& a, Instant t) { a.git.tick(t, a.watcher.healthy()); }, [](App& a) { a.git.on_enter(); },
     git_activity, FindView::GitList, FindView::Diff, [](App& a, FindView v) { return a.git.find_target(v); }},
    {Tab::Graph, [](App& a, Instant t) { a.graph.tick(t, a.watcher.healthy()); }, [](App& a) { a.graph.on_enter(); },
     [](const App& a) { return a.graph.activity(); }, FindView::CommitList, FindView::CommitDetail,
     [](App& a, FindView v) { return a.graph.find_target(v); }},
};

}  // namespace

std::span<const TabBehavior> tab_behaviors() { return kTabs; }

const TabBehavior& tab_behavior(Tab tab) {
  for (const TabBehavior& b : kTabs)
    if (b.tab == tab) return b;
  return kTabs[0];
}

}  // namespace quor
