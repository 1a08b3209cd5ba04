// The history search in the real binary: on the Graph tab, s opens it, a query finds an old
// commit far below the first page, Enter closes it and selects that commit in the list.
#include <gtest/gtest.h>

#include <string>

#include "gitfix/git_fixture.h"
#include "gitfix/history_fixture.h"
#include "pty/pty_session.h"

namespace quor {
namespace {

namespace keys = pty::keys;

TEST(HistorySearchEndToEnd, SFindsAnOldCommitAndEnterSelectsIt) {
  gitfix::TempRepo repo;
  repo.fast_import(gitfix::tangled_history(800));
  std::string error;
  auto s = pty::PtySession::start({.program = QUOR_BINARY,
                                   .cwd = repo.path().string(),
                                   .env = pty::clean_env((repo.root() / "home").string()),
                                   .cols = 120,
                                   .rows = 30},
                                  &error);
  ASSERT_TRUE(s) << error;
  ASSERT_TRUE(s->wait_for_text("(empty)")) << s->screen_text();  // fast-import checks nothing out
  s->send("4");
  // The newest commit is selected and its detail names it.
  ASSERT_TRUE(s->wait_for_text("Refs:")) << s->screen_text();
  const std::string first = s->screen_text();
  const std::size_t at = first.find("│ commit ");
  ASSERT_NE(at, std::string::npos) << first;
  const std::string newest = first.substr(at + std::string("│ commit ").size(), 7);

  s->send("s");
  ASSERT_TRUE(s->wait_for_text("History search")) << s->screen_text();
  s->send("commit 3 on");
  ASSERT_TRUE(s->wait_for_text("1 / 1")) << s->screen_text();
  s->send(keys::kEnter);
  ASSERT_TRUE(s->wait_until([&] { return s->screen_text().find("History search") == std::string::npos; }))
      << s->screen_text();
  // The list went down to it (the newest commit scrolled away) and its detail shows.
  ASSERT_TRUE(s->wait_until([&] {
    const std::string text = s->screen_text();
    return text.find(newest) == std::string::npos && text.find("commit 3 on") != std::string::npos;
  })) << s->screen_text();
}

}  // namespace
}  // namespace quor
