// The frame's chrome drawn into a buffer: title bar, tab bar with its click regions, body
// split, status line rules and the help overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "appfix/app_fixture.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "core/utf8.h"
#include "gitfix/git_fixture.h"
#include "input/key_tables.h"
#include "input/modes.h"
#include "tui/terminal.h"
#include "tui/width.h"
#include "ui/base/keymap.h"
#include "ui/chrome/render.h"
#include "ui/screen.h"
#include "ui/tabs.h"

namespace quor {
namespace {

tui::Buffer draw(App& app, std::uint16_t w, std::uint16_t h) {
  tui::Buffer buf(tui::Rect{0, 0, w, h});
  tui::Frame frame(buf);
  ui::render(frame, app, input::help_rows(), input::status_hints);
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
  // The directory's name, and that it is no repository.
  EXPECT_EQ(trimmed(buf.row_text(0)), " quor  plain  Not a git repository");
  EXPECT_EQ(buf.row_text(1), " ≣ Files │ ⌕ Search │ ◫ Git │ ◉ Graph " + std::string(120 - 38 - 31, ' ') +
                                 " 1:Files 2:Search 3:Git 4:Graph");
  // The active tab (Files) is drawn bold on its own background; the others dimmer, on the bar.
  EXPECT_EQ(buf.cell(2, 1)->bg, f.app.theme.active_tab_bg);
  EXPECT_TRUE(tui::has(buf.cell(2, 1)->modifier, tui::Modifier::Bold));
  EXPECT_EQ(buf.cell(14, 1)->fg, f.app.theme.bar_hint);
  EXPECT_EQ(buf.cell(14, 1)->bg, f.app.theme.bar_bg);
  // The product badge.
  EXPECT_EQ(buf.cell(1, 0)->fg, f.app.theme.on_badge);
  EXPECT_EQ(buf.cell(1, 0)->bg, f.app.theme.primary_bg);
}

TEST(RenderChrome, TabLabelsRegisterRegionsExactlyTheirWidth) {
  NoRepo f;
  draw(f.app, 120, 40);
  struct Case {
    std::uint16_t col;
    std::optional<Tab> tab;
  } cases[] = {// " ≣ Files " is 9 columns, " ⌕ Search " 10, " ◫ Git " 7, " ◉ Graph " 9, "│" between.
               {0, Tab::Files},   {8, Tab::Files},    {9, std::nullopt}, {10, Tab::Search},
               {19, Tab::Search}, {20, std::nullopt}, {21, Tab::Git},    {27, Tab::Git},
               {29, Tab::Graph},  {37, Tab::Graph},   {38, std::nullopt}};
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

// The tab bar is drawn from the table it is handed: a tab more gets its label, its click
// region after the others and its digit in the hint, in both languages.
TEST(RenderChrome, TabBarAndHintFollowTheTabTable) {
  std::vector<ui::TabView> tabs(ui::tab_views().begin(), ui::tab_views().end());
  ui::TabView more = tabs.back();
  more.tab = Tab::Files;  // any tab: the test looks at the bar only
  more.label = {" ⑂ Branches ", " ⑂ 分支 "};
  more.plain_label = {" Branches ", " 分支 "};
  tabs.push_back(more);
  struct Case {
    i18n::Lang lang;
    std::string bar, hint;
  } cases[] = {
      {i18n::Lang::English, " ≣ Files │ ⌕ Search │ ◫ Git │ ◉ Graph │ ⑂ Branches ",
       " 1:Files 2:Search 3:Git 4:Graph 5:Branches"},
      {i18n::Lang::Chinese, " ≣ 文件 │ ⌕ 搜索 │ ◫ Git │ ◉ 图表 │ ⑂ 分支 ", " 1:文件 2:搜索 3:Git 4:图表 5:分支"},
  };
  for (const Case& c : cases) {
    appfix::Isolated env(c.lang);
    auto dir = env.home() / "plain";
    std::filesystem::create_directories(dir);
    App app(Theme::dark(), AppOptions{dir, {}});
    tui::Buffer buf(tui::Rect{0, 0, 120, 10});
    tui::Frame frame(buf);
    ui::render_frame(frame, app, input::help_rows(), tabs, ui::view_context(app));
    const std::string row = buf.row_text(1);
    EXPECT_EQ(row.rfind(c.bar, 0), 0u) << row;
    EXPECT_EQ(trimmed(row).substr(trimmed(row).size() - c.hint.size()), c.hint) << row;
    // Five tab regions, side by side, the last one as wide as its label.
    std::vector<std::uint16_t> starts;
    std::uint16_t last_width = 0;
    for (const Region& r : app.hit_registry.regions())
      if (std::holds_alternative<click::SwitchTab>(r.action)) {
        starts.push_back(r.x);
        last_width = r.width;
      }
    ASSERT_EQ(starts.size(), 5u);
    EXPECT_EQ(last_width, tui::str_width(i18n::t(more.label)));
    EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
  }
}

// With "ui.icons" = "false" the labels are plain words, and each click region still covers
// exactly its label.
TEST(RenderChrome, PlainTabLabelsWithoutIconsKeepTheirClickRegions) {
  appfix::Isolated env;
  prefs::set("ui.icons", "false");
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
  EXPECT_EQ(trimmed(buf.row_text(0)), " quor  repo  ⌥ main");
  EXPECT_EQ(buf.cell(16, 0)->fg, app.theme.accent);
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

// When the terminal's background is unknown (it may be light), the frame is drawn on the
// theme's own background: no cell is left to the terminal's colours, and every letter reads
// on what is behind it, on every tab.
TEST(RenderChrome, UnknownBackgroundPaintsEveryCellReadably) {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  repo.write("notes.txt", "plain body text\n");
  repo.commit_all("one");
  repo.write("notes.txt", "changed body text\n");
  App app(Theme::own_background(), AppOptions{repo.path(), {}});
  ASSERT_TRUE(app.theme.paints_background());
  for (Tab tab : {Tab::Files, Tab::Search, Tab::Git, Tab::Graph}) {
    SCOPED_TRACE(static_cast<int>(tab));
    app.set_active_tab(tab);
    ASSERT_TRUE(appfix::settle(app));
    tui::Buffer buf = draw(app, 100, 20);
    app.theme.finish(buf);
    int letters = 0;
    for (std::uint16_t y = 0; y < 20; ++y) {
      for (std::uint16_t x = 0; x < 100; ++x) {
        const tui::Cell& c = *buf.cell(x, y);
        ASSERT_NE(c.fg.kind, tui::Color::Kind::Reset) << "column " << x << ", row " << y;
        ASSERT_NE(c.bg.kind, tui::Color::Kind::Reset) << "column " << x << ", row " << y;
        if (c.symbol.size() != 1 || !std::isalnum(static_cast<unsigned char>(c.symbol[0]))) continue;
        ++letters;
        EXPECT_GE(contrast_ratio(c.fg, c.bg), 4.5) << "'" << c.symbol << "' at column " << x << ", row " << y;
      }
    }
    EXPECT_GT(letters, 50);
  }
}

// The symbols of the frame are ones the monospace fonts terminals start with carry (DejaVu
// Sans Mono, Debian's default, and Menlo, made from it), so that none is drawn as an empty
// box; and "ui.icons" = "false" leaves the title and the tab bar with words only.
bool cjk(char32_t c) { return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF); }

std::u32string symbols_of(const tui::Buffer& buf, std::uint16_t from_row, std::uint16_t to_row) {
  std::u32string out;
  for (std::uint16_t y = from_row; y < to_row; ++y) {
    for (std::uint16_t x = 0; x < buf.area().width; ++x) {
      utf8::for_each(buf.cell(x, y)->symbol, [&](char32_t c, std::size_t, std::size_t) {
        if (c >= 0x80 && !cjk(c) && out.find(c) == std::u32string::npos) out.push_back(c);
      });
    }
  }
  return out;
}

TEST(RenderChrome, EverySymbolDrawnIsInTheCommonMonospaceFonts) {
  // Checked one by one with `fc-list :charset=XXXX` against DejaVu Sans Mono.
  const std::u32string common = U"─│┌┐└┘├┤┬┴┼╭╮╯╰·…←→↑↓↔↻↺⊞⊟⌕⌥≣◫◉▸▾●○⚠✖✕❐♻⌄›−⋯⌫▌✓";
  appfix::Isolated env;
  gitfix::TempRepo repo;
  repo.write("src/a.txt", "one\n");
  repo.write("b.txt", "two\n");
  repo.commit_all("first");
  repo.write("src/a.txt", "changed\n");
  repo.write("c.txt", "new\n");
  repo.git("add", "c.txt");
  for (i18n::Lang lang : {i18n::Lang::English, i18n::Lang::Chinese}) {
    i18n::set_lang_for_testing(lang);
    App app(Theme::dark(), AppOptions{repo.path(), {}});
    for (Tab tab : {Tab::Files, Tab::Search, Tab::Git, Tab::Graph}) {
      app.set_active_tab(tab);
      ASSERT_TRUE(appfix::settle(app));
      for (bool help : {false, true}) {
        app.show_help = help;
        const tui::Buffer buf = draw(app, 120, 45);
        for (char32_t c : symbols_of(buf, 0, 45))
          EXPECT_NE(common.find(c), std::u32string::npos)
              << "U+" << std::hex << std::uppercase << static_cast<unsigned>(c) << " (" << utf8::encode(c)
              << ") on tab " << std::dec << static_cast<int>(tab) << (help ? " with the help" : "");
      }
    }
    prefs::set("ui.icons", "false");
    App plain(Theme::dark(), AppOptions{repo.path(), {}});
    const tui::Buffer buf = draw(plain, 120, 10);
    EXPECT_EQ(symbols_of(buf, 0, 2), U"│") << buf.row_text(0) << "\n" << buf.row_text(1);
    EXPECT_NE(buf.row_text(0).find("main"), std::string::npos) << buf.row_text(0);
    // The key's older name still turns them off.
    prefs::set("ui.icons", "");
    prefs::set("ui.tab_icons", "false");
    App legacy(Theme::dark(), AppOptions{repo.path(), {}});
    EXPECT_EQ(symbols_of(draw(legacy, 120, 10), 0, 2), U"│");
    prefs::set("ui.tab_icons", "");
    ASSERT_TRUE(appfix::settle(app));
    ASSERT_TRUE(appfix::settle(plain));
    ASSERT_TRUE(appfix::settle(legacy));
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
  // "  " + "" + " ", then the Files tree's key hints at the right end.
  const std::string hints = " Enter:open r:refresh F2:rename d:trash h:help q:quit ";
  EXPECT_EQ(idle.row_text(9), "   " + std::string(100 - 3 - hints.size(), ' ') + hints);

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

// Outside a repository the Git and the Graph tab both say so, rather than showing empty
// lists ("(no commits)").
TEST(RenderChrome, NoRepositoryGitAndGraphTabs) {
  NoRepo f;
  for (Tab tab : {Tab::Git, Tab::Graph}) {
    f.app.active_tab = tab;
    tui::Buffer buf = draw(f.app, 100, 12);
    std::string all;
    for (std::uint16_t y = 2; y < 11; ++y) all += buf.row_text(y) + "\n";
    EXPECT_NE(all.find("Not a git repository"), std::string::npos) << all;
    EXPECT_NE(all.find("Run `git init` to initialise one, or open quor inside a git repo."), std::string::npos) << all;
    EXPECT_EQ(all.find("no commits"), std::string::npos) << all;
  }
}

TEST(RenderHelp, AllRowsInATallTerminalAndAsManyAsFitInASmallOne) {
  NoRepo f;
  f.app.show_help = true;
  tui::Buffer big = draw(f.app, 120, 60);
  // 52 entries, the permanent delete's key on two lines: 55 rows with the borders, centred.
  ASSERT_EQ(input::help_rows().size(), 52u) << "every row of the catalogue is bound by some table today";
  const tui::Rect box = tui::Rect{0, 0, 120, 60}.centered(72, 55);
  EXPECT_NE(big.row_text(box.y).find(" Keybindings "), std::string::npos);
  EXPECT_NE(big.row_text(box.y + 1).find("│q / Ctrl+C              Quit   "), std::string::npos);
  const std::uint16_t last = static_cast<std::uint16_t>(box.bottom() - 2);
  EXPECT_NE(big.row_text(last - 2).find("Ctrl+Z                  Suspend (fg in the shell resumes)"),
            std::string::npos);
  EXPECT_NE(big.row_text(last - 1).find("L                       Switch the language (English / Chinese)"),
            std::string::npos);
  EXPECT_NE(big.row_text(last).find("any key                 Close help"), std::string::npos);
  EXPECT_EQ(big.cell(25, box.y + 1)->fg, tui::colors::Yellow);
  // The keys that were missing: the editor, the find, the prompts, the commit panel.
  std::string all;
  for (std::uint16_t y = box.y; y < box.bottom(); ++y) all += big.row_text(y) + "\n";
  for (const char* want :
       {"Enter / e               Open the file in your editor", "/                       Find in the focused view",
        "?                       Find backwards", "n / N                   Next / previous match",
        "y                       Yes to the open prompt", "Esc / n                 No: close the open prompt",
        "Ctrl+S / Ctrl+Enter     Commit (commit panel)", "Alt+A                   Amend the last commit",
        "Tab                     Next tab: Files → Search → Git → Graph",
        "Shift+Tab               Switch focused panel (sidebar ↔ main panel)",
        "V                       Visual mode: commits (Graph), lines (diff)",
        "Shift+Click             Extend the range to the clicked commit"})
    EXPECT_NE(all.find(want), std::string::npos) << want << "\n" << all;
  EXPECT_EQ(all.find("Shift+Click: "), std::string::npos) << "the key is not said twice";
  EXPECT_EQ(all.find("editor)"), std::string::npos) << "there is no editor panel";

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
    tui::Buffer buf = draw(app, 80, 60);
    // Every entry on a line of its own, the permanent delete's key on two, and the borders.
    const auto box_height = static_cast<std::uint16_t>(input::help_rows().size() + 3);
    const tui::Rect inner = tui::Rect{0, 0, 80, 60}.centered(72, box_height).inner({1, 1});
    std::string keys;  // every key column's text, lines joined
    for (std::uint16_t y = inner.y; y < inner.bottom(); ++y) {
      std::string key;
      for (std::uint16_t x = inner.x; x < inner.x + 24; ++x) key += buf.cell(x, y)->symbol;
      while (!key.empty() && key.back() == ' ') key.pop_back();
      keys += key + " ";
      EXPECT_EQ(buf.cell(inner.x + 23, y)->symbol, " ") << "row " << y << ": " << buf.row_text(y);
    }
    for (const ui::keymap::HelpLine& e : input::help_rows()) {
      std::string want(ui::keymap::key_text(e));
      std::erase(want, ' ');
      std::string got = keys;
      std::erase(got, ' ');
      EXPECT_NE(got.find(want), std::string::npos) << want;
    }
  }
  // The long key of the permanent delete takes two lines, its description on the first.
  NoRepo f;
  f.app.show_help = true;
  tui::Buffer buf = draw(f.app, 80, 60);
  std::uint16_t row = 0;
  for (std::uint16_t y = 0; y < 60; ++y)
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
  tui::Buffer buf = draw(app, 100, 60);
  // Every description starts in the column after the 24-column key field, whatever the key's
  // characters, and the right border stays in its column on every row.
  tui::Rect box = tui::Rect{0, 0, 100, 60}.centered(72, static_cast<std::uint16_t>(input::help_rows().size() + 3));
  for (std::uint16_t y = box.y + 1; y + 1 < box.bottom(); ++y) {
    EXPECT_EQ(buf.cell(box.right() - 1, y)->symbol, "│") << "row " << y;
  }
  std::string tabs = buf.row_text(1);
  EXPECT_EQ(tabs.substr(0, std::string(" ≣ 文件 │ ⌕ 搜索 │").size()), " ≣ 文件 │ ⌕ 搜索 │");
  // Behind the help the keys are its own; without it, the tree's hints in Chinese, whole.
  EXPECT_EQ(buf.row_text(59).find(":"), std::string::npos);
  app.show_help = false;
  buf = draw(app, 100, 60);
  EXPECT_NE(buf.row_text(59).find(" Enter:打开 r:刷新 F2:重命名 d:移到回收站 h:帮助 q:退出 "), std::string::npos);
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
