// The global search in the real binary takes a bracketed paste: Space then f opens the
// palette, a pasted line (its line break dropped) becomes the query and its hits show; on the
// Search tab the focused query input takes a paste the same way.
#include <gtest/gtest.h>

#include <string>

#include "gitfix/git_fixture.h"
#include "pty/pty_session.h"

namespace quor {
namespace {

namespace keys = pty::keys;

TEST(SearchPasteEndToEnd, ThePaletteAndTheSearchTabInputTakeAPaste) {
  gitfix::TempRepo repo;
  repo.write("notes.txt", "first line\nthe needle is here\n");
  repo.write("other.txt", "nothing to see\n");
  repo.commit_all("first");
  std::string error;
  auto s = pty::PtySession::start({.program = QUOR_BINARY,
                                   .cwd = repo.path().string(),
                                   .env = pty::clean_env((repo.root() / "home").string()),
                                   .cols = 100,
                                   .rows = 24},
                                  &error);
  ASSERT_TRUE(s) << error;
  ASSERT_TRUE(s->wait_for_text("other.txt")) << s->screen_text();

  s->send(" f");
  ASSERT_TRUE(s->wait_for_text("Global Search")) << s->screen_text();
  s->send(keys::paste("needle\r\n"));
  ASSERT_TRUE(s->wait_for_text("> needle")) << s->screen_text();
  ASSERT_TRUE(s->wait_for_text("notes.txt:2")) << s->screen_text();
  ASSERT_TRUE(s->wait_for_text("the needle is here")) << s->screen_text();
  ASSERT_TRUE(s->wait_for_text("1 / 1")) << s->screen_text();

  // Esc closes the palette; the Search tab shows the same query, and with its input focused
  // ("/") a paste goes on at the cursor.
  s->send(keys::kEsc);
  ASSERT_TRUE(s->wait_until([&] { return s->screen_text().find("Global Search") == std::string::npos; }))
      << s->screen_text();
  s->send("2/");
  ASSERT_TRUE(s->wait_for_text("> needle")) << s->screen_text();
  s->send(keys::paste(" is"));
  ASSERT_TRUE(s->wait_for_text("> needle is")) << s->screen_text();
  ASSERT_TRUE(s->wait_for_text("notes.txt:2")) << s->screen_text();
}

}  // namespace
}  // namespace quor
