/*
 * Builds the static table of tab rows in tab-bar order (Files, Search, Git, Graph), each row a set
 * of captureless lambdas and function pointers that hand the App's state for that tab to its view
 * module. tab_view looks a row up by its Tab, run_any_command offers a click command to every row
 * in turn, and view_context gathers what drawing and actions receive each frame. The Search row
 * builds a SearchTab on every call from the global search and the Files tab's preview, so both
 * tabs show and scroll one preview. The Git row puts the commit panel ahead of the git view for
 * drawing, keys, commands and main-panel wheel.
 */
#include "ui/tabs.h"

#include "app/app.h"
#include "ui/commit/commit_panel.h"
#include "ui/commit/commit_view.h"
#include "ui/files/files_view.h"
#include "ui/git/git_view.h"
#include "ui/graph/graph_view.h"
#include "ui/search/search_view.h"
#include "ui/widgets/body.h"

namespace quor::ui {

namespace {

// Keys and commands go to the main panel when focus_main is set, and to the sidebar otherwise.
Side focused_side(const App& app) { return app.focus_main ? Side::Main : Side::Sidebar; }

// The Search tab shows the global search and, in its main panel, the preview.
search_view::SearchTab search_tab(App& app) { return {app.global_search, app.files.preview}; }

// A nullptr in a row leaves that hook empty: the Search and Git rows give no status-line function,
// and Git gives no overlay either.
const TabView kTabs[] = {
    {Tab::Files,
     {" ≣ Files ", " ≣ 文件 "},
     {" Files ", " 文件 "},
     [](tui::Frame& f, App& a, const ViewContext& vc, const BodyAreas& ar) { files_view::render(f, a.files, vc, ar); },
     [](App& a, const term::KeyEvent& k, Side s) { return files_view::key(a.files, k, s); },
     [](App& a, std::string_view id, const Value& args, Side s) { return files_view::command(a.files, id, args, s); },
     files_view::actions,
     [](App& a, Side s, int lines) { files_view::scroll(a.files, s, lines); },
     [](App& a, Side s, std::uint16_t, int n) { files_view::hscroll(a.files, s, n); },
     [](tui::Buffer& b, const App& a, tui::Rect row) {
       // Files gets told whether it is the active tab, while the Graph row makes that check itself
       // and returns false when Graph is not active.
       return files_view::status_line(b, a.files, a.theme, row, a.active_tab == Tab::Files);
     },
     [](tui::Frame& f, App& a, const ViewContext& vc) { files_view::render_context_menu(f, a.files, vc); },
     [](App& a, Side s, std::vector<Hint>& out) { files_view::hints(a.files, s, out); }},
    {Tab::Search,
     search_view::kTabLabel,
     {" Search ", " 搜索 "},
     [](tui::Frame& f, App& a, const ViewContext& vc, const BodyAreas& ar) {
       // preview_hit may be null, in which case the preview marks no hit.
       search_view::render(f, search_tab(a), a.preview_hit(), vc, ar);
     },
     [](App& a, const term::KeyEvent& k, Side s) { return search_view::key(search_tab(a), k, s); },
     [](App& a, std::string_view id, const Value& args, Side s) {
       return search_view::command(search_tab(a), id, args, s);
     },
     search_view::actions,
     [](App& a, Side s, int lines) { search_view::scroll(search_tab(a), s, lines); },
     [](App& a, Side s, std::uint16_t col, int n) { search_view::hscroll(search_tab(a), s, col, n); },
     nullptr,
     [](tui::Frame& f, App& a, const ViewContext& vc) {
       // The Search row's overlay hook draws the quick-open and global-search palettes.
       search_view::render_overlays(f, a.quick_open, a.global_search, vc);
     },
     [](App& a, Side s, std::vector<Hint>& out) { search_view::hints(search_tab(a), s, out); }},
    {Tab::Git,
     {" ◫ Git ", " ◫ Git "},
     {" Git ", " Git "},
     [](tui::Frame& f, App& a, const ViewContext& vc, const BodyAreas& ar) {
       git_view::render(f, a.git, vc, ar);
       // The commit panel takes the main area while it is open.
       if (a.commit.open && a.has_repo()) {
         // Drawn after the git view into the same main rectangle, so the commit panel covers what
         // git_view drew there.
         commit_panel::render(f, vc.hits, a.commit, {a.commit.scroll, a.commit.wrap_width, a.commit.failure_scroll},
                              PanelLook{vc.theme, true, vc.pointer, nullptr}, ar.main);
         // Records the input batch of the first frame in which the panel was drawn into a
         // non-empty main area; once set it is not overwritten here.
         if (!a.commit.drawn_batch && !ar.main.is_empty()) a.commit.drawn_batch = a.ctx().input_batch();
       }
     },
     [](App& a, const term::KeyEvent& k, Side s) {
       // The commit panel sees each key first; only when it returns Ran::No does the git view get
       // the key.
       if (const Ran r = commit_view::key_closed(a.commit, k); r != Ran::No) return r;
       return git_view::key(a.git, k, s);
     },
     [](App& a, std::string_view id, const Value& args, Side s) {
       // Commands follow the same order as keys: the commit panel first, then the git view.
       if (const Ran r = commit_view::command(a.commit, id, args); r != Ran::No) return r;
       return git_view::command(a.git, id, args, s);
     },
     git_view::actions,
     [](App& a, Side s, int lines) {
       // While the commit panel is open it takes the wheel over the main panel; the sidebar still
       // scrolls the git view.
       if (a.commit.open && s == Side::Main) commit_view::scroll(a.commit, lines);
       else git_view::scroll(a.git, s, lines);
     },
     [](App& a, Side s, std::uint16_t col, int n) { git_view::hscroll(a.git, s, col, n); },
     nullptr,
     nullptr,
     [](App& a, Side s, std::vector<Hint>& out) { git_view::hints(a.git, s, out); }},
    {Tab::Graph,
     {" ◉ Graph ", " ◉ 图表 "},
     {" Graph ", " 图表 "},
     [](tui::Frame& f, App& a, const ViewContext& vc, const BodyAreas& ar) {
       // Outside a repository there is no history to draw, as the Git tab says too.
       if (!a.has_repo()) return render_no_repo(f.buffer(), vc.theme, ar.body);
       // Reached only inside a repository, since the line above returns otherwise.
       graph_view::render(f, a.graph, vc, ar);
     },
     [](App& a, const term::KeyEvent& k, Side s) { return graph_view::key(a.graph, k, s); },
     [](App& a, std::string_view id, const Value& args, Side s) { return graph_view::command(a.graph, id, args, s); },
     graph_view::actions,
     [](App& a, Side s, int lines) { graph_view::scroll(a.graph, s, lines); },
     [](App& a, Side s, std::uint16_t col, int n) { graph_view::hscroll(a.graph, s, col, n, a.layout.main); },
     [](tui::Buffer& b, const App& a, tui::Rect row) {
       // The short-circuit means status_line runs only while Graph is the active tab.
       return a.active_tab == Tab::Graph && graph_view::status_line(b, a.graph, a.theme, row);
     },
     [](tui::Frame& f, App& a, const ViewContext& vc) { graph_view::render_overlay(f, a.graph, vc); },
     [](App& a, Side s, std::vector<Hint>& out) { graph_view::hints(a.graph, s, out); }},
};

}  // namespace

// A span over the namespace-scope array, so it stays valid for the program's lifetime.
std::span<const TabView> tab_views() { return kTabs; }

// Linear search over the four rows; a Tab with no row falls back to the first row, Files.
const TabView& tab_view(Tab tab) {
  for (const TabView& v : kTabs)
    if (v.tab == tab) return v;
  return kTabs[0];
}

// Rows are asked in table order with the same focused side, and the first that does not return
// Ran::No wins, so an id known to two tables runs only in the earlier one.
bool run_any_command(App& app, std::string_view id, const Value& args) {
  for (const TabView& v : kTabs)
    if (v.command(app, id, args, focused_side(app)) != Ran::No) return true;
  return false;
}

// Gathers the theme, the focus flag, the mouse position, the hit registry and the search for this
// frame's drawing and actions.
ViewContext view_context(App& app) {
  return ViewContext{app.theme, app.focus_main, app.mouse.pos, app.hit_registry, app.search};
}

}  // namespace quor::ui
