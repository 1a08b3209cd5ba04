// Key, mouse and leader routing against an App (outside a repository unless a case needs one).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "appfix/app_fixture.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "gitfix/git_fixture.h"
#include "input/dispatch.h"
#include "input/key_tables.h"
#include "input/modes.h"
#include "tui/terminal.h"
#include "ui/screen.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
using input::LeaderDecision;
using term::KeyCode;
using term::KeyEvent;
using term::Mods;
using term::MouseButton;
using term::MouseEvent;
using term::MouseKind;

struct Fixture {
  appfix::Isolated env;
  appfix::ManualClock clock;
  std::filesystem::path dir = env.home() / "plain";
  App app{Theme::dark(), AppOptions{(std::filesystem::create_directories(dir), dir), clock.fn()}};
  // One event in an input batch of its own, as the loop hands it over.
  void key(KeyEvent k) { event(k, 100); }
  void event(const term::Event& ev, std::optional<std::uint16_t> width) {
    input::EventBatch batch(app);
    input::handle_event(ev, app, {width});
    batch.finish(app);
  }
  void ch(char32_t c, Mods m = {}) { key(KeyEvent::character(c, m)); }
  void mouse(MouseKind kind, std::uint16_t col, std::uint16_t row, Mods m = {}, MouseButton b = MouseButton::Left) {
    event(MouseEvent{kind, b, col, row, m}, 100);
  }
};

TEST(Leader, Decisions) {
  const Instant t0 = Clock::now();
  const KeyEvent space = KeyEvent::character(U' ');
  const KeyEvent p = KeyEvent::character(U'p');
  const KeyEvent big_f = KeyEvent::character(U'F', Mods::Shift);
  struct Case {
    KeyEvent key;
    bool allowed;
    std::optional<Instant> at;
    Instant now;
    LeaderDecision want;
  } cases[] = {
      {space, true, std::nullopt, t0, LeaderDecision::StartLeader},
      {space, false, std::nullopt, t0, LeaderDecision::NotLeaderKey},
      {p, true, std::nullopt, t0, LeaderDecision::NotLeaderKey},
      {p, true, t0, t0 + 799ms, LeaderDecision::LeaderCommand},
      {big_f, true, t0, t0 + 100ms, LeaderDecision::LeaderCommand},
      {p, true, t0, t0 + 800ms, LeaderDecision::LeaderCancelled},
      {KeyEvent::character(U'x'), true, t0, t0 + 10ms, LeaderDecision::LeaderCancelled},
      {KeyEvent::character(U'p', Mods::Control), true, t0, t0 + 10ms, LeaderDecision::LeaderCancelled},
      {space, true, t0, t0 + 900ms, LeaderDecision::StartLeader},
      {space, false, t0, t0 + 900ms, LeaderDecision::LeaderCancelled},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(input::leader_decision(c.key, c.allowed, c.at, c.now), c.want)
        << term::describe(c.key) << " after " << (c.at ? (c.now - *c.at) / 1ms : -1) << " ms";
  }
}

TEST(Leader, SpaceThenPInTimeIsConsumedLateIsNot) {
  Fixture f;
  f.ch(U' ');
  EXPECT_TRUE(f.app.leader_at.has_value());
  f.clock.advance(300ms);
  f.ch(U'p');
  EXPECT_FALSE(f.app.leader_at.has_value());
  EXPECT_TRUE(f.app.quick_open.open);
  f.key(KeyEvent::key(KeyCode::Esc));
  ASSERT_FALSE(f.app.quick_open.open);

  // Space, a pause of a second, then h: the expired leader is dropped and h does its own work.
  f.ch(U' ');
  f.clock.advance(1000ms);
  f.ch(U'h');
  EXPECT_FALSE(f.app.leader_at.has_value());
  EXPECT_TRUE(f.app.show_help);
}

