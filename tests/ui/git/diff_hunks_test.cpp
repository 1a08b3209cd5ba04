// The diff's line cursor and its hunk and line actions: the pure row model, then keys and
// clicks through the Git tab's action table on a real repository, in both layouts.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

struct HunkScene {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  std::unique_ptr<App> app;

  explicit HunkScene(bool side_by_side) : HunkScene(side_by_side, kBase, changed()) {}
  // f.txt committed as `base` and changed to `work`, its unstaged diff shown and focused.
  HunkScene(bool side_by_side, const std::string& base, const std::string& work) {
    repo.write("f.txt", base);
    repo.commit_all("base");
    repo.write("f.txt", work);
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
  HunkScene s(GetParam());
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
  HunkScene s(GetParam());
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
  HunkScene s(GetParam());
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
  HunkScene s(GetParam());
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
  HunkScene s(GetParam());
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
  HunkScene s(GetParam());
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
  HunkScene s(GetParam());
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

// The drawn text is not the file's: tabs are expanded and a CR is pictured. Hunks and lines
// are still staged from the file's own bytes.
TEST_P(DiffHunkActions, TabsAndCarriageReturnsStageLikeAnyOtherLine) {
  auto line = [](const std::string& t) { return "\t" + t + "\t{\r\n"; };
  std::string base, work;
  for (int i = 1; i <= 12; ++i) {
    base += line("l" + std::to_string(i));
    work += line(i == 3 ? "three" : "l" + std::to_string(i));
  }
  work += line("tail");
  HunkScene s(GetParam(), base, work);
  ASSERT_TRUE(s.app->git.highlighted_diff);
  EXPECT_EQ(s.app->git.highlighted_diff->diff.hunks.size(), 2u);
  EXPECT_EQ(s.ch('s'), Ran::Done);
  s.settle();
  std::string want = base;
  want.replace(want.find(line("l3")), line("l3").size(), line("three"));
  EXPECT_EQ(s.index_text(), want);
  EXPECT_FALSE(s.app->current_toast()) << s.app->current_toast()->message;
}

// The lines under the cursor and the selection, as text.
std::vector<std::string> marked_texts(const GitState& g) {
  const auto& d = *g.highlighted_diff;
  const DiffLayout layout = d.layout ? *d.layout : layout_diff(d.diff);
  std::vector<std::string> out;
  for (const LineRef& r : diff_cursor::lines_on_rows(layout, d.diff, g.diff.side_by_side,
                                                     g.cursor.anchor.value_or(g.cursor.row), g.cursor.row))
    out.push_back(d.diff.hunks[r.hunk].lines[r.line].content);
  return out;
}

TEST_P(DiffHunkActions, AnEditAboveKeepsTheCursorAndSelectionOnTheirLines) {
  HunkScene s(GetParam());
  s.ch(']');
  for (int i = 0; i < 4; ++i) s.key(term::KeyEvent::key(term::KeyCode::Down));
  s.ch('V');
  s.key(term::KeyEvent::key(term::KeyCode::Down));
  const std::vector<std::string> before = marked_texts(s.app->git);
  // Another terminal adds two lines at the top: every row below them moves down.
  s.repo.write("f.txt", "top1\ntop2\n" + changed());
  s.app->git.load_diff();
  s.settle();
  ASSERT_TRUE(s.app->git.cursor.anchor);
  EXPECT_EQ(marked_texts(s.app->git), before);
  EXPECT_EQ(s.ch('s'), Ran::Done);
  s.settle();
  std::string want = kBase;
  want.replace(want.find("l15\n"), 4, GetParam() ? "new-a\nnew-b\n" : "new-a\n");
  EXPECT_EQ(s.index_text(), want) << s.staged();
}

TEST_P(DiffHunkActions, ASelectionWhoseLinesChangedIsDroppedWithAMessage) {
  HunkScene s(GetParam());
  s.ch(']');
  for (int i = 0; i < 4; ++i) s.key(term::KeyEvent::key(term::KeyCode::Down));
  s.ch('V');
  s.key(term::KeyEvent::key(term::KeyCode::Down));
  std::string edited = changed();
  edited.replace(edited.find("new-a"), 5, "NEW-A");
  s.repo.write("f.txt", edited);
  s.app->git.load_diff();
  s.settle();
  EXPECT_FALSE(s.app->git.cursor.anchor);
  const Toast* t = s.app->current_toast();
  ASSERT_TRUE(t);
  EXPECT_NE(t->message.find("selection cleared"), std::string::npos) << t->message;
}

TEST_P(DiffHunkActions, TheDiscardPromptNamesItsHunkAndMovingTheCursorTakesItAway) {
  HunkScene s(GetParam());
  s.ch(']');
  EXPECT_EQ(s.ch('d'), Ran::Done);
  const std::string header = s.app->git.highlighted_diff->diff.hunks[1].header;
  tui::Buffer buf = s.draw(140);
  EXPECT_NE(buf.row_text(1).find("Discard hunk " + header + " from the working tree?"), std::string::npos)
      << buf.row_text(1);
  s.key(term::KeyEvent::key(term::KeyCode::Down));
  EXPECT_FALSE(s.app->git.hunk_discard);
  buf = s.draw(140);
  EXPECT_EQ(buf.row_text(1).find("Discard hunk"), std::string::npos) << buf.row_text(1);
  EXPECT_NE(s.ch('y'), Ran::Done);
  s.settle();
  EXPECT_EQ(s.repo.read("f.txt"), changed()) << "nothing is discarded";
}

TEST_P(DiffHunkActions, DiscardingTheNewlineAddedAtTheEnd) {
  HunkScene s(GetParam(), "a\nb\ne", "a\nb\ne\n");
  EXPECT_EQ(s.ch('d'), Ran::Done);
  EXPECT_EQ(s.ch('y'), Ran::Done);
  s.settle();
  EXPECT_EQ(s.repo.read("f.txt"), "a\nb\ne");
}

TEST_P(DiffHunkActions, GAndShiftGMoveTheCursorToTheEnds) {
  HunkScene s(GetParam());
  EXPECT_EQ(s.ch('G'), Ran::Done);
  EXPECT_EQ(s.app->git.cursor.row, s.app->git.diff_rows() - 1);
  EXPECT_EQ(s.hunk_under_cursor(), 2u);
  EXPECT_EQ(s.ch('g'), Ran::Done);
  EXPECT_EQ(s.app->git.cursor.row, 0u);
}

TEST_P(DiffHunkActions, ALineSelectionSaysWhatItsKeysDo) {
  HunkScene s(GetParam());
  for (int i = 0; i < 2; ++i) s.key(term::KeyEvent::key(term::KeyCode::Down));
  EXPECT_EQ(s.draw().row_text(1).find("Selected"), std::string::npos);
  s.ch('V');
  s.key(term::KeyEvent::key(term::KeyCode::Down));
  // Unified: the rows "-l2" and "+two"; side by side, the one row (l2|two) and the next context line.
  const std::string rule = s.draw().row_text(1);
  EXPECT_NE(rule.find("Selected changes: 2  s stage \u00b7 d discard \u00b7 Esc cancel"), std::string::npos) << rule;
  EXPECT_EQ(s.key(term::KeyEvent::key(term::KeyCode::Esc)), Ran::Done);
  EXPECT_EQ(s.draw().row_text(1).find("Selected"), std::string::npos);
}

TEST_P(DiffHunkActions, KeysOfTheOtherDiffSayWhereTheyWork) {
  HunkScene s(GetParam());
  auto toast = [&] { return s.app->current_toast() ? s.app->current_toast()->message : std::string(); };
  EXPECT_EQ(s.ch('u'), Ran::Done);
  EXPECT_NE(toast().find("Nothing of this file is staged"), std::string::npos) << toast();
  s.repo.git("add", "f.txt");
  s.app->git.refresh_status();
  s.app->git.select_file("f.txt", true);
  s.settle();
  for (char32_t key : {U's', U'd'}) {
    s.app->acknowledge_toasts();
    EXPECT_EQ(s.ch(key), Ran::Done);
    EXPECT_NE(toast().find("All of this file's changes are staged"), std::string::npos) << toast();
  }
  s.repo.write("f.txt", changed() + "more\n");
  s.app->git.refresh_status();
  s.settle();
  s.app->acknowledge_toasts();
  EXPECT_EQ(s.ch('s'), Ran::Done);
  EXPECT_NE(toast().find("select this file under \"Changes\""), std::string::npos) << toast();
  s.settle();
  EXPECT_EQ(s.index_text(), changed()) << "nothing else happened";
}

TEST_P(DiffHunkActions, ABinaryFileIsStagedWholeAndTheToastSaysSo) {
  HunkScene s(GetParam(), "a\n", std::string("a\0b\n", 4));
  ASSERT_TRUE(s.app->git.highlighted_diff && s.app->git.highlighted_diff->diff.binary);
  EXPECT_EQ(s.ch('s'), Ran::Done);
  const Toast* t = s.app->current_toast();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->message, "Binary file: staged as a whole file");
  s.settle();
  EXPECT_EQ(s.index_text(), std::string("a\0b\n", 4));
}

INSTANTIATE_TEST_SUITE_P(Layouts, DiffHunkActions, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SideBySide" : "Unified"; });

}  // namespace
}  // namespace quor::ui

