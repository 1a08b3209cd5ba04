// The diff's line cursor and its hunk and line actions: the pure row model, then keys and
// clicks through the Git tab's action table on a real repository, in both layouts.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/git/diff_cursor.h"
#include "appfix/app_fixture.h"
#include "gitfix/git_fixture.h"
#include "tui/buffer.h"
#include "tui/terminal.h"
#include "ui/git/diff_panel.h"
#include "ui/git/git_view.h"
#include "ui/tabs.h"

namespace quor::ui {
namespace {

using git::LineKind;
using git::LineRef;

git::DiffLine line(LineKind k, std::string t) { return git::DiffLine{std::move(t), 1, 1, k}; }

// Two hunks: the first a context line, two removals, one addition, a context line; the
// second one addition.
git::DiffContent two_hunks() {
  git::DiffContent d{"f.txt", {}};
  d.hunks.push_back({"@@ -1,4 +1,3 @@",
                     {line(LineKind::Context, "a"), line(LineKind::Deleted, "b"), line(LineKind::Deleted, "c"),
                      line(LineKind::Added, "B"), line(LineKind::Context, "d")}});
  d.hunks.push_back({"@@ -9,0 +9,1 @@", {line(LineKind::Added, "x")}});
  return d;
}

TEST(DiffCursorRows, RowsStandForHunksAndLinesInBothLayouts) {
  const git::DiffContent d = two_hunks();
  const DiffLayout layout = layout_diff(d);
  // unified: 0 header, 1..5 lines, 6 separator, 7 header, 8 line
  // sbs:     0 header, 1 a|a, 2 b|B, 3 c|, 4 d|d, 5 separator, 6 header, 7 |x
  struct Case {
    bool sbs;
    std::size_t rows;
    std::pair<std::size_t, std::size_t> hunk1;
    std::size_t first, last;
    std::vector<LineRef> lines;
  };
  const Case cases[] = {
      {false, 9, {7, 8}, 2, 4, {{0, 1}, {0, 2}, {0, 3}}},
      {false, 9, {7, 8}, 5, 8, {{0, 4}, {1, 0}}},  // separator and header give nothing
      {true, 8, {6, 7}, 2, 2, {{0, 1}, {0, 3}}},   // one row, both sides of the change
      {true, 8, {6, 7}, 3, 7, {{0, 2}, {0, 4}, {1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sbs ? "side by side" : "unified");
    EXPECT_EQ(diff_cursor::row_count(layout, c.sbs), c.rows);
    EXPECT_EQ(diff_cursor::hunk_rows(layout, d, c.sbs, 0),
              std::make_pair(std::size_t{0}, std::size_t{c.sbs ? 4u : 5u}));
    EXPECT_EQ(diff_cursor::hunk_rows(layout, d, c.sbs, 1), c.hunk1);
    EXPECT_EQ(diff_cursor::lines_on_rows(layout, d, c.sbs, c.last, c.first), c.lines);
    EXPECT_EQ(diff_cursor::hunk_of_row(layout, c.sbs, c.hunk1.first - 1), 1u) << "a separator leads its hunk";
    EXPECT_EQ(diff_cursor::hunk_of_row(layout, c.sbs, c.rows), std::nullopt);
    // ] from the first line goes to the next header; [ from inside a hunk to its own header
    // first, then to the one before; at either end the cursor stays.
    EXPECT_EQ(diff_cursor::hunk_step(layout, d, c.sbs, 1, 1), c.hunk1.first);
    EXPECT_EQ(diff_cursor::hunk_step(layout, d, c.sbs, c.hunk1.first, 1), c.hunk1.first);
    EXPECT_EQ(diff_cursor::hunk_step(layout, d, c.sbs, c.hunk1.second, -1), c.hunk1.first);
    EXPECT_EQ(diff_cursor::hunk_step(layout, d, c.sbs, c.hunk1.first, -1), 0u);
    EXPECT_EQ(diff_cursor::hunk_step(layout, d, c.sbs, 0, -1), 0u);
  }
}

// ---------------------------------------------------------------------------------------
// Keys and clicks on a real repository

appfix::ManualClock& user_clock() {
  static appfix::ManualClock clock;
  return clock;
}

std::string numbered(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "l" + std::to_string(i) + "\n";
  return s;
}

// l1..l30 committed; changed at line 2, lines 14-15 and line 28: three hunks.
const std::string kBase = numbered(1, 30);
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

struct Scene {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  std::unique_ptr<App> app;

  explicit Scene(bool side_by_side) {
    repo.write("f.txt", kBase);
    repo.commit_all("base");
    repo.write("f.txt", changed());
    app = std::make_unique<App>(Theme::dark(), AppOptions{repo.path(), user_clock().fn()});
    settle();
    app->git.diff.side_by_side = side_by_side;
    app->git.select_file("f.txt", false);
    settle();
    app->focus_main = true;
    draw();
  }
  void settle() { ASSERT_TRUE(appfix::settle(*app)); }
  void next_input() {
    user_clock().advance(kConfirmDelay);
    app->ctx().next_input_batch();
  }
  Ran key(term::KeyEvent ev) {
    next_input();
    return git_view::key(app->git, ev, Side::Main);
  }
  Ran ch(char32_t c) { return key(term::KeyEvent::character(c)); }
  tui::Buffer draw(std::uint16_t w = 100, std::uint16_t h = 40) {
    tui::Buffer buf(tui::Rect{0, 0, w, h});
    tui::Frame frame(buf);
    app->hit_registry.clear();
    diff_panel::render(frame, app->git, app->git.diff, view_context(*app).main(), buf.area(), app->hit_registry);
    return buf;
  }
  // Runs the click command registered at the first cell of `needle` on the screen.
  Ran click(const tui::Buffer& buf, std::string_view needle, bool shift = false) {
    for (std::uint16_t y = 0; y < buf.area().height; ++y) {
      const std::string row = buf.row_text(y);
      const auto at = row.find(needle);
      if (at == std::string::npos) continue;
      // Columns, not bytes: count the cells up to the match.
      std::uint16_t x = 0;
      for (std::string acc; x < buf.area().width; ++x) {
        if (acc.size() >= at) break;
        if (!buf.cell(x, y)->skip) acc += buf.cell(x, y)->symbol;
      }
      auto hit = app->hit_registry.hit_test(x, y);
      if (!hit || !std::holds_alternative<click::Command>(*hit)) break;
      const auto& c = std::get<click::Command>(*hit);
      const Command& cmd = shift && c.shift_click ? *c.shift_click : c.command;
      next_input();
      return git_view::command(app->git, cmd.id, cmd.args, Side::Main);
    }
    ADD_FAILURE() << "nothing to click at \"" << needle << "\"";
    return Ran::No;
  }
  std::string staged() { return repo.git("diff", "--cached", "--", "f.txt"); }
  std::string index_text() { return repo.git("show", ":f.txt"); }
  std::size_t hunk_under_cursor() {
    const auto& d = *app->git.highlighted_diff;
    const DiffLayout layout = d.layout ? *d.layout : layout_diff(d.diff);
    return diff_cursor::hunk_of_row(layout, app->git.diff.side_by_side, app->git.cursor.row).value_or(99);
  }
  std::string header_under_cursor() { return app->git.highlighted_diff->diff.hunks.at(hunk_under_cursor()).header; }
};

class DiffHunkActions : public ::testing::TestWithParam<bool> {};

TEST_P(DiffHunkActions, StageTheSecondHunkThenTheCursorIsOnTheNextRemaining) {
  Scene s(GetParam());
  EXPECT_EQ(s.ch(']'), Ran::Done);
  EXPECT_EQ(s.hunk_under_cursor(), 1u);
  EXPECT_EQ(s.ch('s'), Ran::Done);
  s.settle();
  std::string want = kBase;
  want.replace(want.find("l15\n"), 4, "new-a\nnew-b\nfifteen\n");
  EXPECT_EQ(s.index_text(), want);
  EXPECT_EQ(s.repo.read("f.txt"), changed()) << "the working file is left alone";
  ASSERT_TRUE(s.app->git.highlighted_diff);
  EXPECT_EQ(s.app->git.highlighted_diff->diff.hunks.size(), 2u);
  EXPECT_EQ(s.hunk_under_cursor(), 1u);
  EXPECT_EQ(s.app->git.highlighted_diff->diff.hunks[1].lines[3].content, "l28") << s.header_under_cursor();
  EXPECT_EQ(s.app->git.unstaged_files.size(), 1u);
  EXPECT_EQ(s.app->git.staged_files.size(), 1u);
}

TEST_P(DiffHunkActions, StageTwoLinesOfAHunkWithAVisualSelection) {
  Scene s(GetParam());
  s.ch(']');
  // The hunk's rows after its header: l12 l13 l14 -l15 +new-a +new-b +fifteen l16 l17 l18;
  // side by side: l12 l13 l14 (l15|new-a) (|new-b) (|fifteen) l16 l17 l18.
  // Down to the row of -l15, V, and one more row down.
  for (int i = 0; i < 4; ++i) s.key(term::KeyEvent::key(term::KeyCode::Down));
  EXPECT_EQ(s.ch('V'), Ran::Done);
  EXPECT_EQ(s.key(term::KeyEvent::key(term::KeyCode::Down)), Ran::Done);
  EXPECT_EQ(s.ch('s'), Ran::Done);
  s.settle();
  // Unified: the rows -l15 and +new-a. Side by side: (l15|new-a) and (|new-b).
  std::string want = kBase;
  want.replace(want.find("l15\n"), 4, GetParam() ? "new-a\nnew-b\n" : "new-a\n");
  EXPECT_EQ(s.index_text(), want) << s.staged();
  EXPECT_FALSE(s.app->git.cursor.anchor) << "the selection ends with the action";
}

TEST_P(DiffHunkActions, UnstageAHunkFromTheStagedDiff) {
  Scene s(GetParam());
  s.repo.git("add", "f.txt");
  s.app->git.select_file("f.txt", true);
  s.settle();
  s.draw();
  EXPECT_EQ(s.ch(']'), Ran::Done);
  EXPECT_EQ(s.ch(']'), Ran::Done);
  EXPECT_EQ(s.ch('u'), Ran::Done);
  s.settle();
  std::string want = changed();
  want.replace(want.find("l27\n"), 4, "l27\nl28\n");
  EXPECT_EQ(s.index_text(), want);
}

TEST_P(DiffHunkActions, DiscardAsksAndTakesOnlyALaterConfirmation) {
  Scene s(GetParam());
  EXPECT_EQ(s.ch('d'), Ran::Done);
  ASSERT_TRUE(s.app->git.hunk_discard);
  // A y in the same input batch as the prompt (a paste, a key typed ahead) is not an answer.
  EXPECT_EQ(git_view::key(s.app->git, term::KeyEvent::character(U'y'), Side::Main), Ran::Blocked);
  s.settle();
  EXPECT_EQ(s.repo.read("f.txt"), changed());
  // The prompt's n takes it away; d again, then y in a later batch discards the first hunk.
  EXPECT_EQ(s.ch('n'), Ran::Done);
  EXPECT_FALSE(s.app->git.hunk_discard);
  s.ch('d');
  const tui::Buffer buf = s.draw();
  EXPECT_EQ(s.click(buf, " y "), Ran::Done);
  s.settle();
  std::string want = changed();
  want.replace(want.find("two\n"), 4, "l2\n");
  EXPECT_EQ(s.repo.read("f.txt"), want);
  EXPECT_EQ(s.staged(), "") << "the index is left alone";
  EXPECT_EQ(s.hunk_under_cursor(), 0u);
}

TEST_P(DiffHunkActions, HeaderButtonsAndLineClicks) {
  Scene s(GetParam());
  tui::Buffer buf = s.draw();
  // Each of the three headers carries its buttons; the cursor mark is on the first row.
  std::size_t headers = 0;
  for (std::uint16_t y = 0; y < buf.area().height; ++y) {
    const std::string row = buf.row_text(y);
    if (row.find("@@") == std::string::npos) continue;
    ++headers;
    EXPECT_NE(row.find(" Stage hunk  Discard hunk "), std::string::npos) << row;
  }
  EXPECT_EQ(headers, 3u);
  EXPECT_EQ(buf.row_text(2).rfind("\u25b6", 0), 0u) << buf.row_text(2);
  // A click on a line of the last hunk moves the cursor; its header's button stages it.
  EXPECT_EQ(s.click(buf, "l29"), Ran::Done);
  EXPECT_EQ(s.hunk_under_cursor(), 2u);
  buf = s.draw();
  std::uint16_t last_header = 0;
  for (std::uint16_t y = 0; y < buf.area().height; ++y)
    if (buf.row_text(y).find("@@ -25") != std::string::npos) last_header = y;
  ASSERT_GT(last_header, 0u);
  auto hit = s.app->hit_registry.hit_test(buf.area().width - 3, last_header);
  ASSERT_TRUE(hit && std::holds_alternative<click::Command>(*hit));
  const Command cmd = std::get<click::Command>(*hit).command;
  EXPECT_EQ(cmd.id, "git.diff.discardHunk");
  const Command stage{"git.diff.stageHunk", cmd.args};
  s.next_input();
  EXPECT_EQ(git_view::command(s.app->git, stage.id, stage.args, Side::Main), Ran::Done);
  s.settle();
  std::string want = kBase;
  want.erase(want.find("l28\n"), 4);
  EXPECT_EQ(s.index_text(), want);
}

TEST_P(DiffHunkActions, AFileChangedSinceTheDiffIsNotStaged) {
  Scene s(GetParam());
  s.repo.write("f.txt", changed() + "late\n");
  EXPECT_EQ(s.ch('s'), Ran::Done);
  s.settle();
  EXPECT_EQ(s.staged(), "");
  const Toast* t = s.app->current_toast();
  ASSERT_TRUE(t);
  EXPECT_NE(t->message.find("changed since"), std::string::npos) << t->message;
  // The reload that followed shows the file as it is now.
  ASSERT_TRUE(s.app->git.highlighted_diff);
  EXPECT_EQ(s.app->git.highlighted_diff->diff.hunks.back().lines.back().content, "late");
}

TEST_P(DiffHunkActions, KeysWhileTheNewSelectionsDiffLoadsDoNothing) {
  Scene s(GetParam());
  s.repo.git("add", "f.txt");
  s.repo.write("f.txt", changed() + "more\n");
  // The staged entry is chosen; the unstaged diff stays on screen until the staged one comes.
  s.app->git.select_file("f.txt", true);
  EXPECT_EQ(s.ch('u'), Ran::Done);
  EXPECT_EQ(s.app->git.index_changes_pending, 0u) << "nothing is sent for a diff of another selection";
  const tui::Buffer buf = s.draw();
  EXPECT_NE(buf.row_text(2).find("Discard hunk"), std::string::npos) << "the buttons are the diff's own";
  s.settle();
  EXPECT_EQ(s.index_text(), changed());
}

INSTANTIATE_TEST_SUITE_P(Layouts, DiffHunkActions, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SideBySide" : "Unified"; });

}  // namespace
}  // namespace quor::ui