TEST(GlobalKeys, TabsFocusHelpAndQuit) {
  Fixture f;
  EXPECT_EQ(f.app.active_tab, Tab::Files);
  f.key(KeyEvent::key(KeyCode::Tab));
  EXPECT_EQ(f.app.active_tab, Tab::Search);
  f.key(KeyEvent::key(KeyCode::Tab));
  EXPECT_EQ(f.app.active_tab, Tab::Git);
  f.key(KeyEvent::key(KeyCode::Tab));
  EXPECT_EQ(f.app.active_tab, Tab::Graph);
  f.key(KeyEvent::key(KeyCode::Tab));
  EXPECT_EQ(f.app.active_tab, Tab::Files);

  struct Case {
    char32_t digit;
    Tab want;
  } digits[] = {{U'3', Tab::Git},    {U'5', Tab::Git},   {U'9', Tab::Git},
                {U'2', Tab::Search}, {U'4', Tab::Graph}, {U'1', Tab::Files}};
  for (auto c : digits) {
    f.ch(c.digit);
    EXPECT_EQ(f.app.active_tab, c.want) << static_cast<char>(c.digit);
  }

  f.key(KeyEvent::key(KeyCode::BackTab, Mods::Shift));
  EXPECT_TRUE(f.app.focus_main);
  f.key(KeyEvent::key(KeyCode::BackTab));
  EXPECT_FALSE(f.app.focus_main);

  f.ch(U'h');
  EXPECT_TRUE(f.app.show_help);
  // Any key closes the help and does nothing else.
  f.ch(U'q');
  EXPECT_FALSE(f.app.show_help);
  EXPECT_FALSE(f.app.should_quit);
  f.ch(U'q');
  EXPECT_TRUE(f.app.should_quit);

  Fixture g;
  g.ch(U'c', Mods::Control);
  EXPECT_TRUE(g.app.should_quit);
}

// Whatever a terminal delivers after a paste in the same read may be the paste's own bytes
// (an end-of-paste marker inside the pasted text): it is neither a key nor a click.
TEST(GlobalKeys, KeysAndClicksInTheBatchOfAPasteAreDropped) {
  Fixture f;
  tui::Buffer buf(tui::Rect{0, 0, 100, 30});
  tui::Frame frame(buf);
  ui::render(frame, f.app, {});
  std::optional<std::uint16_t> git_label;
  for (const Region& r : f.app.hit_registry.regions())
    if (const auto* t = std::get_if<click::SwitchTab>(&r.action); t && t->tab == Tab::Git) git_label = r.x;
  ASSERT_TRUE(git_label);
  input::EventBatch batch(f.app);
  input::handle_event(term::Paste{"text"}, f.app);
  input::handle_event(KeyEvent::character(U'h'), f.app);
  input::handle_event(MouseEvent{MouseKind::Down, MouseButton::Left, *git_label, 1, {}}, f.app, {100});
  batch.finish(f.app);
  EXPECT_FALSE(f.app.show_help);
  EXPECT_EQ(f.app.active_tab, Tab::Files);
  f.ch(U'h');  // the next batch is the user's again
  EXPECT_TRUE(f.app.show_help);
}

TEST(GlobalKeys, SwitchingToGitMarksTheStatusStaleAndSearchTabKeepsDigitsForTheQuery) {
  Fixture f;
  f.ch(U'3');
  EXPECT_TRUE(f.app.git.status_slot.stale);
  // With the Search tab's query input focused, digits are text, not tab switches.
  f.app.set_active_tab(Tab::Search);
  f.app.global_search.input_focused = true;
  f.ch(U'1');
  EXPECT_EQ(f.app.active_tab, Tab::Search);
}

TEST(Mouse, DividerDragClampsTo10And80Percent) {
  Fixture f;
  f.app.mouse.sidebar_resizing = true;
  f.mouse(MouseKind::Drag, 5, 10);
  EXPECT_EQ(f.app.sidebar_percent, 10);
  f.mouse(MouseKind::Drag, 95, 10);
  EXPECT_EQ(f.app.sidebar_percent, 80);
  f.mouse(MouseKind::Drag, 42, 10);
  EXPECT_EQ(f.app.sidebar_percent, 42);
  f.mouse(MouseKind::Up, 42, 10);
  EXPECT_FALSE(f.app.mouse.sidebar_resizing);
  f.mouse(MouseKind::Drag, 60, 10);
  EXPECT_EQ(f.app.sidebar_percent, 42);
  // A zero width never divides.
  f.app.mouse.sidebar_resizing = true;
  f.event(MouseEvent{MouseKind::Drag, MouseButton::Left, 10, 1, {}}, 0);
  EXPECT_EQ(f.app.sidebar_percent, 42);
}