namespace quor::ui {
namespace {

// What git says beside the lines: a mode change, a staged rename with its similarity; and the
// hunks of a rename are its changes against the old file, each unstaged on its own.
TEST(DiffPanelGitNotes, ModeChangeAndStagedRename) {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  repo.write("mode.sh", "echo\n");
  repo.write("old.txt", kBase);
  repo.commit_all("base");
  ASSERT_EQ(::chmod((repo.path() / "mode.sh").c_str(), 0755), 0);
  repo.git("mv", "old.txt", "new.txt");
  std::string renamed = kBase;
  renamed.replace(renamed.find("l5\n"), 3, "five\n");
  renamed.replace(renamed.find("l25\n"), 4, "twenty-five\n");
  repo.write("new.txt", renamed);
  repo.git("add", "new.txt");
  App app(Theme::dark(), AppOptions{repo.path(), user_clock().fn()});
  ASSERT_TRUE(appfix::settle(app));
  app.focus_main = true;
  auto screen = [&] {
    tui::Buffer buf(tui::Rect{0, 0, 100, 20});
    tui::Frame frame(buf);
    diff_panel::render(frame, app.git, app.git.diff, view_context(app).main(), buf.area(), app.hit_registry);
    std::string text;
    for (std::uint16_t y = 0; y < buf.area().height; ++y) text += buf.row_text(y) + "\n";
    return text;
  };

  app.git.select_file("mode.sh", false);
  ASSERT_TRUE(appfix::settle(app));
  std::string text = screen();
  EXPECT_NE(text.find("old mode 100644  \u00b7  new mode 100755"), std::string::npos) << text;
  EXPECT_NE(text.find("Only the file's mode changed"), std::string::npos) << text;
  user_clock().advance(kConfirmDelay);
  app.ctx().next_input_batch();
  EXPECT_EQ(git_view::key(app.git, term::KeyEvent::character(U's'), Side::Main), Ran::Done);
  ASSERT_TRUE(app.current_toast());
  EXPECT_EQ(app.current_toast()->message, "Only the mode changed: staged as a whole file");
  ASSERT_TRUE(appfix::settle(app));
  EXPECT_EQ(repo.git("diff", "--cached", "--summary", "--", "mode.sh"), " mode change 100644 => 100755 mode.sh\n");

  app.git.select_file("new.txt", true);
  ASSERT_TRUE(appfix::settle(app));
  text = screen();
  // git's own figure: "R093" in its name-status.
  const std::string names = repo.git("diff", "--cached", "-M", "--name-status", "--", "old.txt", "new.txt");
  ASSERT_EQ(names.rfind("R", 0), 0u) << names;
  const std::string similarity = std::to_string(std::stoi(names.substr(1, 3))) + "%";
  EXPECT_NE(text.find("rename from old.txt  \u00b7  similarity index " + similarity), std::string::npos) << text;
  ASSERT_TRUE(app.git.highlighted_diff);
  ASSERT_EQ(app.git.highlighted_diff->diff.hunks.size(), 2u) << "the changes against old.txt, not a new file";
  user_clock().advance(kConfirmDelay);
  app.ctx().next_input_batch();
  EXPECT_EQ(git_view::key(app.git, term::KeyEvent::character(U'u'), Side::Main), Ran::Done);
  ASSERT_TRUE(appfix::settle(app));
  std::string want = renamed;
  want.replace(want.find("five\n"), 5, "l5\n");
  EXPECT_EQ(repo.git("show", ":new.txt"), want);
  EXPECT_EQ(repo.git("diff", "--cached", "-M", "--name-status", "--", "old.txt", "new.txt").substr(0, 1), "R")
      << "the rename stays staged";
}

}  // namespace
}  // namespace quor::ui
