// The whole history on the Graph tab as a user meets it: a real App with its workers on a
// 1,200-commit history with many branches, drawn into a buffer and driven by keys through the
// routing. Scrolling past the first page loads the next, "load all" then G shows the oldest
// commit, and the history search finds a commit far beyond the first page, selects it on
// Enter, and stops on Esc.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/app.h"
#include "appfix/app_fixture.h"
#include "git/repo.h"
#include "gitfix/git_fixture.h"
#include "gitfix/history_fixture.h"
#include "input/modes.h"
#include "tui/buffer.h"
#include "tui/terminal.h"
#include "ui/screen.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
using term::KeyCode;
using term::KeyEvent;

struct History {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  appfix::ManualClock clock;
  std::unique_ptr<App> app;
  std::vector<git::CommitInfo> all;  // the exact order, newest first

  explicit History(i18n::Lang lang = i18n::Lang::English) : env(lang) {
    repo.fast_import(gitfix::tangled_history(1'200));
    auto r = git::open_repo(repo.path());
    EXPECT_TRUE(r);
    all = *r->list_commits(SIZE_MAX);
    app = std::make_unique<App>(Theme::dark(), AppOptions{repo.path(), clock.fn()});
    app->sidebar_percent = 80;  // room for the widest lanes before the short ids
    app->set_active_tab(Tab::Graph);
    EXPECT_TRUE(until([&] { return app->graph.git_graph.rows.size() == 500; }));
    (void)draw();
  }
  GitGraphState& graph() { return app->graph.git_graph; }
  HistorySearchState& search() { return app->graph.history_search; }

  // Ticks (the clock moved past any pause) until `done`, with a generous deadline.
  bool until(const std::function<bool()>& done) {
    const auto end = Clock::now() + 30s;
    while (Clock::now() < end) {
      clock.advance(300ms);
      app->tick();
      if (done() && appfix::settle(*app)) return done();
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  std::string draw() {
    tui::Buffer buf(tui::Rect{0, 0, 120, 40});
    tui::Frame frame(buf);
    ui::render(frame, *app, {});
    std::string text;
    for (std::uint16_t y = 0; y < 40; ++y) text += buf.row_text(y) + "\n";
    return text;
  }
  void press(const KeyEvent& k) {
    app->ctx().next_input_batch();
    input::handle_event(term::Event{k}, *app);
  }
  void type(std::string_view text) {
    for (char c : text) press(KeyEvent::character(static_cast<char32_t>(c)));
  }
  // The row of the screen showing the commit's short id.
  static bool shows(const std::string& screen, const git::CommitInfo& c) {
    return screen.find(c.short_id) != std::string::npos;
  }
};

TEST(GraphHistory, ScrollingPastTheFirstPageLoadsMoreWithTheLanesContinued) {
  History h;
  for (int i = 0; i < 50; ++i) h.press(KeyEvent::key(KeyCode::PageDown));
  EXPECT_EQ(h.graph().selected, 499u);
  ASSERT_TRUE(h.until([&] { return h.graph().rows.size() >= 1000; }));
  (void)h.draw();
  h.press(KeyEvent::key(KeyCode::PageDown));
  EXPECT_EQ(h.graph().selected, 509u) << "past the first page";
  const std::string screen = h.draw();
  EXPECT_TRUE(History::shows(screen, h.all[509]));
  const std::vector<GraphRow> whole = git::build_graph(h.all);
  for (std::size_t i = 0; i < h.graph().rows.size(); ++i) ASSERT_EQ(h.graph().rows[i], whole[i]) << i;
}

TEST(GraphHistory, LoadAllThenGShowsTheOldestCommit) {
  History h;
  h.press(KeyEvent::character(U'A'));
  ASSERT_TRUE(h.until([&] { return h.graph().complete; }));
  EXPECT_EQ(h.graph().rows.size(), h.all.size());
  h.press(KeyEvent::character(U'G'));
  EXPECT_EQ(h.graph().selected, h.all.size() - 1);
  EXPECT_TRUE(History::shows(h.draw(), h.all.back()));
  h.press(KeyEvent::character(U'g'));
  EXPECT_EQ(h.graph().selected, 0u);
  EXPECT_TRUE(History::shows(h.draw(), h.all.front()));
}

TEST(GraphHistory, TheSearchFindsACommitBeyondTheFirstPageAndEnterSelectsIt) {
  for (i18n::Lang lang : {i18n::Lang::English, i18n::Lang::Chinese}) {
    SCOPED_TRACE(lang == i18n::Lang::English ? "English" : "Chinese");
    History h(lang);
    // Commit 37 is old: far below the first page.
    std::size_t index = 0;
    while (index < h.all.size() && h.all[index].summary.rfind("commit 37 on ", 0) != 0) ++index;
    ASSERT_LT(index, h.all.size());
    ASSERT_GE(index, 500u);
    const git::CommitInfo& wanted = h.all[index];

    h.press(KeyEvent::character(U's'));
    ASSERT_TRUE(h.search().open);
    h.type("commit 37 on");
    ASSERT_TRUE(h.until([&] { return !h.search().searching() && !h.search().hits.empty(); }));
    ASSERT_EQ(h.search().hits.size(), 1u);
    EXPECT_EQ(h.search().hits[0].index, index);
    const std::string palette = h.draw();
    EXPECT_TRUE(History::shows(palette, wanted));
    EXPECT_NE(palette.find(lang == i18n::Lang::English ? "History search" : "搜索历史"), std::string::npos);
    EXPECT_NE(palette.find("1 / 1"), std::string::npos);

    h.press(KeyEvent::key(KeyCode::Enter));
    EXPECT_FALSE(h.search().open);
    ASSERT_TRUE(h.until([&] { return h.graph().selected_oid == wanted.id; }));
    EXPECT_EQ(h.graph().selected, index);
    EXPECT_TRUE(History::shows(h.draw(), wanted)) << "the list scrolled to it";
    ASSERT_TRUE(h.until(
        [&] { return h.app->graph.commit_detail.detail && h.app->graph.commit_detail.detail->info.id == wanted.id; }));
  }
}

TEST(GraphHistory, EscStopsTheSearchAndANewQueryReplacesTheOldHits) {
  History h;
  h.press(KeyEvent::character(U's'));
  h.type("commit");
  h.clock.advance(300ms);
  h.app->tick();  // the pause is over: the search goes out
  const Generation sent = h.search().slot.generation;
  ASSERT_NE(sent, 0u);
  h.press(KeyEvent::key(KeyCode::Esc));
  EXPECT_FALSE(h.search().open);
  EXPECT_FALSE(h.search().slot.in_flight);
  EXPECT_NE(h.search().latest->load(), sent) << "the worker sees that the search is over";
  const std::size_t shown = h.search().hits.size();
  ASSERT_TRUE(appfix::settle(*h.app));
  EXPECT_EQ(h.search().hits.size(), shown) << "nothing of the stopped search arrives after Esc";

  // Opened again, the query is kept; typing more searches the new text alone.
  h.press(KeyEvent::character(U's'));
  EXPECT_EQ(h.search().query, "commit");
  h.type(" 1199 ");
  ASSERT_TRUE(h.until([&] { return !h.search().searching(); }));
  ASSERT_EQ(h.search().hits.size(), 1u);
  EXPECT_EQ(h.search().hits[0].commit.summary.rfind("commit 1199 on ", 0), 0u);
  h.press(KeyEvent::key(KeyCode::Esc));
}

}  // namespace
}  // namespace quor
