// The commit panel through the real event dispatch: it takes the keys a message needs (global
// keys included), a paste cannot commit in its own input batch, and Esc keeps the draft.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "appfix/app_fixture.h"
#include "gitfix/git_fixture.h"
#include "input/dispatch.h"
#include "input/modes.h"
#include "tui/terminal.h"
#include "ui/screen.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
using term::KeyCode;
using term::KeyEvent;
using term::Mods;

struct PanelFixture : ::testing::Test {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  appfix::ManualClock clock;
  std::optional<App> app;

  void SetUp() override {
    repo.write("a.txt", "one\n");
    repo.commit_all("first");
    repo.write("a.txt", "two\n");
    repo.git("add", "a.txt");
    app.emplace(Theme::dark(), AppOptions{repo.path(), clock.fn()});
    ASSERT_TRUE(appfix::settle(*app));
    app->set_active_tab(Tab::Git);
  }
  // Events handed over together, as one read of the terminal; then a frame, as the loop draws
  // one after every read (unless `draw` is false).
  void batch(std::initializer_list<term::Event> events, bool draw = true) {
    clock.advance(500ms);
    input::EventBatch b(*app);
    for (const term::Event& ev : events) input::handle_event(ev, *app, {100});
    b.finish(*app);
    if (!draw) return;
    tui::Buffer buf(tui::Rect{0, 0, 100, 30});
    tui::Frame frame(buf);
    ui::render(frame, *app, {});
  }
  void type(std::string_view text) {
    for (char ch : text) batch({KeyEvent::character(static_cast<unsigned char>(ch))});
  }
};

TEST_F(PanelFixture, ThePanelTakesEveryCharacterAndEscKeepsTheDraft) {
  type("c");
  ASSERT_TRUE(app->commit.open);
  type("q1hv");  // quit, a tab, help and select mode elsewhere: text here
  batch({KeyEvent::key(KeyCode::Enter)});
  batch({term::Paste{"body line\r\nsecond"}});
  EXPECT_EQ(app->commit.text, "q1hv\nbody line\nsecond");
  EXPECT_FALSE(app->should_quit);
  EXPECT_FALSE(app->show_help);
  EXPECT_FALSE(app->select_mode);
  EXPECT_EQ(app->active_tab, Tab::Git);

  batch({KeyEvent::key(KeyCode::Esc)});
  EXPECT_FALSE(app->commit.open);
  EXPECT_EQ(app->commit.text, "q1hv\nbody line\nsecond");
  type("c");
  EXPECT_TRUE(app->commit.open);
  EXPECT_EQ(app->commit.text, "q1hv\nbody line\nsecond");
  batch({KeyEvent::key(KeyCode::Tab)});
  EXPECT_NE(app->active_tab, Tab::Git) << "Tab still moves between tabs";
}

TEST_F(PanelFixture, APastesOwnBatchCannotCommitALaterCtrlSCan) {
  type("c");
  // A paste whose end marker is followed, in the same read, by Ctrl+S.
  batch({term::Paste{"Subject from a paste"}, KeyEvent::character(U's', Mods::Control)});
  EXPECT_FALSE(app->commit.running);
  EXPECT_EQ(app->commit.text, "Subject from a paste");
  EXPECT_EQ(repo.git("rev-list", "--count", "HEAD"), "1\n");

  batch({KeyEvent::character(U's', Mods::Control)});
  EXPECT_TRUE(app->commit.running);
  ASSERT_TRUE(appfix::settle(*app, 60s));
  EXPECT_EQ(repo.git("log", "-1", "--format=%s"), "Subject from a paste\n");
  EXPECT_FALSE(app->commit.open);
}

// Ctrl+S and Alt+A act on a panel the user has seen: drawn, and keys read after the read that
// opened it. Typed ahead with "c" (or arriving in one burst) they commit and amend nothing.
TEST_F(PanelFixture, CommitAndAmendKeysWaitForThePanelToBeSeen) {
  const KeyEvent c = KeyEvent::character(U'c');
  const KeyEvent ctrl_s = KeyEvent::character(U's', Mods::Control);
  const KeyEvent alt_a = KeyEvent::character(U'a', Mods::Alt);
  const KeyEvent esc = KeyEvent::key(KeyCode::Esc);
  // A draft the user wrote earlier, and a staged change: all a commit needs.
  type("c");
  type("Subject");
  batch({esc});
  ASSERT_FALSE(app->commit.open);

  batch({c, ctrl_s});
  EXPECT_TRUE(app->commit.open);
  EXPECT_FALSE(app->commit.running) << "Ctrl+S in the read that opened the panel";
  batch({esc});
  batch({c, alt_a, ctrl_s});
  EXPECT_FALSE(app->commit.amend) << "Alt+A in the read that opened the panel";
  EXPECT_FALSE(app->commit.running);
  batch({esc});

  // Opened, but no frame drew it before the next read.
  batch({c}, false);
  batch({alt_a});
  EXPECT_FALSE(app->commit.amend) << "Alt+A on a panel never drawn";
  batch({alt_a});
  EXPECT_TRUE(app->commit.amend) << "drawn, and a later read";
  batch({alt_a});
  EXPECT_FALSE(app->commit.amend);
  EXPECT_EQ(app->commit.text, "Subject");
  EXPECT_EQ(repo.git("rev-list", "--count", "HEAD"), "1\n");
  batch({ctrl_s});
  EXPECT_TRUE(app->commit.running);
  ASSERT_TRUE(appfix::settle(*app, 60s));
  EXPECT_EQ(repo.git("log", "-1", "--format=%s"), "Subject\n");
  EXPECT_EQ(repo.git("rev-list", "--count", "HEAD"), "2\n");
}

}  // namespace
}  // namespace quor
