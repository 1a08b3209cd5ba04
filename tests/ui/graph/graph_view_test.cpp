// The Graph tab's action table: its keys with either panel focused (visual mode included), its
// click commands, the help rows its actions are listed under, the wheel over each panel, and
// the RANGE badge on the status line.
#include "ui/graph/graph_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <set>

#include "app/app.h"
#include "appfix/app_fixture.h"
#include "gitfix/git_fixture.h"
#include "graph_ui_scene.h"
#include "tui/buffer.h"
#include "ui/tabs.h"

namespace quor::ui::graph_view {
namespace {

using graphui::commit;
using graphui::oid;
using keymap::Binding;
using term::KeyCode;
using term::KeyEvent;
using term::Mods;

KeyEvent ch(char32_t c, Mods m = {}) { return KeyEvent::character(c, m); }
KeyEvent key(KeyCode c, Mods m = {}) { return KeyEvent::key(c, m); }

// An App on a real repository (so that requests have somewhere to go) whose list holds five
// hand-made commits "edcba", row 0 selected.
struct Scene {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  std::unique_ptr<App> app;

  Scene() {
    repo.write("a.txt", "1\n");
    repo.commit_all("init");
    app = std::make_unique<App>(Theme::dark(), AppOptions{repo.path(), {}});
    graphui::set_history(graph(),
                         {commit('e', "5"), commit('d', "4"), commit('c', "3"), commit('b', "2"), commit('a', "1")});
  }
  GitGraphState& graph() { return app->graph.git_graph; }
  CommitDetailState& detail() { return app->graph.commit_detail; }

