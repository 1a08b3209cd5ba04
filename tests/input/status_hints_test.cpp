// The status line's key hints, as the key routing sees the focused panel: per tab and side
// the keys that run there now, nothing a layer above takes, and the look of the line.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "appfix/app_fixture.h"
#include "gitfix/git_fixture.h"
#include "input/dispatch.h"
#include "input/modes.h"
#include "tui/terminal.h"
#include "tui/width.h"
#include "ui/screen.h"

namespace quor::status_hints_test {

using i18n::Lang;

struct HintsRepo : ::testing::Test {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  std::optional<App> app;

  void SetUp() override {
    repo.write("a.txt", "one\n");
    repo.commit_all("first");
    repo.write("a.txt", "two\n");
    app.emplace(Theme::dark(), AppOptions{repo.path(), {}});
    ASSERT_TRUE(appfix::settle(*app));
  }
  void show(Tab tab, bool main) {
    app->set_active_tab(tab);
    app->focus_main = main;
    ASSERT_TRUE(appfix::settle(*app));
  }
  std::string hints(Lang lang = Lang::English) {
    std::vector<ui::Hint> out;
    input::status_hints(*app, app->focus_main ? ui::Side::Main : ui::Side::Sidebar, out);
    return ui::hints_text(out, lang);
  }
  tui::Buffer draw(std::uint16_t width) {
    tui::Buffer buf(tui::Rect{0, 0, width, 12});
    tui::Frame frame(buf);
    ui::render(frame, *app, {}, input::status_hints);
    return buf;
  }
};

TEST_F(HintsRepo, EachTabAndPanelNamesItsOwnKeysThenQuitAndHelp) {
  struct Case {
    Tab tab;
    bool main;
    Lang lang;
    std::string expected;
  };
  const Case cases[] = {
      {Tab::Files, false, Lang::English, " Enter:open r:refresh F2:rename d:trash h:help q:quit"},
      {Tab::Files, true, Lang::English, " Enter:open r:refresh F2:rename d:trash h:help q:quit"},
      {Tab::Search, false, Lang::English, " /:query Enter:open h:help q:quit"},
      {Tab::Search, true, Lang::English, " Enter:open h:help q:quit"},
      {Tab::Git, false, Lang::English, " Enter:edit s:stage u:unstage d:discard r:refresh h:help q:quit"},
      {Tab::Git, false, Lang::Chinese, " Enter:编辑 s:暂存 u:取消暂存 d:丢弃 r:刷新 h:帮助 q:退出"},
      {Tab::Graph, false, Lang::English, " V:range r:refresh A:load all s:search h:help q:quit"},
      {Tab::Graph, true, Lang::English, " r:refresh A:load all s:search h:help q:quit"},
      {Tab::Graph, true, Lang::Chinese, " r:刷新 A:全部载入 s:搜索 h:帮助 q:退出"},
  };
  for (const Case& c : cases) {
    show(c.tab, c.main);
    EXPECT_EQ(hints(c.lang), c.expected) << static_cast<int>(c.tab) << (c.main ? " main" : " sidebar");
  }
}

// The Search tab's r runs only once there is a query; while the query has the focus the
// characters are typed, so only Enter is named.
TEST_F(HintsRepo, SearchNamesWhatItsQueryStateAllows) {
  show(Tab::Search, false);
  input::handle_event(term::KeyEvent::character(U'/'), *app);
  ASSERT_TRUE(app->global_search.input_focused);
  EXPECT_EQ(hints(), " Enter:open");
  for (char32_t ch : {U'o', U'n', U'e'}) input::handle_event(term::KeyEvent::character(ch), *app);
  input::handle_event(term::KeyEvent::key(term::KeyCode::Enter), *app);
  ASSERT_TRUE(appfix::settle(*app));
  input::handle_event(term::KeyEvent::key(term::KeyCode::Esc), *app);
  ASSERT_FALSE(app->global_search.input_focused);
  EXPECT_EQ(hints(), " r:search again /:query Enter:open h:help q:quit");
}

// A layer that answers every key itself leaves the status line without the tab's keys.
TEST_F(HintsRepo, NoHintsWhileALayerOwnsTheKeys) {
  show(Tab::Git, false);
  input::handle_event(term::KeyEvent::character(U'c'), *app);
  ASSERT_TRUE(app->commit.open);
  EXPECT_EQ(hints(), "");
  input::handle_event(term::KeyEvent::key(term::KeyCode::Esc), *app);
  ASSERT_FALSE(app->commit.open);
  input::handle_event(term::KeyEvent::character(U'h'), *app);
  ASSERT_TRUE(app->show_help);
  EXPECT_EQ(hints(), "");
  input::handle_event(term::KeyEvent::key(term::KeyCode::Esc), *app);
  ASSERT_FALSE(app->show_help);
  // The Files tab's context menu: its layer is there all along, it takes the keys once open.
  show(Tab::Files, false);
  EXPECT_NE(hints(), "");
  app->files.context_menu.is_open = true;
  EXPECT_EQ(hints(), "");
}

// Muted, at the right end, cut to what the line has left.
TEST_F(HintsRepo, TheHintsEndTheStatusLineInTheMutedColour) {
  show(Tab::Git, false);
  const std::string text = hints() + " ";
  const tui::Buffer wide = draw(120);
  const std::string row = wide.row_text(11);
  ASSERT_GE(row.size(), text.size());
  EXPECT_EQ(row.substr(row.size() - text.size()), text);
  const std::uint16_t first = static_cast<std::uint16_t>(120 - tui::str_width(text) + 1);
  EXPECT_EQ(wide.cell(first, 11)->fg, app->theme.bar_hint);
  const tui::Buffer narrow = draw(30);
  EXPECT_EQ(narrow.row_text(11), "   " + text.substr(0, 27));
}

}  // namespace quor::status_hints_test
