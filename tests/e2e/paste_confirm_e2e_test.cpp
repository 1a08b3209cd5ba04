// A paste can never answer a prompt: terminals pass a pasted end-of-paste marker through, so
// "harmless text\e[201~dy" arrives as a paste followed by d and y in the same read. In the real
// binary those keys are dropped (the file keeps its change, no prompt opens); typed by hand, d
// and then y discard as usual.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "e2e_helpers.h"
#include "gitfix/git_fixture.h"
#include "pty/pty_session.h"

namespace quor {
namespace {

using e2efix::read_file;

// The program on the Git tab with a.txt's change selected, started with `delays`.
std::unique_ptr<pty::PtySession> start_on_change(const gitfix::TempRepo& repo, const std::string& delays) {
  std::string error;
  auto s = pty::PtySession::start({.program = QUOR_BINARY,
                                   .cwd = repo.path().string(),
                                   .env = pty::clean_env((repo.root() / "home").string(), {delays}),
                                   .cols = 160,
                                   .rows = 50},
                                  &error);
  EXPECT_TRUE(s) << error;
  if (!s) return s;
  EXPECT_TRUE(s->wait_for_text("a.txt")) << s->screen_text();
  s->send("3");
  EXPECT_TRUE(s->wait_for_text("Discard all")) << s->screen_text();
  s->send("j");
  EXPECT_TRUE(s->wait_for_text("two")) << s->screen_text();
  return s;
}

TEST(PasteConfirmEndToEnd, KeysAfterAPastedEndMarkerCannotDiscardTypedOnesCan) {
  gitfix::TempRepo repo;
  repo.write("a.txt", "one\n");
  repo.commit_all("first");
  repo.write("a.txt", "two\n");
  // A confirmation delay that never runs out: the keys after the paste are refused whatever the
  // machine's speed, by the rule about a paste's read, and a prompt they opened could not take
  // them either.
  auto s = start_on_change(repo, e2efix::delays("confirm=600000"));
  ASSERT_TRUE(s);
  ASSERT_FALSE(::testing::Test::HasFailure()) << s->screen_text();

  // The hostile paste, in one write, then a key whose effect shows that all before it was read
  // (sent again until it shows: a copy read together with the paste is dropped as well).
  s->send("\x1b[200~harmless text\x1b[201~dy");
  bool help = false;
  for (int i = 0; i < 10 && !help; ++i) {
    s->send("h");
    help = s->wait_for_text("Discard working-tree changes", std::chrono::milliseconds(2000));
  }
  ASSERT_TRUE(help) << s->screen_text();
  EXPECT_EQ(read_file(repo.path() / "a.txt"), "two\n");
  EXPECT_EQ(s->screen_text().find("(irreversible)"), std::string::npos) << s->screen_text();
  s->send("h");
  ASSERT_TRUE(s->wait_until([&] { return s->screen_text().find("Discard working-tree changes") == std::string::npos; }))
      << s->screen_text();

  s->send("q");
  ASSERT_TRUE(s->wait_exit());

  // By hand: the prompt, then y read after it showed.
  s = start_on_change(repo, e2efix::kConfirmAtOnce);
  ASSERT_TRUE(s);
  s->send("d");
  ASSERT_TRUE(s->wait_for_text("(irreversible)")) << s->screen_text();
  ASSERT_TRUE(e2efix::send_until(*s, "y", [&] { return read_file(repo.path() / "a.txt") == "one\n"; }))
      << s->screen_text();
}

// A paste whose bytes stop for longer than the reader waits (a slow link) is not closed with
// the rest read as keys: "\e[200~x", a silence, then "y\e[201~" leaves the open prompt
// unanswered and the file as it was. The reader waits 20 ms here and a confirmation not at all,
// so a "y" wrongly read as a key would answer.
TEST(PasteConfirmEndToEnd, TheRestOfAPasteThatPausedIsNoAnswer) {
  gitfix::TempRepo repo;
  repo.write("a.txt", "one\n");
  repo.commit_all("first");
  repo.write("a.txt", "two\n");
  auto s = start_on_change(repo, e2efix::delays("confirm=0,paste=20"));
  ASSERT_TRUE(s);
  ASSERT_FALSE(::testing::Test::HasFailure()) << s->screen_text();
  s->send("d");
  ASSERT_TRUE(s->wait_for_text("(irreversible)")) << s->screen_text();

  s->send("\x1b[200~x");
  // The silence in the middle of the paste is the case itself, not a wait for the program: at
  // least fifteen times the 20 ms after which the reader hands on what came so far (a slower
  // machine only makes it longer).
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  s->send("y\x1b[201~");
  // A key whose effect shows that everything before it was read: the help (sent again until it
  // shows: a copy read together with the paste's end is dropped).
  bool help = false;
  for (int i = 0; i < 10 && !help; ++i) {
    s->send("h");
    help = s->wait_for_text("Keybindings", std::chrono::milliseconds(2000));
  }
  ASSERT_TRUE(help) << s->screen_text();
  EXPECT_EQ(read_file(repo.path() / "a.txt"), "two\n");
  s->send("h");
  ASSERT_TRUE(s->wait_until([&] { return s->screen_text().find("Keybindings") == std::string::npos; }))
      << s->screen_text();
  EXPECT_NE(s->screen_text().find("(irreversible)"), std::string::npos) << "the prompt is still up";
}

}  // namespace
}  // namespace quor
