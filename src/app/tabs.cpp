#include "app/tabs.h"

#include "app/app.h"

namespace quor {

namespace {

using namespace std::chrono_literals;

// The status while the Files tab is shown, for its markers: when out of date (a change was
// noticed, or an error waits for its retry) and, without a working file-system watcher to
// notice changes, every two seconds, as on the Git tab.
void refresh_status_for_markers(App& app, Instant t) {
  GitTab& g = app.git;
  if (!app.has_repo() || g.status_slot.in_flight) return;
  const bool retry = g.status_slot.stale && (!g.status_slot.error || t >= g.status_retry_at);
  const bool periodic = !app.watcher.healthy() && t >= g.status_due;
  if (retry || periodic) {
    if (periodic) g.status_full = true;
    g.request_status();
    g.status_due = t + 2s;
  }
}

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
       refresh_status_for_markers(a, t);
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
