// The commit detail panel, drawn from a state built by hand (no App, no worker): the in-view
// find split of side-by-side rows, the colours of the rows' pieces, sideways scrolling, narrow
// areas and click regions. What the rows hold is tested with the rows (app/graph).
#include "ui/graph/commit_detail_panel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "graph_ui_scene.h"
#include "tui/width.h"

namespace quor::ui::commit_detail_panel {
namespace {

using commit_detail::Piece;
using commit_detail::Role;
using commit_detail::Row;
using git::DiffHunk;
using git::DiffLine;
using git::FileEntry;
using git::FileStatus;
using git::LineKind;
using graphui::commit;
using graphui::GraphUiScene;
using graphui::oid;
using graphui::rtrim;
using ::testing::ElementsAre;
namespace colors = tui::colors;

FileEntry file(std::string path, FileStatus s = FileStatus::Modified) { return FileEntry{std::move(path), 0, 0, s}; }

DiffLine del(std::string s, std::uint32_t o) { return {std::move(s), o, std::nullopt, LineKind::Deleted}; }
DiffLine add(std::string s, std::uint32_t n) { return {std::move(s), std::nullopt, n, LineKind::Added}; }

CommitFileDiff file_diff(std::string path, std::vector<DiffHunk> hunks) {
  return CommitFileDiff{path,
                        HighlightedDiff{git::DiffContent{path, std::move(hunks)}, std::nullopt, {}, std::nullopt}};
}

// Commit "b" selected and its detail held, with two files.
void show_commit(GraphUiScene& s, std::string message) {
  s.set_history({commit('b', "Parse octal"), commit('a', "Root")});
  CommitDetail d;
  d.info = commit('b', "Parse octal");
  d.message = std::move(message);
  d.files = {file("src/lexer.c"), file("tests/octal.c", FileStatus::Added)};
  s.detail().detail = std::move(d);
}

TEST(CommitDetailRows, FindMatchesOfASideBySideRowSplitBySide) {
  Row row;
  row.pair = true;
  for (std::string t :
       {std::string("     1 "), std::string("abc"), std::string("│"), std::string("     2 "), std::string("xyz")})
    row.pieces.push_back(Piece::own(t, Role::Plain));
  // "     1 abc│     2 xyz": left text at bytes 7..10, "│" 10..13, right text at 20..23.
  const SbsRanges r = split_sbs_matches(row, {{7, 9}, {8, 15}, {5, 8}, {20, 23}, {21, 22}});
  EXPECT_THAT(r.left, ElementsAre(tui::ByteRange{0, 2}));
  EXPECT_THAT(r.right, ElementsAre(tui::ByteRange{0, 3}, tui::ByteRange{1, 2}));
  row.pair = false;
  EXPECT_TRUE(split_sbs_matches(row, {{7, 9}}).left.empty()) << "only a pair has halves";
}

// ---------------------------------------------------------------------------------------
// Drawing

tui::Buffer draw(GraphUiScene& s, std::uint16_t w, std::uint16_t h, tui::Rect area) {
  return s.draw(w, h, [&](const Canvas& c, tui::Rect) { render(c, s.state, s.detail().view, s.look(true), area); });
}
tui::Buffer draw(GraphUiScene& s, std::uint16_t w, std::uint16_t h) { return draw(s, w, h, tui::Rect{0, 0, w, h}); }

TEST(CommitDetailDrawing, UnifiedScrollsEveryRowSidewaysAndClampsToTheWidestVisibleRow) {
  GraphUiScene s;
  show_commit(s, "");
  s.detail().file_diff =
      file_diff("src/lexer.c", {DiffHunk{"@@ -1 +1 @@", {del(std::string(50, 'x') + "END", 1), add("y", 1)}}});
  // Panel 32 wide: 30 columns of text between one-column margins. Row 12 is the deleted line,
  // row 13 the added one.
  auto buf = draw(s, 32, 20);
  EXPECT_EQ(rtrim(buf.row_text(0)), " commit " + std::string(23, 'b'));
  EXPECT_EQ(s.detail().view.height, 20u);
  EXPECT_EQ(buf.cell(30, 13)->bg, s.theme.added_bg) << "an added line's background reaches the edge";

  s.detail().view.unified_hscroll = 7;
  buf = draw(s, 32, 20);
  EXPECT_EQ(rtrim(buf.row_text(0)), " " + std::string(30, 'b'));
  EXPECT_EQ(rtrim(buf.row_text(12)).substr(0, 12), std::string(9, ' ') + "- x") << buf.row_text(12);

  // The widest visible row is the deleted line (17 + 53 columns): 70 − 30 at most.
  s.detail().view.unified_hscroll = 1000;
  buf = draw(s, 32, 20);
  EXPECT_EQ(s.detail().view.unified_hscroll, 40u);
  EXPECT_EQ(rtrim(buf.row_text(12)), " " + std::string(27, 'x') + "END");
}

TEST(CommitDetailDrawing, SideBySideHalvesScrollOnTheirOwn) {
  GraphUiScene s;
  show_commit(s, "");
  s.detail().side_by_side = true;
  s.detail().file_diff = file_diff("f", {DiffHunk{"@@ a", {del("left-" + std::string(40, 'l'), 1), add("right", 1)}}});
  s.detail().view.sbs_left_hscroll = 5;
  s.detail().view.sbs_right_hscroll = 50;
  auto buf = draw(s, 42, 20);
  // 40 columns: left cell 19 (7 gutter, 12 text), "│", right cell 20.
  const std::string row = buf.row_text(12);
  EXPECT_EQ(row.substr(0, 20), "      1 llllllllllll") << row;
  EXPECT_EQ(s.detail().view.sbs_right_hscroll, 0u) << "the right text fits: no scroll";
  EXPECT_NE(row.find("│     1 right"), std::string::npos) << row;
}

TEST(CommitDetailDrawing, NarrowAreasAndClickRegions) {
  GraphUiScene s;
  show_commit(s, "Body");
  s.detail().file_diff = file_diff("src/lexer.c", {DiffHunk{"@@ -1 +1 @@", {del("a", 1), add("b", 1)}}});
  for (bool sbs : {false, true}) {
    s.detail().side_by_side = sbs;
    for (std::uint16_t w : {0, 1, 2, 3, 8, 17, 25}) {
      SCOPED_TRACE(std::to_string(w) + (sbs ? " side by side" : " unified"));
      s.detail().view.unified_hscroll = 3;
      draw(s, w + 10, 30, tui::Rect{4, 0, w, 30});
      for (const Region& r : s.hits.regions()) {
        EXPECT_GE(r.x, 5);
        EXPECT_LE(r.x + r.width, 4 + w);
      }
    }
  }
  // A click on a file row selects it: its diff is asked for.
  s.detail().side_by_side = false;
  s.detail().view.unified_hscroll = 0;
  draw(s, 40, 30);
  auto hit = s.hits.hit_test(5, 7);
  ASSERT_TRUE(hit);
  EXPECT_EQ(std::get<click::Command>(*hit).command.args.get_string("path"), "src/lexer.c");
  EXPECT_EQ(std::get<click::Command>(*hit).command.id, "git.selectCommitFile");
}

TEST(CommitDetailDrawing, PiecesTakeTheColoursOfWhatTheyAre) {
  GraphUiScene s;
  show_commit(s, "");
  s.graph().refs[oid('b')] = {git::ref_label::Head{}};
  s.detail().file_diff = file_diff("tests/octal.c", {DiffHunk{"@@ -0,0 +1 @@", {add("x", 1)}}});
  s.pointer = std::make_pair(std::uint16_t{3}, std::uint16_t{1});
  const tui::Buffer buf = draw(s, 42, 20);
  // Rows: 0 commit, 1 Author (under the pointer), 2 Date, 3 Refs, 4 blank, 5 blank, 6 Changed
  // files, 7 src/lexer.c, 8 tests/octal.c (its diff shown), 9 blank, 10 path, 11 rule, 12 header,
  // 13 the added line.
  EXPECT_EQ(buf.cell(1, 0)->fg, s.theme.muted) << "commit label muted";
  EXPECT_EQ(buf.cell(8, 0)->fg, colors::Yellow) << "the id";
  EXPECT_EQ(buf.cell(1, 1)->bg, s.theme.hover_bg) << "the row under the pointer";
  EXPECT_EQ(buf.cell(10, 3)->bg, colors::Cyan) << "HEAD's label as in the list";
  EXPECT_EQ(buf.cell(1, 6)->fg, colors::Green) << "the files' heading";
  EXPECT_EQ(buf.cell(3, 7)->fg, colors::Yellow) << "M";
  EXPECT_EQ(buf.cell(3, 7)->bg, tui::Color{});
  EXPECT_EQ(buf.cell(3, 8)->fg, colors::Green) << "A";
  for (std::uint16_t x = 1; x < 18; ++x)
    EXPECT_EQ(buf.cell(x, 8)->bg, s.theme.marked_bg) << "the shown file, column " << x;
  EXPECT_EQ(buf.cell(1, 11)->symbol, "\u2500");
  EXPECT_EQ(buf.cell(18, 13)->fg, s.theme.added) << "the added text";
  EXPECT_EQ(buf.cell(40, 13)->bg, s.theme.added_bg);
}

TEST(CommitDetailDrawing, ABinaryFileSaysSo) {
  GraphUiScene s;
  show_commit(s, "");
  CommitFileDiff d = file_diff("img.png", {});
  d.diff.diff.binary = true;
  s.detail().file_diff = d;
  EXPECT_EQ(graphui::screen(draw(s, 42, 20)).back(), "   (binary file)");
}

}  // namespace
}  // namespace quor::ui::commit_detail_panel
