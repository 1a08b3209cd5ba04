#include "ui/tabs.h"

#include "ui/files/files_tab_view.h"
#include "ui/git/git_tab_view.h"
#include "ui/graph/graph_tab_view.h"
#include "ui/search/search_tab_view.h"

namespace quor::ui {

namespace {

constexpr TabView kTabs[] = {
    {Tab::Files, i18n::Msg::tab_files, files_tab_view::render, files_tab_view::handle_key, files_tab_view::scroll,
     files_tab_view::hscroll, files_tab_view::commands},
    {Tab::Search, i18n::Msg::tab_search, search_tab_view::render, search_tab_view::handle_key,
     search_tab_view::scroll, search_tab_view::hscroll, search_tab_view::commands},
    {Tab::Git, i18n::Msg::tab_git, git_tab_view::render, git_tab_view::handle_key, git_tab_view::scroll,
     git_tab_view::hscroll, git_tab_view::commands},
    {Tab::Graph, i18n::Msg::tab_graph, graph_tab_view::render, graph_tab_view::handle_key, graph_tab_view::scroll,
     graph_tab_view::hscroll, graph_tab_view::commands},
};

}  // namespace

std::span<const TabView> tab_views() { return kTabs; }

const TabView& tab_view(Tab tab) {
  for (const TabView& v : kTabs)
    if (v.tab == tab) return v;
  return kTabs[0];
}

bool run_any_command(App& app, std::string_view id, const Value& args) {
  for (const TabView& v : kTabs)
    if (run_command(v.commands(), app, id, args)) return true;
  return false;
}

}  // namespace quor::ui