  // A key as the dispatch hands it to the tab, in an input batch of its own.
  Ran press(const KeyEvent& k, Side side = Side::Sidebar) {
    app->ctx().next_input_batch();
    return graph_view::key(app->graph, k, side);
  }
  Ran click(std::string_view id, const Value& args) {
    app->ctx().next_input_batch();
    return command(app->graph, id, args, Side::Sidebar);
  }
};

Value oid_arg(char c) { return Value(Value::Map{{"oid", Value(oid(c))}}); }

TEST(GraphKeys, TheListMovesOrExtendsAndTheDetailScrolls) {
  struct Case {
    const char* name;
    Side side;
    std::vector<KeyEvent> keys;
    std::size_t selected;
    std::optional<std::size_t> anchor;
    std::size_t detail_scroll;
  };
  const std::vector<Case> cases = {
      {"j and Down move", Side::Sidebar, {ch('j'), key(KeyCode::Down)}, 2, {}, 0},
      {"k at the top stays", Side::Sidebar, {ch('k')}, 0, {}, 0},
      {"Ctrl+N moves, Ctrl+Up does nothing",
       Side::Sidebar,
       {ch('n', Mods::Control), key(KeyCode::Up, Mods::Control)},
       1,
       {},
       0},
      {"Shift+Down extends", Side::Sidebar, {key(KeyCode::Down, Mods::Shift)}, 1, 0, 0},
      {"in visual mode a plain move extends", Side::Sidebar, {ch('V'), ch('j'), ch('j')}, 2, 0, 0},
      {"in visual mode the arrows extend",
       Side::Sidebar,
       {ch('V'), key(KeyCode::Down), key(KeyCode::Down), key(KeyCode::Up)},
       1,
       0,
       0},
      {"in visual mode PageDown extends by ten, clamped", Side::Sidebar, {ch('V'), key(KeyCode::PageDown)}, 4, 0, 0},
      {"PageDown moves ten rows, clamped", Side::Sidebar, {key(KeyCode::PageDown)}, 4, {}, 0},
      {"V twice leaves visual mode", Side::Sidebar, {ch('V'), ch('V')}, 0, {}, 0},
      {"Esc leaves visual mode", Side::Sidebar, {ch('V'), ch('j'), key(KeyCode::Esc)}, 1, {}, 0},
      {"the detail scrolls by lines and pages", Side::Main, {ch('j'), key(KeyCode::PageDown), ch('k')}, 0, {}, 20},
      {"Shift+arrows scroll the detail",
       Side::Main,
       {key(KeyCode::Down, Mods::Shift), key(KeyCode::Down, Mods::Shift)},
       0,
       {},
       2},
      {"the detail never scrolls above the top", Side::Main, {key(KeyCode::PageUp), ch('k')}, 0, {}, 0},
      {"V and Esc do nothing in the detail", Side::Main, {ch('V'), key(KeyCode::Esc)}, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    for (const KeyEvent& k : c.keys) s.press(k, c.side);
    EXPECT_EQ(s.graph().selected, c.selected);
    EXPECT_EQ(s.graph().anchor, c.anchor);
    EXPECT_EQ(s.detail().view.scroll, c.detail_scroll);
  }
}

TEST(GraphKeys, TogglesRefreshAndSidewaysKeys) {
  Scene s;
  for (char32_t c : {U'f', U'm', U't'}) EXPECT_EQ(s.press(ch(c)), Ran::Done);
  EXPECT_TRUE(s.detail().full_file);
  EXPECT_TRUE(s.detail().side_by_side);
  EXPECT_TRUE(s.detail().files_tree);

  const Generation before = s.app->graph.graph_slot.generation;
  EXPECT_EQ(s.press(ch('r'), Side::Main), Ran::Done);
  EXPECT_EQ(s.app->graph.graph_slot.generation, before + 1);
  EXPECT_FALSE(s.graph().head_known) << "r walks again even if nothing changed";

  // Sideways keys move the list's lanes when it has the focus, the detail when it has; side
  // by side they move both halves.
  EXPECT_EQ(s.press(key(KeyCode::Right)), Ran::Done);
  EXPECT_EQ(s.graph().view.lane_scroll, 1u);
  EXPECT_EQ(s.detail().view.sbs_left_hscroll, 0u);
  s.press(key(KeyCode::Right, Mods::Shift), Side::Main);
  EXPECT_EQ(s.detail().view.sbs_left_hscroll, 10u);
  EXPECT_EQ(s.detail().view.sbs_right_hscroll, 10u);
  s.press(key(KeyCode::Home), Side::Main);
  EXPECT_EQ(s.detail().view.sbs_right_hscroll, 0u);
  s.detail().side_by_side = false;
  s.press(key(KeyCode::End), Side::Main);
  EXPECT_GE(s.detail().view.unified_hscroll, std::numeric_limits<std::uint32_t>::max())
      << "past any line: the panel clamps it";
  EXPECT_EQ(s.press(ch('x')), Ran::No);
}

TEST(GraphClicks, RowsOfTheListAndTheDetailRunTheirCommands) {
  Scene s;
  EXPECT_EQ(s.click("git.selectCommit", oid_arg('c')), Ran::Done);
  EXPECT_EQ(s.graph().selected, 2u);
  EXPECT_EQ(s.click("git.graph.extendToCommit", oid_arg('a')), Ran::Done);
  EXPECT_EQ(s.graph().anchor, 2u);
  EXPECT_EQ(s.graph().selected, 4u);
  // In visual mode a click extends too; a range's commit in the detail leaves it.
  s.click("git.selectCommit", oid_arg('d'));
  EXPECT_EQ(s.graph().anchor, 2u);
  EXPECT_EQ(s.graph().selected, 1u);
  s.click("git.graph.focusCommit", oid_arg('b'));
  EXPECT_FALSE(s.graph().anchor);
  EXPECT_EQ(s.graph().selected, 3u);

  EXPECT_EQ(s.click("git.toggleCommitDir", Value(Value::Map{{"path", Value("src")}})), Ran::Done);
  EXPECT_EQ(s.detail().collapsed_dirs, std::set<std::string>{"src"});
  s.click("git.toggleCommitDir", Value());  // no path: nothing
  s.click("git.toggleCommitDir", Value(Value::Map{{"path", Value("src")}}));
  EXPECT_TRUE(s.detail().collapsed_dirs.empty());

  // A file of the selected commit: its diff is asked for; without a path nothing is.
  s.click("git.selectCommitFile", Value(Value::Map{{"oid", Value(oid('b'))}}));
  EXPECT_FALSE(s.detail().file_requested);
  s.click("git.selectCommitFile", Value(Value::Map{{"oid", Value(oid('b'))}, {"path", Value("x.txt")}}));
  EXPECT_EQ(s.detail().file_requested, "x.txt");

  // The files' heading and t are one action.
  s.click("git.toggleCommitFilesView", Value());
  EXPECT_TRUE(s.detail().files_tree);
  s.press(ch('t'), Side::Main);
  EXPECT_FALSE(s.detail().files_tree);
  EXPECT_EQ(s.click("git.stage", Value()), Ran::No) << "the Git tab's";
}

TEST(GraphActions, TheHelpRowsOfTheTabAreItsRows) {
  std::set<Binding> listed;
  for (const ActionInfo& a : actions()) {
    listed.insert(a.help);
    // A help row with keys names every one of them; the mouse rows have none.
    for (const keymap::Chord& c : a.keys) {
      if (a.help == Binding::None) continue;
      const keymap::Entry* e = keymap::entry(a.help);
      ASSERT_NE(e, nullptr) << a.id;
      EXPECT_TRUE(keymap::names(keymap::key_text(*e, i18n::Lang::English), c))
          << a.id << " " << keymap::chord_names(c)[0];
    }
  }
  for (Binding b :
       {Binding::Up, Binding::Down, Binding::PageUp, Binding::PageDown, Binding::HScroll, Binding::HScrollFast,
        Binding::VisualMode, Binding::RangeBy1, Binding::RangeBy10, Binding::VisualClick, Binding::ExitVisual,
        Binding::ShiftExtend, Binding::ShiftClick, Binding::LineEnds, Binding::ToggleLayout, Binding::ToggleMode,
        Binding::ToggleTree, Binding::Refresh})
    EXPECT_TRUE(listed.count(b)) << static_cast<int>(b);
  for (const ActionInfo& a : actions()) {
    if (a.help == Binding::ShiftClick || a.help == Binding::VisualClick) { EXPECT_TRUE(a.keys.empty()) << a.id; }
  }
}

TEST(GraphKeys, TheWheelScrollsThePanelUnderThePointer) {
  Scene s;
  const tui::Rect main{30, 2, 50, 20};
  scroll(s.app->graph, Side::Sidebar, 3);
  EXPECT_EQ(s.graph().view.list.scroll, 3u);
  EXPECT_EQ(s.graph().selected, 0u) << "the wheel leaves the selection alone";
  scroll(s.app->graph, Side::Main, -3);
  EXPECT_EQ(s.detail().view.scroll, 0u);
  scroll(s.app->graph, Side::Main, 6);
  EXPECT_EQ(s.detail().view.scroll, 6u);

  hscroll(s.app->graph, Side::Main, 40, 3, main);
  EXPECT_EQ(s.detail().view.unified_hscroll, 3u);
  // Side by side: the text area is 48 columns from x = 31, split at 23 columns.
  s.detail().side_by_side = true;
  hscroll(s.app->graph, Side::Main, 31 + 22, 3, main);
  hscroll(s.app->graph, Side::Main, 31 + 23, 6, main);
  EXPECT_EQ(s.detail().view.sbs_left_hscroll, 3u);
  EXPECT_EQ(s.detail().view.sbs_right_hscroll, 6u);
}

TEST(GraphKeys, TheStatusLineShowsTheRangeWhileVisualModeIsOn) {
  Scene s;
  const TabView& tab = tab_view(Tab::Graph);
  auto line = [&] {
    tui::Buffer buf(tui::Rect{0, 0, 60, 1});
    const bool drawn = tab.status_line(buf, *s.app, tui::Rect{0, 0, 60, 1});
    return drawn ? graphui::rtrim(buf.row_text(0)) : std::string("<none>");
  };
  s.app->active_tab = Tab::Graph;
  EXPECT_EQ(line(), "<none>");
  s.app->graph.toggle_graph_visual_mode();
  EXPECT_EQ(line(), " RANGE 1  ↑↓/click extend · V/Esc exit");
  s.app->graph.extend_graph_selection(2);
  EXPECT_EQ(line(), " RANGE 3  ↑↓/click extend · V/Esc exit");
  s.app->active_tab = Tab::Git;
  EXPECT_EQ(line(), "<none>");

  // More commits on their way: said, with the count loaded so far; the RANGE badge wins.
  s.app->active_tab = Tab::Graph;
  s.app->graph.page_slot.in_flight = true;
  EXPECT_EQ(line(), " RANGE 3  ↑↓/click extend · V/Esc exit");
  s.app->graph.clear_graph_range();
  EXPECT_EQ(line(), " loading more commits…  5 loaded");
  s.app->graph.page_slot.in_flight = false;
  s.app->graph.git_graph.load_all = true;
  EXPECT_EQ(line(), " loading more commits…  5 loaded") << "between the pages of load all";
  s.app->graph.git_graph.complete = true;
  EXPECT_EQ(line(), "<none>");
}

}  // namespace
}  // namespace quor::ui::graph_view
