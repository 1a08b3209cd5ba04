// The Files tab of the real binary in a pseudo-terminal: what a user sees on start, folders
// opened by key and by click, the preview following the selection, and files that must not
// hang the program (a FIFO, a binary file).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e_helpers.h"
#include "gitfix/git_fixture.h"
#include "pty/pty_session.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
namespace keys = pty::keys;

std::unique_ptr<pty::PtySession> start(const gitfix::TempRepo& repo) {
  std::string error;
  auto s = pty::PtySession::start({.program = QUOR_BINARY,
                                   .cwd = repo.path().string(),
                                   .env = pty::clean_env((repo.root() / "home").string()),
                                   .cols = 100,
                                   .rows = 20},
                                  &error);
  EXPECT_TRUE(s) << error;
  return s;
}

using e2efix::row_with;

TEST(FilesTabEndToEnd, TheTreeOpensAtTheTopLevelWithMarkersAndFoldersOpenByKeyAndClick) {
  gitfix::TempRepo repo;
  repo.write("src/main.cpp", "int main() {\n  return 0;\n}\n");
  repo.write("docs/guide.md", "# guide\n");
  repo.write("README.md", "# title\n");
  repo.commit_all("first");
  repo.write("src/main.cpp", "int main() {\n  return 1;\n}\n");
  auto s = start(repo);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->wait_for_text("▸ src ●")) << s->screen_text();
  EXPECT_GE(row_with(*s, "▸ docs"), 0);
  EXPECT_GE(row_with(*s, "README.md"), 0);
  // docs is the first row, lit: the preview says what it is rather than asking for a file (the
  // preview may come a frame after the tree).
  EXPECT_TRUE(s->wait_for_text("docs/ is a folder: Enter opens or closes it")) << s->screen_text();
  EXPECT_LT(row_with(*s, "Select a file to preview"), 0);

  // Enter opens it, j moves onto its file and the preview follows.
  s->send(keys::kEnter);
  ASSERT_TRUE(s->wait_for_text("▾ docs")) << s->screen_text();
  s->send("j");
  ASSERT_TRUE(s->wait_for_text("    1 # guide")) << s->screen_text();

  // A click on src opens it; its changed file carries its marker.
  const int y = row_with(*s, "▸ src");
  ASSERT_GE(y, 0);
  s->send(keys::mouse_click(keys::Button::Left, 3, y));
  ASSERT_TRUE(s->wait_for_text("main.cpp M")) << s->screen_text();

  s->send("q");
  auto st = s->wait_exit();
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->success()) << st->describe();
}

TEST(FilesTabEndToEnd, AFifoAndABinaryFileNeitherHangNorShowText) {
  gitfix::TempRepo repo;
  ASSERT_EQ(::mkfifo((repo.path() / "a-pipe").c_str(), 0600), 0);
  repo.write("b.bin", std::string("PNG\0\0\x01\x02", 7));
  repo.write("c.txt", "plain text\n");
  auto s = start(repo);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->wait_for_text("a-pipe")) << s->screen_text();
  s->send("k");  // the FIFO, first row: no preview, and nothing waits for a writer
  s->send("j");  // the same worker reads the binary file next
  ASSERT_TRUE(s->wait_for_text("(binary file)")) << s->screen_text();
  s->send("j");
  ASSERT_TRUE(s->wait_for_text("    1 plain text")) << s->screen_text();
  s->send("k");
  s->send("k");
  ASSERT_TRUE(s->wait_for_text("Select a file to preview")) << s->screen_text();
  s->send("q");
  auto st = s->wait_exit(5s);
  ASSERT_TRUE(st) << "the program must still answer";
  EXPECT_TRUE(st->success()) << st->describe();
}

}  // namespace
}  // namespace quor
