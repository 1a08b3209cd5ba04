// The frame's chrome drawn into a buffer: title bar, tab bar with its click regions, body
// split, status line rules and the help overlay.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "appfix/app_fixture.h"
#include "core/prefs.h"
#include "gitfix/git_fixture.h"
#include "input/key_tables.h"
#include "tui/terminal.h"
#include "tui/width.h"
#include "ui/base/keymap.h"
#include "ui/chrome/render.h"
#include "ui/screen.h"

namespace quor {
namespace {

tui::Buffer draw(App& app, std::uint16_t w, std::uint16_t h) {
  tui::Buffer buf(tui::Rect{0, 0, w, h});
  tui::Frame frame(buf);
  ui::render(frame, app, input::help_rows());
  return buf;
}

// An App outside any repository, in a fresh directory.
struct NoRepo {
  appfix::Isolated env;
  std::filesystem::path dir = env.home() / "plain";
  App app{Theme::dark(), AppOptions{(std::filesystem::create_directories(dir), dir), {}}};
};

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(RenderChrome, TitleAndTabBarOutsideARepository) {
  NoRepo f;
  tui::Buffer buf = draw(f.app, 120, 40);
  EXPECT_EQ(trimmed(buf.row_text(0)), " quor  —");
  EXPECT_EQ(buf.row_text(1), " 📁 Files │ 🔎 Search │ ⎇ Git │ ⑂ Graph " + std::string(120 - 40 - 31, ' ') +
                                 " 1:Files 2:Search 3:Git 4:Graph");
  // The active tab (Files) is drawn bold on colour 3; the others in colour 2 on colour 0.
  EXPECT_EQ(buf.cell(2, 1)->bg, f.app.theme[3]);
  EXPECT_TRUE(tui::has(buf.cell(2, 1)->modifier, tui::Modifier::Bold));
  EXPECT_EQ(buf.cell(14, 1)->fg, f.app.theme[2]);
  EXPECT_EQ(buf.cell(14, 1)->bg, f.app.theme[0]);
  // The product badge.
  EXPECT_EQ(buf.cell(1, 0)->fg, f.app.theme[18]);
  EXPECT_EQ(buf.cell(1, 0)->bg, f.app.theme[19]);
}

TEST(RenderChrome, TabLabelsRegisterRegionsExactlyTheirWidth) {
  NoRepo f;
  draw(f.app, 120, 40);
  struct Case {
    std::uint16_t col;
    std::optional<Tab> tab;
  } cases[] = {// " 📁 Files " is 10 columns, " 🔎 Search " 11, " ⎇ Git " 7, " ⑂ Graph " 9, "│" between.
               {0, Tab::Files},   {9, Tab::Files},    {10, std::nullopt}, {11, Tab::Search},
               {21, Tab::Search}, {22, std::nullopt}, {23, Tab::Git},     {29, Tab::Git},
               {31, Tab::Graph},  {39, Tab::Graph},   {40, std::nullopt}};
  for (const auto& c : cases) {
    auto hit = f.app.hit_registry.hit_test(c.col, 1);
    if (!c.tab) {
      EXPECT_FALSE(hit && std::holds_alternative<click::SwitchTab>(*hit)) << "column " << c.col;
      continue;
    }
    ASSERT_TRUE(hit) << "column " << c.col;
    ASSERT_TRUE(std::holds_alternative<click::SwitchTab>(*hit)) << "column " << c.col;
    EXPECT_EQ(std::get<click::SwitchTab>(*hit).tab, *c.tab) << "column " << c.col;
  }
}

// With "ui.tab_icons" = "false" (fonts without the icons) the labels are plain words, and
// each click region still covers exactly its label.
TEST(RenderChrome, PlainTabLabelsWithoutIconsKeepTheirClickRegions) {
  appfix::Isolated env;
  prefs::set("ui.tab_icons", "false");
  auto dir = env.home() / "plain";
  std::filesystem::create_directories(dir);
  App app(Theme::dark(), AppOptions{dir, {}});
  tui::Buffer buf = draw(app, 120, 40);
  EXPECT_EQ(buf.row_text(1).rfind(" Files │ Search │ Git │ Graph ", 0), 0u) << buf.row_text(1);
  struct Case {
    std::uint16_t col;
    std::optional<Tab> tab;
  } cases[] = {{0, Tab::Files},    {6, Tab::Files},    {7, std::nullopt}, {8, Tab::Search},
               {15, Tab::Search},  {16, std::nullopt}, {17, Tab::Git},    {21, Tab::Git},
               {22, std::nullopt}, {23, Tab::Graph},   {29, Tab::Graph},  {30, std::nullopt}};
  for (const auto& c : cases) {
    auto hit = app.hit_registry.hit_test(c.col, 1);
    const auto* tab = hit ? std::get_if<click::SwitchTab>(&*hit) : nullptr;
    EXPECT_EQ(tab ? std::optional<Tab>(tab->tab) : std::nullopt, c.tab) << "column " << c.col;
  }
}

TEST(RenderChrome, TitleInsideARepositoryShowsNameAndBranch) {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  repo.write("a.txt", "a\n");
  repo.commit_all("one");
  App app(Theme::dark(), AppOptions{repo.path(), {}});
  tui::Buffer buf = draw(app, 80, 10);
  EXPECT_EQ(trimmed(buf.row_text(0)), " quor  repo  ⎇ main");
  EXPECT_EQ(buf.cell(16, 0)->fg, app.theme[17]);
  ASSERT_TRUE(appfix::settle(app));
}

// Shift+Tab moves the keyboard focus between the sidebar and the main panel: every tab shows
// where it is.
TEST(RenderChrome, EveryTabShowsWhichPanelHasTheFocus) {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  repo.write("a.txt", "a\n");
  repo.commit_all("one");
  repo.write("a.txt", "b\n");
  App app(Theme::dark(), AppOptions{repo.path(), {}});
  for (Tab tab : {Tab::Files, Tab::Search, Tab::Git, Tab::Graph}) {
    SCOPED_TRACE(static_cast<int>(tab));
    app.set_active_tab(tab);
    ASSERT_TRUE(appfix::settle(app));
    if (tab == Tab::Git) {
      app.git.select_file("a.txt", false);
      ASSERT_TRUE(appfix::settle(app));
    }
    if (tab == Tab::Search) {
      app.global_search.query = "b";
      app.global_search.edited();
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (app.global_search.hits.empty() && std::chrono::steady_clock::now() < deadline) {
        app.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_FALSE(app.global_search.hits.empty());
      ASSERT_TRUE(appfix::settle(app));
    }
    app.focus_main = false;
    const tui::Buffer sidebar = draw(app, 120, 30);
    app.focus_main = true;
    const tui::Buffer main = draw(app, 120, 30);
    int differing = 0;
    for (std::uint16_t y = 0; y < 30; ++y)
      for (std::uint16_t x = 0; x < 120; ++x) differing += !(*sidebar.cell(x, y) == *main.cell(x, y));
    EXPECT_GT(differing, 0);
  }
}

TEST(RenderChrome, NarrowTerminalDropsTheTabHintAndKeepsTheMinimumSplit) {
  NoRepo f;
  tui::Buffer buf = draw(f.app, 30, 10);
  EXPECT_EQ(buf.row_text(1).find("1:Files"), std::string::npos);
  EXPECT_EQ(ui::split_body(30, 30).sidebar, 10);
  EXPECT_EQ(ui::split_body(30, 30).main, 20);
  EXPECT_EQ(ui::split_body(200, 30).sidebar, 60);
  EXPECT_EQ(ui::split_body(15, 30).sidebar, 0);
  EXPECT_EQ(ui::split_body(100, 80).sidebar, 80);
}

TEST(RenderChrome, DividerRegionStraddlesTheBoundary) {
  NoRepo f;
  draw(f.app, 100, 20);
  // Sidebar 30 columns: its last column (29) and the main panel's first (30).
  for (std::uint16_t col : {29, 30}) {
    auto hit = f.app.hit_registry.hit_test(col, 5);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(std::holds_alternative<click::StartSidebarResize>(*hit));
  }
  auto miss = f.app.hit_registry.hit_test(31, 5);
  EXPECT_FALSE(miss && std::holds_alternative<click::StartSidebarResize>(*miss));
}

TEST(RenderChrome, StatusLineRules) {
  NoRepo f;
  tui::Buffer idle = draw(f.app, 100, 10);
  // "  " + "" + " ", then width − 60 spaces, then the hint.
  EXPECT_EQ(idle.row_text(9), "   " + std::string(40, ' ') + " q:quit Tab:switch s:stage u:unstage r:refresh h:help " +
                                  std::string(3, ' '));

  f.app.active_tab = Tab::Git;
  f.app.git.status_slot.settle_error("could not find repository");
  tui::Buffer err = draw(f.app, 100, 10);
  EXPECT_EQ(err.row_text(9).substr(0, 40), "  git error: could not find repository  ");
  EXPECT_EQ(err.cell(2, 9)->fg, tui::colors::Cyan);

  f.app.push_toast("Push failed: rejected", Toast::Kind::Error);
  tui::Buffer toast = draw(f.app, 100, 10);
  EXPECT_EQ(toast.row_text(9).substr(0, 24), "  Push failed: rejected ");
  EXPECT_EQ(toast.cell(2, 9)->fg, tui::colors::Red);

  f.app.select_mode = true;  // wins over the toast
  tui::Buffer select = draw(f.app, 100, 10);
  EXPECT_EQ(trimmed(select.row_text(9)), " SELECT   Drag to select text, press v to exit select mode");
  EXPECT_EQ(select.cell(1, 9)->bg, tui::colors::Yellow);
}

TEST(RenderChrome, LongStatusTextPushesTheHintOffTheEdge) {
  NoRepo f;
  f.app.push_toast(std::string(90, 'x'), Toast::Kind::Info);
  tui::Buffer buf = draw(f.app, 80, 10);
  EXPECT_EQ(buf.row_text(9), "  " + std::string(78, 'x'));
}

TEST(RenderChrome, NoRepositoryGitTab) {
  NoRepo f;
  f.app.active_tab = Tab::Git;
  tui::Buffer buf = draw(f.app, 100, 12);
  std::string all;
  for (const auto& l : buf.lines()) all += l + "\n";
  EXPECT_NE(all.find("Not a git repository"), std::string::npos);
  EXPECT_NE(all.find("Run `git init` to initialise one, or open quor inside a git repo."), std::string::npos);
}

TEST(RenderHelp, AllRowsInATallTerminalAndAsManyAsFitInASmallOne) {
  NoRepo f;
  f.app.show_help = true;
  tui::Buffer big = draw(f.app, 120, 48);
  // 43 entries, the permanent delete's key on two lines, centred in 48: the border at row 1,
  // rows 2..45, the bottom border at row 46.
  EXPECT_NE(big.row_text(1).find(" Keybindings "), std::string::npos);
  // Every row of the catalogue is bound by some table today.
  ASSERT_EQ(input::help_rows().size(), 43u);
  EXPECT_NE(big.row_text(2).find("│q / Ctrl+C              Quit   "), std::string::npos);
  EXPECT_NE(big.row_text(44).find("Ctrl+Z                  Suspend (fg in the shell resumes)"), std::string::npos);
  EXPECT_NE(big.row_text(45).find("any key                 Close help"), std::string::npos);
  EXPECT_EQ(big.cell(25, 2)->fg, tui::colors::Yellow);

  tui::Buffer small = draw(f.app, 80, 20);
  // Help box is 20 rows: 18 inner rows, so the 18th entry is the last one shown.
  EXPECT_NE(small.row_text(18).find("Home / End"), std::string::npos);
  EXPECT_EQ(small.row_text(19).find("Shift+Wheel"), std::string::npos);
}

// A key text wider than the key column breaks after a separator onto a line of its own: at 80
// columns every key is drawn whole, and the column before each description is blank.
TEST(RenderHelp, LongKeyTextsWrapInsteadOfRunningIntoTheirDescription) {
  for (i18n::Lang lang : {i18n::Lang::English, i18n::Lang::Chinese}) {
    appfix::Isolated env(lang);
    auto dir = env.home() / "plain";
    std::filesystem::create_directories(dir);
    App app(Theme::dark(), AppOptions{dir, {}});
    app.show_help = true;
    tui::Buffer buf = draw(app, 80, 46);
    // Every entry on a line of its own, the permanent delete's key on two, and the borders.
    const auto box_height = static_cast<std::uint16_t>(input::help_rows().size() + 3);
    const tui::Rect inner = tui::Rect{0, 0, 80, 46}.centered(72, box_height).inner({1, 1});
    std::string keys;  // every key column's text, lines joined
    for (std::uint16_t y = inner.y; y < inner.bottom(); ++y) {
      std::string key;
      for (std::uint16_t x = inner.x; x < inner.x + 24; ++x) key += buf.cell(x, y)->symbol;
      while (!key.empty() && key.back() == ' ') key.pop_back();
      keys += key + " ";
      EXPECT_EQ(buf.cell(inner.x + 23, y)->symbol, " ") << "row " << y << ": " << buf.row_text(y);
    }
    for (const ui::keymap::Entry* e : input::help_rows()) {
      std::string want(ui::keymap::key_text(*e));
      std::erase(want, ' ');
      std::string got = keys;
      std::erase(got, ' ');
      EXPECT_NE(got.find(want), std::string::npos) << want;
    }
  }
  // The long key of the permanent delete takes two lines, its description on the first.
  NoRepo f;
  f.app.show_help = true;
  tui::Buffer buf = draw(f.app, 80, 45);
  std::uint16_t row = 0;
  for (std::uint16_t y = 0; y < 45; ++y)
    if (buf.row_text(y).find("Shift+D / Shift+Del /") != std::string::npos) row = y;
  ASSERT_NE(row, 0);
  EXPECT_NE(buf.row_text(row).find("Delete permanently"), std::string::npos);
  EXPECT_NE(buf.row_text(row + 1).find("│Shift+⌫ "), std::string::npos);
}

TEST(RenderHelp, ChineseHelpKeepsEveryWideCharacterWhole) {
  appfix::Isolated env(i18n::Lang::Chinese);
  auto dir = env.home() / "plain";
  std::filesystem::create_directories(dir);
  App app(Theme::dark(), AppOptions{dir, {}});
  app.show_help = true;
  tui::Buffer buf = draw(app, 100, 50);
  // Every description starts in the column after the 24-column key field, whatever the key's
  // characters, and the right border stays in its column on every row.
  tui::Rect box = tui::Rect{0, 0, 100, 50}.centered(72, static_cast<std::uint16_t>(input::help_rows().size() + 3));
  for (std::uint16_t y = box.y + 1; y + 1 < box.bottom(); ++y) {
    EXPECT_EQ(buf.cell(box.right() - 1, y)->symbol, "│") << "row " << y;
  }
  std::string tabs = buf.row_text(1);
  EXPECT_EQ(tabs.substr(0, std::string(" 📁 文件 │ 🔎 搜索 │").size()), " 📁 文件 │ 🔎 搜索 │");
  EXPECT_NE(buf.row_text(49).find(" q:退出 Tab:切换 s:暂存 u:取消 r:刷新 h:帮助 "), std::string::npos);
}

TEST(RenderChrome, TinyTerminalsDoNotCrash) {
  NoRepo f;
  f.app.show_help = true;
  for (auto [w, h] : {std::pair<std::uint16_t, std::uint16_t>{1, 1}, {20, 5}, {300, 100}, {0, 0}, {5, 2}}) {
    for (Tab t : {Tab::Files, Tab::Search, Tab::Git, Tab::Graph}) {
      f.app.active_tab = t;
      tui::Buffer buf = draw(f.app, w, h);
      EXPECT_EQ(buf.area().width, w);
    }
  }
}

}  // namespace
}  // namespace quor
