// Pastes never answer a confirmation: not in their own input batch, not in a read that comes
// just after their end (a terminal may split what followed the end marker over two reads),
// and not while a paste that paused is still open. A discard prompt of the Git tab on a real
// repository is the confirmation; a file that keeps its change shows that nothing answered.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "appfix/app_fixture.h"
#include "gitfix/git_fixture.h"
#include "input/dispatch.h"
#include "input/modes.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
using term::KeyEvent;

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One read of the terminal: the clock moves by `after` first, then the events are handled
// together.
struct Read {
  std::chrono::milliseconds after;
  std::vector<term::Event> events;
};

const KeyEvent kY = KeyEvent::character(U'y');

TEST(PasteGuard, NoYInOrJustAfterAPasteAnswersADiscard) {
  struct Case {
    const char* name;
    std::vector<Read> reads;  // after the prompt has been up for 500 ms
    bool discarded;
  };
  const std::vector<Case> cases = {
      {"typed by hand", {{0ms, {kY}}}, true},
      {"in the paste's own read", {{0ms, {term::Paste{"text"}, kY}}}, false},
      {"in the next read, 1 ms after the paste ended", {{0ms, {term::Paste{"text"}}}, {1ms, {kY}}}, false},
      {"299 ms after the paste ended", {{0ms, {term::Paste{"text"}}}, {299ms, {kY}}}, false},
      {"300 ms after the paste ended", {{0ms, {term::Paste{"text"}}}, {300ms, {kY}}}, true},
      {"while a paste that paused is open", {{0ms, {term::Paste{"x", true}}}, {1300ms, {kY}}, {2000ms, {kY}}}, false},
      {"just after a paused paste ended",
       {{0ms, {term::Paste{"x", true}}}, {1300ms, {term::Paste{""}}}, {100ms, {kY}}},
       false},
      {"well after a paused paste ended",
       {{0ms, {term::Paste{"x", true}}}, {1300ms, {term::Paste{""}}}, {400ms, {kY}}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    appfix::Isolated env;
    gitfix::TempRepo repo;
    repo.write("a.txt", "one\n");
    repo.commit_all("first");
    repo.write("a.txt", "two\n");
    appfix::ManualClock clock;
    App app(Theme::dark(), AppOptions{repo.path(), clock.fn()});
    ASSERT_TRUE(appfix::settle(app));
    app.set_active_tab(Tab::Git);
    ASSERT_TRUE(appfix::settle(app));
    auto read = [&](const Read& r) {
      clock.advance(r.after);
      input::EventBatch batch(app);
      for (const term::Event& ev : r.events) input::handle_event(ev, app, {100});
      batch.finish(app);
    };
    read({0ms, {KeyEvent::character(U'j')}});
    read({0ms, {KeyEvent::character(U'd')}});
    ASSERT_TRUE(app.git.status.discard);
    ASSERT_TRUE(appfix::settle(app));
    clock.advance(500ms);
    for (const Read& r : c.reads) read(r);
    ASSERT_TRUE(appfix::settle(app));
    EXPECT_EQ(read_file(repo.path() / "a.txt"), c.discarded ? "one\n" : "two\n");
  }
}

}  // namespace
}  // namespace quor

namespace quor {
namespace {

// A paste that paused reaches the input it is for whole, once it has ended: nothing acts on
// half of it (half a path, half a query).
TEST(PasteGuard, APasteInPartsIsHandedOnWholeWhenItEnds) {
  appfix::Isolated env;
  appfix::ManualClock clock;
  const std::filesystem::path dir = env.home() / "plain";
  std::filesystem::create_directories(dir);
  App app(Theme::dark(), AppOptions{dir, clock.fn()});
  app.quick_open.begin();
  input::handle_event(term::Paste{"ab", true}, app);
  input::handle_event(term::Paste{"cd", true}, app);
  EXPECT_EQ(app.quick_open.query, "");
  EXPECT_TRUE(app.ctx().paste_open());
  input::handle_event(term::Paste{"e"}, app);
  EXPECT_EQ(app.quick_open.query, "abcde");
  EXPECT_FALSE(app.ctx().paste_open());
  input::handle_event(term::Paste{"f"}, app);
  EXPECT_EQ(app.quick_open.query, "abcdef") << "a paste in one piece goes on as before";
}

}  // namespace
}  // namespace quor
