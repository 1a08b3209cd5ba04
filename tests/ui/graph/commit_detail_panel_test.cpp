// The commit detail panel: the rows of a commit, a range and their files (list and tree), the
// file diff in both layouts, the in-view find split of side-by-side rows, and drawing with
// sideways scrolling, narrow areas and click regions.
#include "ui/graph/commit_detail_panel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "graph_ui_scene.h"
#include "tui/width.h"

namespace quor::ui::commit_detail_panel {
namespace {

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
using ::testing::ElementsAreArray;

std::vector<std::string> texts(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const Row& r : rows) out.push_back(r.text());
  return out;
}

FileEntry file(std::string path, FileStatus s = FileStatus::Modified) { return FileEntry{std::move(path), 0, 0, s}; }

DiffLine ctx(std::string s, std::uint32_t o, std::uint32_t n) { return {std::move(s), o, n, LineKind::Context}; }
DiffLine del(std::string s, std::uint32_t o) { return {std::move(s), o, std::nullopt, LineKind::Deleted}; }
DiffLine add(std::string s, std::uint32_t n) { return {std::move(s), std::nullopt, n, LineKind::Added}; }

CommitFileDiff file_diff(std::string path, std::vector<DiffHunk> hunks) {
  return CommitFileDiff{path, HighlightedDiff{git::DiffContent{path, std::move(hunks)}, std::nullopt, {}, std::nullopt}};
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

TEST(CommitDetailRows, ACommitItsMessageAndItsFiles) {
  GraphUiScene s;
  show_commit(s, "Parse octal\n\nA body line long enough to be cut at the width\n");
  s.graph().refs[oid('b')] = {git::ref_label::Head{}, git::ref_label::Branch{"main"}};
  EXPECT_THAT(texts(build_rows(*s.app, 40)),
              ElementsAre("commit " + oid('b'), "Author: Ada Lovelace <ada@example.com>",
                          "Date:   1970-01-01 00:00:00 UTC", "Refs:    HEAD   main  ", "", "    Parse octal", "    ",
                          "    A body line long enough to be cut a…", "", "Changed files (2)  [list]  t toggle",
                          "  M src/lexer.c", "  A tests/octal.c"));

  // No labels, no message: the message area is its two blank rows.
  s.graph().refs.clear();
  s.detail().detail->message.clear();
  s.detail().detail->info.time = -86400;
  EXPECT_THAT(texts(build_rows(*s.app, 40)),
              ElementsAre("commit " + oid('b'), "Author: Ada Lovelace <ada@example.com>",
                          "Date:   1969-12-31 00:00:00 UTC", "", "", "Changed files (2)  [list]  t toggle",
                          "  M src/lexer.c", "  A tests/octal.c"));

  // Nothing held: the invitation; a failure for the selected commit: its text.
  s.detail().detail.reset();
  EXPECT_THAT(texts(build_rows(*s.app, 40)), ElementsAre("  Select a commit to view details"));
  s.detail().error = "bad object";
  s.detail().error_for = commit_request_key(oid('b'));
  EXPECT_THAT(texts(build_rows(*s.app, 40)), ElementsAre("  bad object"));
}

TEST(CommitDetailRows, ARangeItsCommitsAndItsFilesOnceKnown) {
  GraphUiScene s;
  s.set_history({commit('c', "third"), commit('b', "second"), commit('a', "first")});
  s.select(0);
  s.graph().anchor = 2;
  RangeDetail r{oid('a'), oid('c'), {commit('c', "third"), commit('b', "second"), commit('a', "first")}, {}};
  s.detail().range = r;
  const std::vector<std::string> head = {"Range · 3 commits aaaaaaa..ccccccc",
                                         "Click any commit below to collapse back to single-select",
                                         "",
                                         "  ccccccc third",
                                         "  bbbbbbb second",
                                         "  aaaaaaa first",
                                         ""};
  auto with = [&](std::vector<std::string> tail) {
    std::vector<std::string> all = head;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  EXPECT_THAT(texts(build_rows(*s.app, 40)), ElementsAreArray(with({"Changed files (…)  [list]  t toggle"})));

  s.detail().error = "object not found";
  s.detail().error_for = range_request_key(oid('a'), oid('c'));
  EXPECT_THAT(texts(build_rows(*s.app, 40)), ElementsAreArray(with({"Changed files  object not found"})));

  s.detail().error.reset();
  s.detail().range->files = {file("x.txt")};
  s.detail().range_files_loaded = true;
  const auto rows = build_rows(*s.app, 40);
  EXPECT_THAT(texts(rows), ElementsAreArray(with({"Changed files (1)  [list]  t toggle", "  M x.txt"})));
  EXPECT_EQ(rows[4].action, (Command{"git.graph.focusCommit", Value(Value::Map{{"oid", Value(oid('b'))}})}));
  EXPECT_EQ(rows.back().action->args.get_string("oid"), oid('c')) << "files of a range name its newest commit";
}

TEST(CommitDetailRows, TheTreeViewFoldersFirstInCaseFreeOrderAndFolding) {
  GraphUiScene s;
  show_commit(s, "");
  s.detail().detail->files = {file("B.txt"),     file("a.txt", FileStatus::Added), file("docs", FileStatus::Deleted),
                              file("docs/a.md", FileStatus::Added), file("src/b.c"), file("src/z/y.c")};
  s.detail().files_tree = true;
  auto file_rows = [&] {
    auto all = texts(build_rows(*s.app, 40));
    return std::vector<std::string>(all.begin() + 5, all.end());
  };
  // A commit that replaced the file "docs" by a folder "docs/" shows both.
  EXPECT_THAT(file_rows(), ElementsAre("Changed files (6)  [tree]  t toggle", "  ⌄ docs/", "    A a.md", "  ⌄ src/",
                                       "    ⌄ z/", "      M y.c", "    M b.c", "  A a.txt", "  M B.txt", "  D docs"));

  const auto toggle = [&](std::string path) {
    ASSERT_TRUE(run_command(commands(), *s.app, "git.toggleCommitDir", Value(Value::Map{{"path", Value(path)}})));
  };
  toggle("src");
  EXPECT_THAT(file_rows(), ElementsAre("Changed files (6)  [tree]  t toggle", "  ⌄ docs/", "    A a.md", "  › src/",
                                       "  A a.txt", "  M B.txt", "  D docs"));
  // The fold is kept by path: another commit with the same folder shows it folded too.
  s.detail().detail->files = {file("src/q.c")};
  EXPECT_THAT(file_rows(), ElementsAre("Changed files (1)  [tree]  t toggle", "  › src/"));
  toggle("src");
  EXPECT_THAT(file_rows(), ElementsAre("Changed files (1)  [tree]  t toggle", "  ⌄ src/", "    M q.c"));
  ASSERT_TRUE(run_command(commands(), *s.app, "git.toggleCommitDir", Value()));  // no path: nothing
  EXPECT_TRUE(s.detail().collapsed_dirs.empty());
}

TEST(CommitDetailRows, FileRowsMarkTheShownDiffAndSelectByPath) {
  GraphUiScene s;
  show_commit(s, "");
  s.detail().file_diff = file_diff("tests/octal.c", {DiffHunk{"@@ -0,0 +1 @@", {add("x", 1)}}});
  const auto rows = build_rows(*s.app, 40);
  const Row& plain = rows[6];
  const Row& shown = rows[7];
  ASSERT_EQ(shown.text(), "  A tests/octal.c");
  for (const RowSpan& sp : shown.spans) EXPECT_EQ(sp.style.bg, s.app->theme[6]);
  for (const RowSpan& sp : plain.spans) EXPECT_EQ(sp.style.bg, std::nullopt);
  EXPECT_EQ(shown.action, (Command{"git.selectCommitFile", Value(Value::Map{{"oid", Value(oid('b'))},
                                                                           {"path", Value("tests/octal.c")}})}));
  // Cut to w − 6 columns, measured untruncated.
  const Row narrow = commit_file_row(*s.app, file("a/very/long/path/name.c"), "a/very/long/path/name.c", "  ", oid('b'), 16);
  EXPECT_EQ(narrow.text(), "  M a/very/lo…");
  EXPECT_EQ(narrow.width, 2u + 23u + 2u);
}

TEST(CommitDetailRows, DiffRowsUnifiedAndSideBySide) {
  GraphUiScene s;
  show_commit(s, "");
  s.detail().file_diff = file_diff("src/lexer.c", {DiffHunk{"@@ -1,3 +1,3 @@", {ctx("int a;", 1, 1), del("int b;", 2), add("long b;", 2)}},
                                                   DiffHunk{"@@ -9,1 +9,1 @@", {ctx("x", 9, 9)}}});
  auto rows = build_rows(*s.app, 60);
  const auto all = texts(rows);
  std::vector<std::string> tail(all.begin() + 8, all.end());
  EXPECT_THAT(tail, ElementsAre("", "src/lexer.c  [unified][compact]  m/f toggle", "",
                                "               @@ -1,3 +1,3 @@", "     1      1    int a;",
                                "     2         - int b;", "            2  + long b;", "               ⋯",
                                "               @@ -9,1 +9,1 @@", "     9      9    x"));
  EXPECT_TRUE(rows[10].rule);
  const Row& deleted = rows[13];
  EXPECT_EQ(deleted.width, 17u + 6u);
  EXPECT_EQ(deleted.fill, s.app->theme[11]) << "the background reaches the edge when drawn, not in the text";

  // Side by side: three deletions and two additions pair in order; the third keeps an empty
  // right side.
  s.detail().side_by_side = true;
  s.detail().file_diff =
      file_diff("f", {DiffHunk{"@@ a", {del("d1", 1), del("d2", 2), del("d3", 3), add("a1", 1), add("a2", 2)}}});
  rows = build_rows(*s.app, 60);
  std::vector<std::string> pairs;
  for (const Row& r : rows)
    if (r.sbs) pairs.push_back(r.sbs->left_text + "|" + r.sbs->right_text);
  EXPECT_THAT(pairs, ElementsAre("d1|a1", "d2|a2", "d3|"));
  EXPECT_EQ(rows[11].text(), "        @@ a");
}

TEST(CommitDetailRows, FindMatchesOfASideBySideRowSplitBySide) {
  SbsParts parts;
  parts.left_text = "abc";
  parts.right_text = "xyz";
  parts.left_no = 1;
  parts.right_no = 2;
  Row row;
  for (std::string t : {std::string("     1 "), std::string("abc"), std::string("│"), std::string("     2 "),
                        std::string("xyz")})
    row.spans.push_back(RowSpan{t, std::nullopt, {}});
  row.sbs = parts;
  // "     1 abc│     2 xyz": left text at bytes 7..10, "│" 10..13, right text at 20..23.
  const SbsRanges r = split_sbs_matches(row, {{7, 9}, {8, 15}, {5, 8}, {20, 23}, {21, 22}});
  EXPECT_THAT(r.left, ElementsAre(tui::ByteRange{0, 2}));
  EXPECT_THAT(r.right, ElementsAre(tui::ByteRange{0, 3}, tui::ByteRange{1, 2}));
}

// ---------------------------------------------------------------------------------------
// Drawing

tui::Buffer draw(GraphUiScene& s, std::uint16_t w, std::uint16_t h) {
  return s.draw(w, h, [](tui::Frame& f, App& app, tui::Rect area) { render(f, app, area); });
}

TEST(CommitDetailDrawing, UnifiedScrollsEveryRowSidewaysAndClampsToTheWidestVisibleRow) {
  GraphUiScene s;
  show_commit(s, "");
  s.detail().file_diff =
      file_diff("src/lexer.c", {DiffHunk{"@@ -1 +1 @@", {del(std::string(50, 'x') + "END", 1), add("y", 1)}}});
  // Panel 32 wide: 30 columns of text between one-column margins. Row 12 is the deleted line,
  // row 13 the added one.
  auto buf = draw(s, 32, 20);
  EXPECT_EQ(rtrim(buf.row_text(0)), " commit " + std::string(23, 'b'));
  EXPECT_EQ(s.app->graph.detail_view_height, 20u);
  EXPECT_EQ(buf.cell(30, 13)->bg, s.app->theme[10]) << "an added line's background reaches the edge";

  s.detail().unified_hscroll = 7;
  buf = draw(s, 32, 20);
  EXPECT_EQ(rtrim(buf.row_text(0)), " " + std::string(30, 'b'));
  EXPECT_EQ(rtrim(buf.row_text(12)).substr(0, 12), std::string(9, ' ') + "- x") << buf.row_text(12);

  // The widest visible row is the deleted line (17 + 53 columns): 70 − 30 at most.
  s.detail().unified_hscroll = 1000;
  buf = draw(s, 32, 20);
  EXPECT_EQ(s.detail().unified_hscroll, 40u);
  EXPECT_EQ(rtrim(buf.row_text(12)), " " + std::string(27, 'x') + "END");
}

TEST(CommitDetailDrawing, SideBySideHalvesScrollOnTheirOwn) {
  GraphUiScene s;
  show_commit(s, "");
  s.detail().side_by_side = true;
  s.detail().file_diff = file_diff("f", {DiffHunk{"@@ a", {del("left-" + std::string(40, 'l'), 1), add("right", 1)}}});
  s.detail().sbs_left_hscroll = 5;
  s.detail().sbs_right_hscroll = 50;
  auto buf = draw(s, 42, 20);
  // 40 columns: left cell 19 (7 gutter, 12 text), "│", right cell 20.
  const std::string row = buf.row_text(12);
  EXPECT_EQ(row.substr(0, 20), "      1 llllllllllll") << row;
  EXPECT_EQ(s.detail().sbs_right_hscroll, 0u) << "the right text fits: no scroll";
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
      s.detail().unified_hscroll = 3;
      s.draw(w + 10, 30, [w](tui::Frame& f, App& app, tui::Rect) { render(f, app, tui::Rect{4, 0, w, 30}); });
      for (const Region& r : s.app->hit_registry.regions()) {
        EXPECT_GE(r.x, 5);
        EXPECT_LE(r.x + r.width, 4 + w);
      }
    }
  }
  // A click on a file row selects it: its diff is asked for.
  s.detail().side_by_side = false;
  s.detail().unified_hscroll = 0;
  draw(s, 40, 30);
  auto hit = s.app->hit_registry.hit_test(5, 7);
  ASSERT_TRUE(hit);
  EXPECT_EQ(std::get<click::Command>(*hit).command.args.get_string("path"), "src/lexer.c");
  EXPECT_EQ(std::get<click::Command>(*hit).command.id, "git.selectCommitFile");
}

TEST(CommitDetailDrawing, ABinaryFileSaysSo) {
  GraphUiScene s;
  show_commit(s, "");
  CommitFileDiff d = file_diff("img.png", {});
  d.diff.diff.binary = true;
  s.detail().file_diff = d;
  const auto rows = texts(build_rows(*s.app, 40));
  EXPECT_EQ(rows.back(), "  (binary file)");
}

}  // namespace
}  // namespace quor::ui::commit_detail_panel