TEST(Mouse, WheelScrollsThePanelUnderThePointer) {
  Fixture f;
  f.app.active_tab = Tab::Git;
  f.mouse(MouseKind::ScrollDown, 50, 10);  // main panel (sidebar is 30 of 100 columns)
  EXPECT_EQ(f.app.git.diff.scroll, 3u);
  f.mouse(MouseKind::ScrollUp, 50, 10);
  f.mouse(MouseKind::ScrollUp, 50, 10);
  EXPECT_EQ(f.app.git.diff.scroll, 0u);
  f.mouse(MouseKind::ScrollDown, 5, 10);
  EXPECT_EQ(f.app.git.status.list.scroll, 3u);
  f.mouse(MouseKind::ScrollDown, 50, 10, Mods::Shift);
  EXPECT_EQ(f.app.git.diff.hscroll, 3u);
  f.mouse(MouseKind::ScrollRight, 50, 10);
  EXPECT_EQ(f.app.git.diff.hscroll, 6u);
  f.mouse(MouseKind::ScrollLeft, 5, 10);  // over the sidebar: nothing
  EXPECT_EQ(f.app.git.diff.hscroll, 6u);
  f.mouse(MouseKind::Moved, 7, 8);
  EXPECT_EQ(f.app.mouse.pos, std::make_pair(std::uint16_t{7}, std::uint16_t{8}));
}

// Sideways over the history list moves its lanes (folded when wider than their share).
TEST(Mouse, SidewaysOverTheHistoryListMovesItsLanes) {
  Fixture f;
  f.app.active_tab = Tab::Graph;
  const std::size_t& lanes = f.app.graph.git_graph.view.lane_scroll;
  f.mouse(MouseKind::ScrollRight, 5, 10);
  EXPECT_EQ(lanes, 3u);
  f.mouse(MouseKind::ScrollDown, 5, 10, Mods::Shift);
  EXPECT_EQ(lanes, 6u);
  f.mouse(MouseKind::ScrollLeft, 5, 10);
  EXPECT_EQ(lanes, 3u);
  f.mouse(MouseKind::ScrollRight, 50, 10);  // over the detail: its own text
  EXPECT_EQ(lanes, 3u);
}

// The hover follows the pointer whatever the report: terminals that send no motion between
// presses or wheel notches (or none before the first press) must not leave it behind.
TEST(Mouse, EveryReportMovesThePointer) {
  Fixture f;
  const MouseKind kinds[] = {MouseKind::Down,     MouseKind::Up,         MouseKind::Drag,       MouseKind::Moved,
                             MouseKind::ScrollUp, MouseKind::ScrollDown, MouseKind::ScrollLeft, MouseKind::ScrollRight};
  std::uint16_t col = 3;
  for (MouseKind kind : kinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    ++col;
    f.mouse(kind, col, 7, {},
            kind == MouseKind::Down || kind == MouseKind::Drag ? MouseButton::Right : MouseButton::None);
    EXPECT_EQ(f.app.mouse.pos, std::make_pair(col, std::uint16_t{7}));
  }
}

TEST(Mouse, DoubleClicksWithin400MsOnTheSameCell) {
  Fixture f;
  auto regions = [&] {
    f.app.hit_registry.clear();
    f.app.hit_registry.add(0, 0, 10, 1,
                           click::Command{Command{"git.toggleStaged", {}}, Command{"git.toggleUnstaged", {}}});
  };
  auto& gs = f.app.git.status;
  // click, click (double), click: single, double, single.
  regions();
  f.mouse(MouseKind::Down, 3, 0);
  EXPECT_TRUE(gs.staged_collapsed);
  f.clock.advance(100ms);
  f.mouse(MouseKind::Down, 3, 0);
  EXPECT_TRUE(gs.staged_collapsed);  // the double click ran instead of the single
  EXPECT_TRUE(gs.unstaged_collapsed);
  f.clock.advance(100ms);
  f.mouse(MouseKind::Down, 3, 0);
  EXPECT_FALSE(gs.staged_collapsed);
  EXPECT_TRUE(gs.unstaged_collapsed);

  // A pause of half a second, or another cell: two single clicks.
  f.clock.advance(500ms);
  f.mouse(MouseKind::Down, 3, 0);
  f.clock.advance(500ms);
  f.mouse(MouseKind::Down, 3, 0);
  EXPECT_FALSE(gs.staged_collapsed);
  EXPECT_TRUE(gs.unstaged_collapsed);
  f.clock.advance(50ms);
  f.mouse(MouseKind::Down, 4, 0);
  EXPECT_TRUE(gs.staged_collapsed);
  EXPECT_TRUE(gs.unstaged_collapsed);
}

