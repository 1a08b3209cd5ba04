#include "app/tabs.h"

#include "app/app.h"

namespace quor {

namespace {

constexpr TabBehavior kTabs[] = {
    {Tab::Files, files_tab::tick, files_tab::on_enter, files_tab::activity},
    {Tab::Search, search_tab::tick, search_tab::on_enter, search_tab::activity},
    {Tab::Git, git_tab::tick, git_tab::on_enter, git_tab::activity},
    {Tab::Graph, graph_tab::tick, graph_tab::on_enter, graph_tab::activity},
};

}  // namespace

std::span<const TabBehavior> tab_behaviors() { return kTabs; }

const TabBehavior& tab_behavior(Tab tab) {
  for (const TabBehavior& b : kTabs)
    if (b.tab == tab) return b;
  return kTabs[0];
}

std::optional<std::string> describe_slot(const RequestSlot& s, std::string_view label) {
  if (s.in_flight) return std::string(label) + " refreshing…";
  if (s.error) return std::string(label) + " error: " + *s.error;
  if (s.stale) return std::string(label) + " stale";
  return std::nullopt;
}

}  // namespace quor
