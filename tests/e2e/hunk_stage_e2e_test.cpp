// Hunks and lines through the real binary, in both diff layouts: the diff takes the focus,
// s stages the hunk under the cursor, V and a row more stage two lines, u unstages a hunk of
// the staged diff, and d asks before it discards a hunk from the working file.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e_helpers.h"
#include "gitfix/git_fixture.h"
#include "pty/pty_session.h"

namespace quor {
namespace {

using std::chrono::milliseconds;
constexpr milliseconds kDeadline{20000};

std::string numbered(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "l" + std::to_string(i) + "\n";
  return s;
}

// l1..l30 with three changes: line 2, lines 14-15 (one hunk) and line 28.
std::string changed() {
  std::string s;
  for (int i = 1; i <= 30; ++i) {
    if (i == 2) s += "two\n";
    else if (i == 14) s += "l14\nnew-a\nnew-b\n";
    else if (i == 15) s += "fifteen\n";
    else if (i == 28) continue;
    else s += "l" + std::to_string(i) + "\n";
  }
  return s;
}

using e2efix::read_file;

class HunkEndToEnd : public ::testing::TestWithParam<bool> {};

TEST_P(HunkEndToEnd, StageLinesUnstageAndDiscardHunks) {
  const bool side_by_side = GetParam();
  gitfix::TempRepo repo;
  repo.write("f.txt", numbered(1, 30));
  repo.commit_all("base");
  repo.write("f.txt", changed());
  std::string error;
  auto s = pty::PtySession::start({.program = QUOR_BINARY,
                                   .cwd = repo.path().string(),
                                   .env = pty::clean_env((repo.root() / "home").string(), {e2efix::kConfirmAtOnce}),
                                   .cols = 160,
                                   .rows = 50},
                                  &error);
  ASSERT_TRUE(s) << error;
  auto index = [&] { return repo.run_git({"show", ":f.txt"}).out; };
  auto wait_index = [&](auto pred) { return s->wait_until([&] { return pred(index()); }, kDeadline); };

  ASSERT_TRUE(s->wait_for_text("f.txt", kDeadline)) << s->screen_text();
  s->send("3");  // the Git tab
  ASSERT_TRUE(s->wait_for_text("Discard all", kDeadline)) << s->screen_text();
  s->send("j");
  ASSERT_TRUE(s->wait_for_text("new-a", kDeadline)) << s->screen_text();
  if (side_by_side) {
    s->send("m");
    ASSERT_TRUE(s->wait_for_text("[split]", kDeadline)) << s->screen_text();
  }
  s->send("\x1b[Z");  // the diff takes the focus and shows its cursor
  ASSERT_TRUE(s->wait_for_text("\u25b6", kDeadline)) << s->screen_text();
  ASSERT_TRUE(s->wait_for_text("Stage hunk", kDeadline)) << s->screen_text();

  // s: the first hunk (line 2) goes into the index, nothing else.
  s->send("s");
  ASSERT_TRUE(wait_index([](const std::string& t) { return t.find("two\n") != std::string::npos; }))
      << s->screen_text();
  EXPECT_EQ(index().find("new-a"), std::string::npos);
  // Keys typed before the diff is reloaded would act on the old one (and be refused as stale):
  // wait for the reloaded diff, its cursor on the next remaining hunk's header.
  ASSERT_TRUE(s->wait_for_text("\u25b6 @@ -12,", kDeadline)) << s->screen_text();

  // The cursor is on the next remaining hunk's header. Four rows down is the row of -l15; V
  // and one more row select it and the row below: -l15 +new-a (unified) or, side by side,
  // the rows (l15|new-a) and (|new-b).
  s->send("jjjj");
  s->send("V");
  s->send("j");
  s->send("s");
  ASSERT_TRUE(wait_index([](const std::string& t) { return t.find("new-a\n") != std::string::npos; }))
      << s->screen_text();
  EXPECT_EQ(index().find("l15\n"), std::string::npos);
  EXPECT_EQ(index().find("fifteen"), std::string::npos);
  EXPECT_EQ(index().find("new-b") != std::string::npos, side_by_side);
  EXPECT_EQ(read_file(repo.path() / "f.txt"), changed());

  // u in the staged diff: back to the sidebar, up to the staged entry, into the diff again.
  s->send("\x1b[Z");
  s->send("k");
  s->send("\x1b[Z");
  ASSERT_TRUE(s->wait_until(
      [&] {
        const std::string t = s->screen_text();
        return t.find("\u25b6 @@ -1,5 +1,5 @@") != std::string::npos && t.find("Unstage hunk") != std::string::npos;
      },
      kDeadline))
      << s->screen_text();
  s->send("u");
  ASSERT_TRUE(wait_index([](const std::string& t) { return t.find("two\n") == std::string::npos; }))
      << s->screen_text();
  EXPECT_NE(index().find("new-a\n"), std::string::npos) << "only the hunk under the cursor";

  // d in the unstaged diff asks; y, read after the prompt shows, discards the first hunk.
  s->send("\x1b[Z");
  s->send("j");
  s->send("\x1b[Z");
  ASSERT_TRUE(s->wait_until(
      [&] {
        const std::string t = s->screen_text();
        return t.find("\u25b6 @@ -1,") != std::string::npos && t.find("Discard hunk") != std::string::npos &&
               t.find("Unstage hunk") == std::string::npos;
      },
      kDeadline))
      << s->screen_text();
  auto discarded = [&] {
    const std::string t = read_file(repo.path() / "f.txt");
    return t.find("two\n") == std::string::npos && t.find("l2\n") != std::string::npos;
  };
  s->send("d");
  ASSERT_TRUE(s->wait_for_text("from the working tree?", kDeadline)) << s->screen_text();
  ASSERT_TRUE(e2efix::send_until(*s, "y", discarded)) << s->screen_text();
  EXPECT_NE(read_file(repo.path() / "f.txt").find("fifteen"), std::string::npos) << "the other hunks stay";
}

// A press on a diff line and a drag to another select the lines between (the terminal sends
// the drag as SGR motion with the button held); s after the release stages just those.
TEST_P(HunkEndToEnd, ADragSelectsLinesToStage) {
  const bool side_by_side = GetParam();
  gitfix::TempRepo repo;
  repo.write("f.txt", numbered(1, 30));
  repo.commit_all("base");
  repo.write("f.txt", changed());
  std::string error;
  auto s = pty::PtySession::start({.program = QUOR_BINARY,
                                   .cwd = repo.path().string(),
                                   .env = pty::clean_env((repo.root() / "home").string()),
                                   .cols = 160,
                                   .rows = 50},
                                  &error);
  ASSERT_TRUE(s) << error;
  ASSERT_TRUE(s->wait_for_text("f.txt", kDeadline)) << s->screen_text();
  s->send("3");
  ASSERT_TRUE(s->wait_for_text("Discard all", kDeadline)) << s->screen_text();
  s->send("j");
  ASSERT_TRUE(s->wait_for_text("new-a", kDeadline)) << s->screen_text();
  if (side_by_side) {
    s->send("m");
    ASSERT_TRUE(s->wait_for_text("[split]", kDeadline)) << s->screen_text();
  }
  // The cell of `text` in the diff (right of the sidebar), counted in cells.
  auto cell_of = [&](std::string_view text) -> std::pair<int, int> {
    for (int y = 0; y < 50; ++y) {
      for (int x = 40; x + static_cast<int>(text.size()) <= 160; ++x) {
        std::string here;
        for (int i = 0; i < static_cast<int>(text.size()); ++i) here += s->cell(x + i, y).text;
        if (here == text) return {x, y};
      }
    }
    ADD_FAILURE() << "no " << text << " in\n" << s->screen_text();
    return {0, 0};
  };
  // Unified: from -l15 to +new-a; side by side: from (l15|new-a) to (|new-b).
  const auto from = cell_of("l15");
  const auto to = cell_of(side_by_side ? "new-b" : "new-a");
  s->send(pty::keys::mouse_press(pty::keys::Button::Left, from.first, from.second));
  s->send(pty::keys::mouse_drag(pty::keys::Button::Left, to.first, to.second));
  s->send(pty::keys::mouse_release(pty::keys::Button::Left, to.first, to.second));
  s->send("s");
  auto index = [&] { return repo.run_git({"show", ":f.txt"}).out; };
  ASSERT_TRUE(s->wait_until([&] { return index().find("new-a\n") != std::string::npos; }, kDeadline))
      << s->screen_text();
  EXPECT_EQ(index().find("l15\n"), std::string::npos);
  EXPECT_EQ(index().find("fifteen"), std::string::npos);
  EXPECT_EQ(index().find("new-b") != std::string::npos, side_by_side);
  EXPECT_EQ(index().find("two\n"), std::string::npos) << "nothing of the other hunks";
}

INSTANTIATE_TEST_SUITE_P(Layouts, HunkEndToEnd, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SideBySide" : "Unified"; });

}  // namespace
}  // namespace quor
