// The help lists what the key tables bind, names every key they bind, and every key it lists
// reaches its row through input::handle_event in a state where the row can run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "appfix/app_fixture.h"
#include "gitfix/git_fixture.h"
#include "input/global_actions.h"
#include "input/key_tables.h"
#include "input/modes.h"
#include "term/job_control.h"
#include "ui/base/actions.h"
#include "ui/base/keymap.h"
#include "ui/tabs.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
using input::KeyTable;
using term::KeyCode;
using term::KeyEvent;
using ui::ActionInfo;
using ui::Where;
using ui::keymap::Binding;
using ui::keymap::Chord;

std::string describe(const Chord& c) { return ui::keymap::chord_names(c).front(); }

KeyEvent press_of(const Chord& c) {
  switch (c.code) {
    case KeyCode::Char: return KeyEvent::character(c.ch, c.mods);
    case KeyCode::F: return KeyEvent::function(c.fn, c.mods);
    default: return KeyEvent::key(c.code, c.mods);
  }
}

TEST(HelpRows, ListTheEntriesTheTablesNameOnceInTheCataloguesOrder) {
  constexpr Chord kR[] = {ui::keymap::keys::ch('r')};
  const ActionInfo a[] = {{"a.refresh", Binding::Refresh, kR, Where::Sidebar},
                          {"a.quit", Binding::Quit, {}, Where::Both},
                          {"a.click", Binding::None, {}, Where::Both}};
  const ActionInfo b[] = {{"b.help", Binding::Help, {}, Where::Both}, {"b.refresh", Binding::Refresh, kR, Where::Main}};
  const ActionInfo none[] = {{"c.click", Binding::None, {}, Where::Both}};
  struct Case {
    std::string name;
    std::vector<KeyTable> tables;
    std::vector<Binding> want;
  } cases[] = {
      {"no tables", {}, {}},
      {"rows without help", {{"c", none}}, {}},
      {"one table", {{"a", a}}, {Binding::Quit, Binding::Refresh}},
      // Refresh is named by both tables and listed once; Help comes after it, as in the
      // catalogue, although its table is read first.
      {"two tables", {{"b", b}, {"a", a}, {"c", none}}, {Binding::Quit, Binding::Refresh, Binding::Help}},
  };
  for (const Case& c : cases) {
    std::vector<Binding> got;
    for (const ui::keymap::HelpLine& l : input::help_lines(c.tables)) got.push_back(l.binding);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// The tab keys' line is made from the rows: as many digits as the rows bind, and the Tab
// key's description from the row that gives one (made from the tab table by the program).
TEST(HelpRows, TabKeysLineFollowsTheRowsThatNameIt) {
  namespace k = ui::keymap::keys;
  const i18n::Text cycle{"Next tab: A → B", "下一个标签页：甲 → 乙"};
  const ActionInfo five[] = {{"jump", Binding::JumpTab, std::span(k::kDigits).first(5), Where::Both},
                             {"next", Binding::CycleTab, k::kCycle, Where::Both, &cycle}};
  const ActionInfo two[] = {{"jump", Binding::JumpTab, std::span(k::kDigits).first(2), Where::Both}};
  struct Case {
    std::span<const ActionInfo> rows;
    std::vector<std::string> want;  // keys / description (English), keys / description (Chinese)
  } cases[] = {
      {five,
       {"Tab", "Next tab: A → B", "Tab", "下一个标签页：甲 → 乙", "1 … 5", "Jump to the Nth tab", "1 … 5",
        "跳转到第 N 个标签页"}},
      {two, {"1 / 2", "Jump to the Nth tab", "1 / 2", "跳转到第 N 个标签页"}},
  };
  for (const Case& c : cases) {
    const KeyTable tables[] = {{"t", c.rows}};
    std::vector<std::string> got;
    for (const ui::keymap::HelpLine& l : input::help_lines(tables))
      for (const i18n::Lang lang : {i18n::Lang::English, i18n::Lang::Chinese}) {
        got.emplace_back(ui::keymap::key_text(l, lang));
        got.emplace_back(ui::keymap::description_text(l, lang));
      }
    EXPECT_EQ(got, c.want);
  }
}

// A new action needs no catalogue entry: a row with its own text is listed after the
// catalogue's lines, once per text, with the keys of every row giving it (the leader's before
// a leader table's letters), in table order; without keys there is nothing to list.
TEST(HelpRows, RowsWithTheirOwnTextAreListedAfterTheCatalogue) {
  namespace k = ui::keymap::keys;
  const i18n::Text stash{"Stash the changes", "贮藏更改"};
  const i18n::Text pop{"Pop the stash", "弹出贮藏"};
  constexpr Chord kZ[] = {k::ch('z')};
  constexpr Chord kShiftZ[] = {k::ch('Z'), k::ch('Z', k::kShift)};
  constexpr Chord kB[] = {k::ch('b')};
  const ActionInfo tab[] = {{"x.stash", Binding::None, kZ, Where::Both, &stash},
                            {"x.quit", Binding::Quit, k::kQuit, Where::Both},
                            {"x.pop", Binding::None, kShiftZ, Where::Both, &pop},
                            {"x.click", Binding::None, {}, Where::Both, &pop}};
  const ActionInfo leader[] = {{"y.stash", Binding::None, kB, Where::Both, &stash}};
  const KeyTable tables[] = {{"x", tab}, {"leader", leader, std::nullopt, true}};
  std::vector<std::string> got;
  for (const ui::keymap::HelpLine& l : input::help_lines(tables))
    got.push_back(std::string(ui::keymap::key_text(l, i18n::Lang::English)) + " | " +
                  std::string(ui::keymap::description_text(l, i18n::Lang::English)) + " | " +
                  std::string(ui::keymap::description_text(l, i18n::Lang::Chinese)));
  const std::vector<std::string> want = {"q / Ctrl+C | Quit | 退出", "z / Space b | Stash the changes | 贮藏更改",
                                         "Z | Pop the stash | 弹出贮藏"};
  EXPECT_EQ(got, want);
}

// What the program's tables bind: every chord of a row with a help entry is named by that
// entry's key text (the leader too, for the letters after it), and the help shows exactly the
// entries the rows name.
TEST(HelpRows, EveryKeyATableBindsIsNamedByItsHelpRow) {
  const auto rows = input::help_rows();
  auto line_of = [&](Binding b) -> const ui::keymap::HelpLine* {
    for (const ui::keymap::HelpLine& l : rows)
      if (l.binding == b) return &l;
    return nullptr;
  };
  std::vector<Binding> named;
  for (const KeyTable& t : input::key_tables()) {
    for (const ActionInfo& a : t.rows) {
      if (a.help == Binding::None) continue;
      named.push_back(a.help);
      const ui::keymap::HelpLine* l = line_of(a.help);
      ASSERT_NE(l, nullptr) << t.name << " " << a.id;
      const std::string_view keys = ui::keymap::key_text(*l, i18n::Lang::English);
      EXPECT_FALSE(ui::keymap::description_text(*l, i18n::Lang::English).empty()) << keys;
      EXPECT_FALSE(ui::keymap::description_text(*l, i18n::Lang::Chinese).empty()) << keys;
      for (const Chord& c : a.keys)
        EXPECT_TRUE(ui::keymap::names(keys, c))
            << t.name << " " << a.id << ": \"" << keys << "\" does not name " << describe(c);
      if (t.after_leader) {
        for (const Chord& c : ui::keymap::keys::kLeader)
          EXPECT_TRUE(ui::keymap::names(keys, c)) << t.name << " " << a.id << ": the leader is not named";
      }
    }
  }
  for (const ui::keymap::Entry& e : ui::keymap::entries()) {
    const bool is_named = std::find(named.begin(), named.end(), e.binding) != named.end();
    EXPECT_EQ(line_of(e.binding) != nullptr, is_named) << static_cast<int>(e.binding);
  }
  // One digit per tab: a digit without a tab would be listed and do nothing.
  for (const ActionInfo& a : input::global_actions())
    if (a.help == Binding::JumpTab) { EXPECT_EQ(a.keys.size(), ui::tab_views().size()); }
  const ui::keymap::HelpLine* jump = line_of(Binding::JumpTab);
  ASSERT_NE(jump, nullptr);
  EXPECT_EQ(ui::keymap::key_text(*jump, i18n::Lang::English), "1 … 4");
}

// The names the help's key texts use, and what they name.
TEST(HelpRows, KeyTextsNameTheirChords) {
  namespace k = ui::keymap::keys;
  const std::string_view digits = "1 … 4";
  const std::string_view up = "↑ / k / Ctrl+P";
  const std::string_view del = "Shift+D / Shift+Del / Shift+⌫";
  const std::string_view leader = "Space p";
  struct Case {
    std::string_view keys;
    Chord chord;
    bool named;
  } cases[] = {
      {digits, k::ch('1'), true},
      {digits, k::ch('4'), true},
      {digits, k::ch('5'), false},
      {digits, k::ch('0'), false},
      {digits, k::ch('1', k::kCtrl), false},
      {up, k::key(KeyCode::Up), true},
      {up, k::ch('k'), true},
      {up, k::ch('p', k::kCtrl), true},
      {up, k::ch('n', k::kCtrl), false},
      {up, k::key(KeyCode::Up, k::kShift), false},
      {del, k::ch('D'), true},
      {del, k::ch('d', k::kShift), true},
      {del, k::key(KeyCode::Delete, k::kShift), true},
      {del, k::key(KeyCode::Backspace, k::kShift), true},
      {del, k::key(KeyCode::Enter), false},
      {leader, k::ch(' '), true},
      {leader, k::ch('P', k::kShift), true},
      {leader, k::ch('p', k::kShift), true},
      {leader, k::ch('f'), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ui::keymap::names(c.keys, c.chord), c.named) << c.keys << " / " << describe(c.chord);
}

// A key column made from chords: each chord once, by the name the help uses, digit runs as
// their ends.
TEST(HelpRows, KeyTextFromChords) {
  namespace k = ui::keymap::keys;
  struct Case {
    std::vector<Chord> chords;
    std::string_view want;
  } cases[] = {
      {{}, ""},
      {{k::kQuit[0], k::kQuit[1]}, "q / Ctrl+C"},
      {{k::kUp[0], k::kUp[1], k::kUp[2]}, "↑ / k / Ctrl+P"},
      {{k::kFocus[0], k::kFocus[1]}, "Shift+Tab"},
      {{k::kFindStep[0], k::kFindStep[1], k::kFindStep[2], k::kFindStep[3]}, "n / N"},
      {{k::ch('d', k::kShift), k::ch('D'), k::key(KeyCode::Delete, k::kShift)}, "Shift+D / Shift+Del"},
      {{k::kCommitAmend[0], k::kCommitAmend[1]}, "Alt+A"},
      {{k::ch('1'), k::ch('2'), k::ch('3'), k::ch('4')}, "1 … 4"},
      {{k::ch('1'), k::ch('2'), k::ch('3'), k::ch('4'), k::ch('5'), k::ch('6')}, "1 … 6"},
      {{k::ch('1'), k::ch('2')}, "1 / 2"},
      {{k::ch('1'), k::ch('2'), k::ch('4')}, "1 / 2 / 4"},
      {{k::ch('1'), k::ch('2'), k::ch('3', k::kCtrl)}, "1 / 2 / Ctrl+3"},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::keymap::chords_text(c.chords), c.want) << c.want;
}

// A repository with history (the Graph tab's list, visual mode), changes (the Git tab's rows,
// a discard) and files (the tree's rename and delete prompts).
struct World {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  appfix::ManualClock clock;
  std::unique_ptr<App> app;

  World() {
    repo.write("a.txt", "a\n");
    repo.write("dir/b.txt", "b\n");
    repo.commit_all("one");
    repo.write("a.txt", "a2\n");
    repo.commit_all("two");
    repo.write("c.txt", "c\n");
    repo.commit_all("three");
    repo.write("a.txt", "a3\n");
    repo.write("new.txt", "new\n");
    app = std::make_unique<App>(Theme::dark(), AppOptions{repo.path(), clock.fn()});
    EXPECT_TRUE(appfix::settle(*app));
    for (Tab t : {Tab::Git, Tab::Graph, Tab::Files}) {
      app->set_active_tab(t);
      EXPECT_TRUE(appfix::settle(*app));
    }
  }

  // One key in an input batch of its own, as the loop hands it over.
  void key(const KeyEvent& k) {
    input::EventBatch batch(*app);
    input::handle_event(k, *app, {100});
    batch.finish(*app);
  }

  // Back to no mode, no prompt, nothing typed.
  void calm() {
    App& a = *app;
    // The last row's work (a stage, an unstage, a load) ends before the next row's set-up
    // touches the repository: a late unstage would undo the `git add` a set-up just made.
    EXPECT_TRUE(appfix::settle(a)) << "a row's work did not finish";
    a.should_quit = false;
    a.show_help = false;
    a.select_mode = false;
    a.leader_at.reset();
    a.quick_open.close();
    a.global_search.close_palette();
    a.global_search.input_focused = false;
    a.search.clear();
    a.files.cancel_tree_edit();
    a.files.cancel_tree_delete();
    a.files.close_tree_context_menu();
    if (a.files.place_mode.active) a.files.exit_place_mode();
    a.git.status.discard.reset();
    a.git.status.push_confirm = false;
    a.git.status.force_push_confirm = false;
    a.git.hunk_discard.reset();
    if (a.commit.open) a.commit.close_panel();
    a.graph.clear_graph_range();
    a.graph.close_history_search();
    (void)term::take_suspend_request();
  }
};

// How the test gets into the state where a table's keys work, and where a row's guard lets it
// run. A table or a guarded row the program gains later needs its line here: until then the
// test fails and says which.
using Setup = std::function<void(World&)>;

const std::map<std::string, Setup, std::less<>>& layer_setups() {
  static const std::map<std::string, Setup, std::less<>> kSetups = {
      {"suspend", [](World&) {}},
      {"select-mode toggle", [](World&) {}},
      {"global", [](World&) {}},
      {"leader", [](World&) {}},
      // c and C are the closed panel's: the Git tab hands them to it.
      {"commit panel",
       [](World& w) {
         if (w.app->commit.open) w.app->commit.close_panel();
         w.app->set_active_tab(Tab::Git);
       }},
      {"place mode",
       [](World& w) {
         ASSERT_TRUE(w.app->files.enter_place_mode(std::vector<std::filesystem::path>{w.repo.path() / "c.txt"}));
       }},
  };
  return kSetups;
}

// The Git tab with `path`'s diff (staged or not) on screen.
void show_diff(World& w, const char* path, bool staged) {
  // Rows run before may have staged or discarded the file's change: a change of its own.
  static int n = 0;
  if (!staged) w.repo.write(path, "changed " + std::to_string(++n) + "\n");
  w.app->git.refresh_status();
  ASSERT_TRUE(appfix::settle(*w.app));
  w.app->git.select_file(path, staged);
  ASSERT_TRUE(appfix::settle(*w.app));
  ASSERT_TRUE(w.app->git.diff_has_lines()) << path;
}

// The commit panel open, drawn in a later input batch than the one that opened it.
void open_commit_panel_seen(World& w) {
  CommitTab& c = w.app->commit;
  c.open_panel();
  c.opened_batch = c.ctx().input_batch();
  input::EventBatch(*w.app).finish(*w.app);
  c.drawn_batch = c.ctx().input_batch() + 1;
}

const std::map<std::string, Setup, std::less<>>& row_setups() {
  static const std::map<std::string, Setup, std::less<>> kSetups = {
      {"git.graph.rangeBy1", [](World& w) { w.app->graph.toggle_graph_visual_mode(); }},
      {"git.graph.rangeBy10", [](World& w) { w.app->graph.toggle_graph_visual_mode(); }},
      // y answers a discard prompt that has been on screen: a later input batch, after the delay.
      {"git.discardConfirm",
       [](World& w) {
         // A change of its own (a row run before may have discarded it), as the lists show it.
         static int n = 0;
         w.repo.write("a.txt", "discard me " + std::to_string(++n) + "\n");
         w.app->git.refresh_status();
         ASSERT_TRUE(appfix::settle(*w.app));
         w.app->git.prompt_discard(discard::File{"a.txt"});
         ASSERT_TRUE(w.app->git.status.discard);
         ASSERT_TRUE(appfix::settle(*w.app));  // the state of what it names is read
         w.clock.advance(1s);
         input::EventBatch(*w.app).finish(*w.app);
       }},
      {"search.again", [](World& w) { w.app->global_search.query = "a"; }},
      // Esc / n close a prompt that is open; y answers the diff's discard prompt once it has
      // been on screen (a later input batch, after the delay).
      {"git.diff.discardCancel",
       [](World& w) {
         show_diff(w, "a.txt", false);
         w.app->git.act_on_diff(git::PartialAction::Discard);
         ASSERT_TRUE(w.app->git.hunk_discard);
       }},
      {"git.diff.discardConfirm",
       [](World& w) {
         show_diff(w, "a.txt", false);
         w.app->git.act_on_diff(git::PartialAction::Discard);
         ASSERT_TRUE(w.app->git.hunk_discard);
         w.clock.advance(1s);
         input::EventBatch(*w.app).finish(*w.app);
       }},
      // The commit panel's keys work while it is open and was drawn in a batch before theirs.
      {"commit.run", [](World& w) { open_commit_panel_seen(w); }},
      {"commit.toggleAmend", [](World& w) { open_commit_panel_seen(w); }},
      // n / N step through matches kept after Enter.
      {"app.findStep",
       [](World& w) {
         w.app->search.view = FindView::FileTree;
         w.app->search.matches = {FindMatch{0, 1, 0}};
       }},
      // The diff's hunk keys work on a diff with lines: the unstaged a.txt's, or the staged
      // new.txt's.
      {"git.diff.stageHunk", [](World& w) { show_diff(w, "a.txt", false); }},
      {"git.diff.discardHunk", [](World& w) { show_diff(w, "a.txt", false); }},
      {"git.diff.lineSelection", [](World& w) { show_diff(w, "a.txt", false); }},
      // Where the diff shows no lines (binary, or none), s / u / d in the diff panel are the file's.
      {"git.stage", [](World& w) { w.app->git.highlighted_diff.reset(); }},
      {"git.unstage", [](World& w) { w.app->git.highlighted_diff.reset(); }},
      {"git.discardPrompt", [](World& w) { w.app->git.highlighted_diff.reset(); }},
      {"git.diff.unstageHunk",
       [](World& w) {
         w.repo.write("new.txt", "new " + std::to_string(std::rand()) + "\n");
         w.repo.git("add", "new.txt");
         show_diff(w, "new.txt", true);
       }},
  };
  return kSetups;
}

TEST(HelpRows, EveryListedKeyRunsItsRowThroughTheRouting) {
  World w;
  App& app = *w.app;
  int pressed = 0;
  for (const KeyTable& t : input::key_tables()) {
    for (const ActionInfo& a : t.rows) {
      if ((a.help == Binding::None && !a.help_text) || a.keys.empty()) continue;
      const auto layer = layer_setups().find(t.name);
      if (!t.tab && layer == layer_setups().end()) {
        ADD_FAILURE() << "no way into the table \"" << t.name << "\" (row " << a.id << ")";
        continue;
      }
      for (const ui::Side side : {ui::Side::Sidebar, ui::Side::Main}) {
        if (!ui::works_in(a.where, side)) continue;
        for (const Chord& c : a.keys) {
          const std::string what = std::string(t.name) + " " + std::string(a.id) + " " + describe(c) +
                                   (side == ui::Side::Main ? " (main panel)" : " (sidebar)");
          w.calm();
          if (t.tab) app.set_active_tab(*t.tab);
          app.focus_main = side == ui::Side::Main;
          w.calm();
          if (layer != layer_setups().end()) layer->second(w);
          if (auto row = row_setups().find(a.id); row != row_setups().end()) row->second(w);
          if (t.after_leader) w.key(KeyEvent::character(U' '));
          ui::last_ran = {};
          w.key(press_of(c));
          EXPECT_EQ(ui::last_ran, a.id) << what;
          ++pressed;
        }
      }
    }
  }
  w.calm();
  EXPECT_GT(pressed, 80);
  EXPECT_TRUE(appfix::settle(app));
}

}  // namespace
}  // namespace quor
