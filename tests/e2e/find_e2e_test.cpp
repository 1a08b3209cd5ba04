// In-view find in the real binary: "/" with a live counter, Enter, n stepping round with its
// wrap note, Esc putting the tree and its preview back.
#include <gtest/gtest.h>

#include <string>

#include "gitfix/git_fixture.h"
#include "pty/pty_session.h"

namespace quor {
namespace {

namespace keys = pty::keys;

TEST(FindEndToEnd, SlashQueryEnterStepAndEscape) {
  gitfix::TempRepo repo;
  repo.write("a_one.txt", "alpha text\n");
  repo.write("b_two.txt", "beta text\n");
  repo.write("c_one.txt", "gamma text\n");
  repo.commit_all("first");
  std::string error;
  auto s = pty::PtySession::start({.program = QUOR_BINARY,
                                   .cwd = repo.path().string(),
                                   .env = pty::clean_env((repo.root() / "home").string()),
                                   .cols = 100,
                                   .rows = 20},
                                  &error);
  ASSERT_TRUE(s) << error;
  ASSERT_TRUE(s->wait_for_text("c_one.txt")) << s->screen_text();

  s->send("/one");
  ASSERT_TRUE(s->wait_for_text("/one")) << s->screen_text();
  ASSERT_TRUE(s->wait_for_text("1/2")) << s->screen_text();
  ASSERT_TRUE(s->wait_for_text("alpha text")) << s->screen_text();  // the preview followed the match

  s->send(keys::kEnter);
  ASSERT_TRUE(s->wait_for_text(" /one  1/2  n/N")) << s->screen_text();
  s->send("n");
  ASSERT_TRUE(s->wait_for_text(" /one  2/2  n/N")) << s->screen_text();
  ASSERT_TRUE(s->wait_for_text("gamma text")) << s->screen_text();
  s->send("n");
  ASSERT_TRUE(s->wait_for_text("1/2  \u21bb top")) << s->screen_text();

  // A new find that misses says so; Esc puts the tree back where it was.
  s->send("/zzz");
  ASSERT_TRUE(s->wait_for_text("no match")) << s->screen_text();
  s->send(keys::kBackspace);
  s->send(keys::kBackspace);
  s->send(keys::kBackspace);
  s->send("two");
  ASSERT_TRUE(s->wait_for_text("beta text")) << s->screen_text();
  s->send(keys::kEsc);
  ASSERT_TRUE(s->wait_for_text("alpha text")) << s->screen_text();
  ASSERT_TRUE(s->wait_until([&] { return s->screen_text().find("/two") == std::string::npos; })) << s->screen_text();
}

}  // namespace
}  // namespace quor
