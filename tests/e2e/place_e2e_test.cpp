// Place mode, the editor and the clipboard in the real binary: a bracketed paste of quoted
// paths enters place mode and a click copies; e runs $EDITOR and the screen comes back; a
// drag in the preview sends OSC 52.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "e2e_helpers.h"
#include "gitfix/git_fixture.h"
#include "pty/pty_session.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
namespace keys = pty::keys;
namespace fs = std::filesystem;

std::unique_ptr<pty::PtySession> start_place(const gitfix::TempRepo& repo, std::vector<std::string> extra = {}) {
  std::string error;
  auto s = pty::PtySession::start({.program = QUOR_BINARY,
                                   .cwd = repo.path().string(),
                                   .env = pty::clean_env((repo.root() / "home").string(), extra),
                                   .cols = 100,
                                   .rows = 20},
                                  &error);
  EXPECT_TRUE(s) << error;
  return s;
}

using e2efix::row_with;

class PlaceEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    repo.write("docs/guide.md", "guide\n");
    repo.write("code.c", "foo_bar(x) baz\nline two\n");
    repo.git("add", ".");
    repo.git("commit", "-qm", "init");
    outside.write("a b.txt", "ab\n");
    outside.write("c.txt", "c\n");
  }
  gitfix::TempRepo repo;
  gitfix::TempRepo outside;
};

TEST_F(PlaceEndToEnd, APasteOfQuotedPathsEntersPlaceModeAndAClickOnAFolderCopiesThere) {
  auto s = start_place(repo);
  ASSERT_TRUE(s && s->wait_for_text("docs"));
  // The two paths are single-quoted and separated by a space; the quotes keep "a b.txt" as one
  // path, and the trailing newline is part of the paste.
  s->send(
      keys::paste("'" + (outside.path() / "a b.txt").string() + "' '" + (outside.path() / "c.txt").string() + "'\n"));
  // The status names the first path and counts the rest: two paths give "+1 more".
  ASSERT_TRUE(s->wait_for_text("Placing a b.txt +1 more")) << s->screen_text();
  EXPECT_TRUE(s->wait_for_text("PLACE"));
  // row_with is expected to give -1 when no row holds the text, so the ASSERT_GE guards the click
  // below.
  const int docs = row_with(*s, "docs");
  ASSERT_GE(docs, 0);
  // Column 4 on the row holding "docs" aims the click at that folder, which becomes the copy
  // target.
  s->send(keys::mouse_click(keys::Button::Left, 4, docs));
  ASSERT_TRUE(s->wait_for_text("Copied 2 item(s)")) << s->screen_text();
  EXPECT_EQ(repo.read("docs/a b.txt"), "ab\n");
  EXPECT_EQ(repo.read("docs/c.txt"), "c\n");
  EXPECT_EQ(row_with(*s, "PLACE"), -1) << "the copy leaves place mode";

  // Plain text is no drop; Esc leaves place mode without copying.
  s->send(keys::paste("just some words"));
  // A single unquoted path is also a drop, and with only one path the status has no "+N more".
  s->send(keys::paste((outside.path() / "c.txt").string()));
  ASSERT_TRUE(s->wait_for_text("Placing c.txt"));
  s->send(keys::kEsc);
  // Leaving place mode is seen as no row holding "Placing" any more.
  ASSERT_TRUE(s->wait_until([&] { return row_with(*s, "Placing") < 0; }));
  s->send("q");
  EXPECT_TRUE(s->wait_exit());
}

TEST_F(PlaceEndToEnd, TheEditorRunsOnTheFileAndTheScreenComesBackWhole) {
  const fs::path marker = repo.root() / "marker";
  const fs::path ed = repo.root() / "ed.sh";
  // The script writes "EDITING" to the terminal, saves its arguments in the marker file and exits
  // with status 1, so the screen must come back after a failing editor too.
  std::ofstream(ed) << "#!/bin/sh\nprintf 'EDITING' ; echo \"$@\" > '" << marker.string() << "'\nexit 1\n";
  ::chmod(ed.c_str(), 0755);
  // EDITOR carries an extra word; the check on the marker below expects "--wait" before the file
  // path, so the value is split into words.
  auto s = start_place(repo, {"EDITOR=" + ed.string() + " --wait"});
  ASSERT_TRUE(s && s->wait_for_text("code.c"));
  s->send("j");  // docs, then code.c
  ASSERT_TRUE(s->wait_for_text("foo_bar"));
  s->send("e");
  // The marker appearing is the proof that the editor ran, before the test waits for the redraw.
  ASSERT_TRUE(s->wait_until([&] { return fs::exists(marker); })) << s->screen_text();
  ASSERT_TRUE(s->wait_until([&] {
    return s->alt_screen() && row_with(*s, "Files") >= 0 && row_with(*s, "foo_bar") >= 0;
  })) << s->screen_text();
  EXPECT_EQ(row_with(*s, "EDITING"), -1) << "the frame was drawn whole over the editor's output";
  EXPECT_NE(s->mouse_mode(), 0) << "mouse reporting is back";
  std::ifstream in(marker);
  std::string args;
  std::getline(in, args);
  EXPECT_EQ(args, "--wait " + (repo.path() / "code.c").string());
  s->send("q");
  EXPECT_TRUE(s->wait_exit());
}

TEST_F(PlaceEndToEnd, ADragInThePreviewSendsTheTextAsOsc52) {
  auto s = start_place(repo);
  ASSERT_TRUE(s && s->wait_for_text("code.c"));
  s->send("j");
  ASSERT_TRUE(s->wait_for_text("foo_bar"));
  const int y = row_with(*s, "foo_bar");
  // The cell of "foo_bar": every character before it on this row takes one cell ("│", "▸").
  const std::string row = s->row_text(y);
  int x = 0;
  // Counting only bytes that are not UTF-8 continuation bytes (10xxxxxx) gives one per character,
  // e.g. "│▸ " is 7 bytes but 3 cells.
  for (std::size_t i = 0; i < row.find("foo_bar"); ++i)
    if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) ++x;
  s->send(keys::mouse_press(keys::Button::Left, x, y));
  // foo_bar is 7 characters, so dragging from x to x + 7 covers exactly it.
  s->send(keys::mouse_drag(keys::Button::Left, x + 7, y));
  s->send(keys::mouse_release(keys::Button::Left, x + 7, y));
  ASSERT_TRUE(s->wait_for_text("Sent to the terminal's clipboard")) << s->screen_text();
  // OSC 52 is ESC ] 52 ; c ; base64 text BEL, where "c" selects the clipboard.
  EXPECT_NE(s->raw_output().find("\x1b]52;c;Zm9vX2Jhcg==\a"), std::string::npos) << "foo_bar in base64";
  s->send("q");
  EXPECT_TRUE(s->wait_exit());
}

}  // namespace
}  // namespace quor