TEST(GitTabKeys, NavigateStageAndToggleOnARealRepository) {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  repo.write("a.txt", "a\n");
  repo.write("b.txt", "b\n");
  repo.commit_all("one");
  repo.write("a.txt", "a2\n");
  repo.write("b.txt", "b2\n");
  App app(Theme::dark(), AppOptions{repo.path(), {}});
  ASSERT_TRUE(appfix::settle(app));
  app.set_active_tab(Tab::Git);
  ASSERT_TRUE(appfix::settle(app));
  ASSERT_EQ(app.git.unstaged_files.size(), 2u);

  // Without a selection the position counts as the first row, so the first step down lands
  // on the second file.
  input::handle_event(KeyEvent::character(U'j'), app);
  EXPECT_EQ(app.git.selected_file, "b.txt");
  input::handle_event(KeyEvent::key(KeyCode::Up), app);
  EXPECT_EQ(app.git.selected_file, "a.txt");
  input::handle_event(KeyEvent::key(KeyCode::Down), app);
  EXPECT_EQ(app.git.selected_file, "b.txt");
  input::handle_event(KeyEvent::key(KeyCode::Down, Mods::Control), app);  // Down with Control: nothing
  input::handle_event(KeyEvent::character(U'p', Mods::Control), app);
  EXPECT_EQ(app.git.selected_file, "a.txt");
  input::handle_event(KeyEvent::character(U's'), app);
  EXPECT_EQ(app.git.selected_file, "b.txt") << "the next file takes the selection";
  EXPECT_FALSE(app.git.selected_is_staged);
  ASSERT_TRUE(appfix::settle(app));
  ASSERT_EQ(app.git.staged_files.size(), 1u);
  EXPECT_EQ(app.git.staged_files[0].path, "a.txt");

  // Main panel: scrolling keys move the diff, not the selection.
  input::handle_event(KeyEvent::key(KeyCode::BackTab), app);
  input::handle_event(KeyEvent::key(KeyCode::PageDown), app);
  EXPECT_EQ(app.git.diff.scroll, 20u);
  input::handle_event(KeyEvent::key(KeyCode::Right, Mods::Shift), app);
  EXPECT_EQ(app.git.diff.hscroll, 10u);
  input::handle_event(KeyEvent::key(KeyCode::Home), app);
  EXPECT_EQ(app.git.diff.hscroll, 0u);
  EXPECT_EQ(app.git.selected_file, "b.txt");

  bool side = app.git.diff.side_by_side;
  input::handle_event(KeyEvent::character(U'm'), app);
  EXPECT_NE(app.git.diff.side_by_side, side);
  ASSERT_TRUE(appfix::settle(app));
}

// L switches the language on the spot (the next frame is in it) and remembers the choice;
// while the Search tab's query is being typed, L is a letter of the query.
TEST(GlobalKeys, LSwitchesTheLanguageAndRemembersIt) {
  Fixture f;
  auto tab_bar = [&] {
    tui::Buffer buf(tui::Rect{0, 0, 100, 10});
    tui::Frame frame(buf);
    ui::render(frame, f.app, input::help_rows());
    return buf.row_text(1);
  };
  ASSERT_EQ(i18n::lang(), i18n::Lang::English);
  f.ch(U'L', Mods::Shift);
  EXPECT_EQ(i18n::lang(), i18n::Lang::Chinese);
  EXPECT_EQ(prefs::get("ui.lang"), "zh");
  EXPECT_NE(tab_bar().find("文件"), std::string::npos) << tab_bar();
  ASSERT_NE(f.app.current_toast(), nullptr);
  EXPECT_EQ(f.app.current_toast()->message, "界面语言：中文（按 L 切换）");
  f.ch(U'L');
  EXPECT_EQ(i18n::lang(), i18n::Lang::English);
  EXPECT_EQ(prefs::get("ui.lang"), "en");
  EXPECT_NE(tab_bar().find("Files"), std::string::npos) << tab_bar();

  f.app.set_active_tab(Tab::Search);
  f.app.global_search.input_focused = true;
  f.app.focus_main = false;
  f.ch(U'L', Mods::Shift);
  EXPECT_EQ(i18n::lang(), i18n::Lang::English);
  EXPECT_EQ(f.app.global_search.query, "L");
}

// s and u keep the selection at its place in the list: the next file of the section takes
// it, the previous one at the end, and the file's new entry when the section empties.
TEST(GitTabKeys, StagingKeepsTheSelectionsPlaceInTheList) {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) repo.write(name, "1\n");
  repo.commit_all("one");
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) repo.write(name, "2\n");
  App app(Theme::dark(), AppOptions{repo.path(), {}});
  app.set_active_tab(Tab::Git);
  ASSERT_TRUE(appfix::settle(app));
  ASSERT_EQ(app.git.unstaged_files.size(), 3u);
  app.git.select_file("a.txt", false);
  struct Step {
    char32_t key;
    std::pair<std::string, bool> selected_after;  // path, staged
  };
  const Step steps[] = {
      {U's', {"b.txt", false}},                           // the next file
      {U's', {"c.txt", false}}, {U's', {"c.txt", true}},  // the last one: it goes along to the staged section
      {U'u', {"b.txt", true}},                            // the last staged one: the previous file
      {U'u', {"a.txt", true}},  {U'u', {"a.txt", false}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(1, static_cast<char>(step.key)) + " -> " + step.selected_after.first);
    input::handle_event(KeyEvent::character(step.key), app);
    ASSERT_TRUE(app.git.selected_file);
    EXPECT_EQ(std::make_pair(*app.git.selected_file, app.git.selected_is_staged), step.selected_after);
    ASSERT_TRUE(appfix::settle(app));
    EXPECT_EQ(std::make_pair(*app.git.selected_file, app.git.selected_is_staged), step.selected_after)
        << "the new status keeps it";
  }
}

// A click focuses what it clicked: a file clicked in the list while the diff had the focus
// takes the keys (Down then moves in the list, not in the diff), and a click in the diff
// gives them back to the diff.
TEST(GitTabKeys, AClickFocusesThePanelClicked) {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) repo.write(name, "1\n2\n3\n");
  repo.commit_all("one");
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) repo.write(name, "1\nx\n3\n");
  App app(Theme::dark(), AppOptions{repo.path(), {}});
  app.set_active_tab(Tab::Git);
  ASSERT_TRUE(appfix::settle(app));
  app.git.select_file("a.txt", false);
  ASSERT_TRUE(appfix::settle(app));
  tui::Buffer buf(tui::Rect{0, 0, 100, 30});
  auto draw = [&] {
    tui::Frame frame(buf);
    ui::render(frame, app, {});
  };
  auto region_of = [&](std::string_view id, std::string_view path) -> std::optional<Region> {
    for (const Region& r : app.hit_registry.regions()) {
      const auto* c = std::get_if<click::Command>(&r.action);
      if (!c || c->command.id != id) continue;
      if (path.empty() || c->command.args.get_string("path") == path) return r;
    }
    return std::nullopt;
  };
  draw();
  input::handle_event(KeyEvent::key(KeyCode::BackTab), app);
  ASSERT_TRUE(app.focus_main);
  const auto row_b = region_of("git.selectFile", "b.txt");
  ASSERT_TRUE(row_b);
  input::handle_event(MouseEvent{MouseKind::Down, MouseButton::Left, row_b->x, row_b->y, {}}, app, {100});
  input::handle_event(MouseEvent{MouseKind::Up, MouseButton::Left, row_b->x, row_b->y, {}}, app, {100});
  EXPECT_FALSE(app.focus_main);
  EXPECT_EQ(app.git.selected_file, "b.txt");
  input::handle_event(KeyEvent::key(KeyCode::Down), app);
  EXPECT_EQ(app.git.selected_file, "c.txt");

  ASSERT_TRUE(appfix::settle(app));
  draw();
  const auto line = region_of("git.diff.cursorTo", "");
  ASSERT_TRUE(line);
  input::handle_event(MouseEvent{MouseKind::Down, MouseButton::Left, line->x, line->y, {}}, app, {100});
  EXPECT_TRUE(app.focus_main);
}

}  // namespace
}  // namespace quor
