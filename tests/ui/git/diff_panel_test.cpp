// The diff panel: display lines (the side-by-side pairing queue), what a frame shows in both
// layouts, the clamping of the scroll offsets, narrow panels, hostile line texts, and the
// layout/mode toggles against a real repository.
#include "ui/git/diff_panel.h"
#include "ui/tabs.h"
#include "ui/widgets/diff_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "appfix/app_fixture.h"
#include "gitfix/git_fixture.h"
#include "tui/buffer.h"
#include "tui/width.h"

namespace quor::ui {
namespace {

using git::DiffHunk;
using git::DiffLine;
using git::LineKind;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

DiffLine ctx(std::string s, std::uint32_t o, std::uint32_t n) { return {std::move(s), o, n, LineKind::Context}; }
DiffLine del(std::string s, std::uint32_t o) { return {std::move(s), o, std::nullopt, LineKind::Deleted}; }
DiffLine add(std::string s, std::uint32_t n) { return {std::move(s), std::nullopt, n, LineKind::Added}; }

HighlightedDiff make_diff(std::vector<DiffHunk> hunks, std::string path = "src/a.cpp") {
  return HighlightedDiff{git::DiffContent{std::move(path), std::move(hunks)}, std::nullopt, {}, std::nullopt};
}

// Two hunks covering every kind of line and both kinds of framing row.
HighlightedDiff sample_diff() {
  return make_diff({DiffHunk{"@@ -1,3 +1,3 @@", {ctx("int a;", 1, 1), del("int b;", 2), add("long b;", 2)}},
                    DiffHunk{"@@ -10,1 +10,2 @@", {ctx("x", 10, 10), add("y", 11)}}});
}

// Compact text of a side-by-side display line: "-" separator, the header text, or
// "left|right" where a cell is "<kind><number>:<text>" and an empty cell is ".".
std::string describe(const diff_view::SbsDisplayLine& l) {
  if (std::holds_alternative<diff_view::Separator>(l)) return "-";
  if (auto* h = std::get_if<diff_view::HunkHeader>(&l)) return std::string(h->text);
  auto cell = [](const diff_view::SbsCell& c) {
    if (c == diff_view::SbsCell{}) return std::string(".");
    const char* k = c.kind == LineKind::Added ? "+" : c.kind == LineKind::Deleted ? "-" : " ";
    return k + (c.lineno ? std::to_string(*c.lineno) : std::string("?")) + ":" + std::string(c.text);
  };
  const auto& p = std::get<diff_view::Pair>(l);
  return cell(p.left) + "|" + cell(p.right);
}

TEST(DiffPanelLines, SideBySidePairsDeletionsWithTheAdditionsThatFollowThem) {
  struct Case {
    const char* name;
    std::vector<DiffHunk> hunks;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"two deletions then three additions",
       {{"@@ a", {del("d1", 1), del("d2", 2), add("a1", 1), add("a2", 2), add("a3", 3)}}},
       {"@@ a", "-1:d1|+1:a1", "-2:d2|+2:a2", ".|+3:a3"}},
      {"a context line between a deletion and an addition keeps them apart",
       {{"@@ a", {del("d", 1), ctx("c", 2, 1), add("a", 2)}}},
       {"@@ a", "-1:d|.", " 2:c| 1:c", ".|+2:a"}},
      {"three deletions then two additions",
       {{"@@ a", {del("d1", 1), del("d2", 2), del("d3", 3), add("a1", 1), add("a2", 2)}}},
       {"@@ a", "-1:d1|+1:a1", "-2:d2|+2:a2", "-3:d3|."}},
      {"deletions left at the end of a hunk do not pair with the next hunk's additions",
       {{"@@ a", {ctx("c", 1, 1), del("d", 2)}}, {"@@ b", {add("a", 9)}}},
       {"@@ a", " 1:c| 1:c", "-2:d|.", "-", "@@ b", ".|+9:a"}},
      {"an empty hunk still has its header", {{"@@ -0,0 +1,0 @@ (new file)", {}}}, {"@@ -0,0 +1,0 @@ (new file)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HighlightedDiff d = make_diff(c.hunks);
    std::vector<std::string> got;
    for (const auto& l : diff_view::build_sbs_lines(d)) got.push_back(describe(l));
    EXPECT_THAT(got, ElementsAreArray(c.rows));
  }
}

TEST(DiffPanelLines, TokensFollowTheirLinesAndAMismatchedListIsIgnored) {
  HighlightedDiff d = sample_diff();
  DiffHighlights hl;
  for (const auto& h : d.diff.hunks) {
    std::vector<SharedTokens> per_line;
    for (const auto& l : h.lines)
      per_line.push_back(std::make_shared<const highlight::TokenLine>(highlight::TokenLine{{tui::Style{}, l.content}}));
    hl.push_back(std::move(per_line));
  }
  d.highlights = hl;

  auto unified = diff_view::build_unified_lines(d);
  ASSERT_EQ(unified.size(), 8u);  // header, 3 lines, separator, header, 2 lines
  EXPECT_EQ(unified[0], diff_view::UnifiedLine(diff_view::HunkHeader{"@@ -1,3 +1,3 @@"}));
  EXPECT_EQ(unified[4], diff_view::UnifiedLine(diff_view::Separator{}));
  const auto& deleted = std::get<diff_view::Line>(unified[2]);
  EXPECT_EQ(deleted.content, "int b;");
  EXPECT_EQ(deleted.old_lineno, 2u);
  EXPECT_EQ(deleted.new_lineno, std::nullopt);
  EXPECT_EQ(deleted.tokens, hl[0][1].get());
  EXPECT_EQ(std::get<diff_view::Line>(unified[7]).tokens, hl[1][1].get());
  // Both sides of a context row share the one token list of that line.
  auto sbs = diff_view::build_sbs_lines(d);
  const auto& context = std::get<diff_view::Pair>(sbs[1]);
  EXPECT_EQ(context.left.tokens, hl[0][0].get());
  EXPECT_EQ(context.right.tokens, hl[0][0].get());

  // One list short: drawing neighbours' colours on the wrong lines would be worse than none.
  d.highlights->back().pop_back();
  for (const auto& l : diff_view::build_unified_lines(d))
    if (auto* line = std::get_if<diff_view::Line>(&l)) { EXPECT_EQ(line->tokens, nullptr); }
  d.highlights->pop_back();
  for (const auto& l : diff_view::build_sbs_lines(d))
    if (auto* p = std::get_if<diff_view::Pair>(&l)) { EXPECT_EQ(p->left.tokens, nullptr); }
}

// An App outside any repository with a hand-made diff installed.
struct DiffPanelDraw : ::testing::Test {
  appfix::Isolated env;
  App app{Theme::dark(), AppOptions{env.home(), {}}};
  Theme th = Theme::dark();

  tui::Buffer draw(std::uint16_t w, std::uint16_t h) {
    tui::Buffer buf(tui::Rect{0, 0, w, h});
    tui::Frame f(buf);
    diff_panel::render(f, app.git, app.git.diff, view_context(app).main(), buf.area());
    return buf;
  }
  // Row y inside the one-column margins, trailing blanks removed.
  static std::string row(const tui::Buffer& b, std::uint16_t y) {
    std::string s = b.row_text(y);
    s = s.substr(1);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  static std::vector<std::string> rows(const tui::Buffer& b) {
    std::vector<std::string> out;
    for (std::uint16_t y = 0; y < b.area().height; ++y) out.push_back(row(b, y));
    return out;
  }
  static const tui::Cell& at(const tui::Buffer& b, int x, int y) {
    return *b.cell(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
  }
};

std::string rule(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\u2500";
  return s;
}

TEST_F(DiffPanelDraw, EmptyStateIsCentredMutedText) {
  tui::Buffer wide = draw(40, 10);  // inner 38 x 10: row 5, (38 - 22) / 2 = 8 columns in
  EXPECT_EQ(wide.row_text(5), std::string(9, ' ') + "Select a file to view diff" + std::string(5, ' '));
  EXPECT_EQ(at(wide, 9, 5).fg, th.muted);
  tui::Buffer narrow = draw(20, 3);  // inner 18, under 22: at the left, cut to the inner width
  EXPECT_EQ(narrow.row_text(1), " Select a file to v ");
  tui::Buffer none = draw(40, 0);
  EXPECT_TRUE(none.content().empty());
}

TEST_F(DiffPanelDraw, UnifiedRowsGutterSignsAndBackgrounds) {
  app.git.highlighted_diff = sample_diff();
  tui::Buffer b = draw(60, 13);
  EXPECT_THAT(rows(b), ElementsAre("src/a.cpp  [unified][compact]  m/f toggle", rule(58),
                                   " @@ -1,3 +1,3 @@                 Stage hunk  Discard hunk",
                                   "     1      1   int a;", "     2        - int b;", "            2 + long b;",
                                   "               \u22ef", " @@ -10,1 +10,2 @@               Stage hunk  Discard hunk",
                                   "    10     10   x", "           11 + y", "", "", ""));
  EXPECT_EQ(app.git.diff.height, 11);

  // Header: path bold in text colour, label and rule muted.
  EXPECT_EQ(at(b, 1, 0).fg, th.text);
  EXPECT_TRUE(tui::has(at(b, 1, 0).modifier, tui::Modifier::Bold));
  EXPECT_EQ(at(b, 12, 0).fg, th.muted);
  EXPECT_EQ(at(b, 30, 1).fg, th.muted);
  // Hunk header accent and dim; separator muted.
  EXPECT_EQ(at(b, 3, 2).fg, th.accent);
  EXPECT_TRUE(tui::has(at(b, 3, 2).modifier, tui::Modifier::Dim));
  EXPECT_EQ(at(b, 16, 6).fg, th.muted);

  struct Expect {
    int y;
    tui::Color bg, sign_fg;
  };
  for (auto [y, bg, sign_fg] : {Expect{3, tui::Color::reset(), th.text}, Expect{4, th.removed_bg, th.removed},
                                Expect{5, th.added_bg, th.added}}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(at(b, 6, y).fg, th.muted) << "gutter";
    EXPECT_EQ(at(b, 1, y).bg, bg) << "gutter background";
    EXPECT_EQ(at(b, 15, y).fg, sign_fg) << "sign";
    EXPECT_EQ(at(b, 17, y).fg, sign_fg) << "text without tokens";
    EXPECT_EQ(at(b, 58, y).bg, bg) << "background runs to the right edge";
    EXPECT_EQ(at(b, 59, y).bg, tui::Color::reset()) << "margin stays clear";
  }
}

TEST_F(DiffPanelDraw, TokensKeepTheirLookOnTheLineBackground) {
  const tui::Color kw = tui::Color::rgb(200, 100, 50), name = tui::Color::rgb(10, 20, 30);
  tui::Style keyword = tui::fg(kw).bold();
  keyword.underline_color = tui::Color::rgb(1, 2, 3);
  tui::Style with_bg = tui::fg(name);
  with_bg.bg = tui::Color::rgb(9, 9, 9);  // a token's own background is never shown
  tui::Style plain;                       // a line the highlighter gave up on
  HighlightedDiff d = make_diff({DiffHunk{"@@", {add("long b;", 1), ctx("x", 1, 2)}}});
  d.highlights = DiffHighlights{{std::make_shared<const highlight::TokenLine>(
                                     highlight::TokenLine{{keyword, "long"}, {with_bg, " b"}, {tui::Style{}, ";"}}),
                                 std::make_shared<const highlight::TokenLine>(highlight::TokenLine{{plain, "x"}})}};
  app.git.highlighted_diff = d;
  for (bool sbs : {false, true}) {
    SCOPED_TRACE(sbs ? "side by side" : "unified");
    app.git.diff.side_by_side = sbs;
    tui::Buffer b = draw(60, 5);
    // Added row 3; text starts at inner column 16 (unified) or in the right cell at 29 + 7.
    const int x = sbs ? 1 + 29 + 7 : 1 + 16;
    EXPECT_EQ(row(b, 3).substr(sbs ? 28 + 3 : 0).find("long b;"), sbs ? 7u : 16u);  // "│" is 3 bytes
    EXPECT_EQ(at(b, x, 3).fg, kw);
    EXPECT_TRUE(tui::has(at(b, x, 3).modifier, tui::Modifier::Bold));
    EXPECT_EQ(at(b, x, 3).underline_color, tui::Color::rgb(1, 2, 3));
    EXPECT_EQ(at(b, x, 3).bg, th.added_bg);
    EXPECT_EQ(at(b, x + 5, 3).fg, name);
    EXPECT_EQ(at(b, x + 5, 3).bg, th.added_bg);
    EXPECT_EQ(at(b, x + 6, 3).fg, th.added) << "a token without colour takes the kind colour";
    EXPECT_EQ(at(b, x, 4).fg, th.text);
    EXPECT_EQ(at(b, x, 4).bg, tui::Color::reset());
  }
}

TEST_F(DiffPanelDraw, SideBySideCellsAndDivider) {
  app.git.highlighted_diff = sample_diff();
  app.git.diff.side_by_side = true;
  tui::Buffer b = draw(60, 11);  // inner 58: left cell 28, "│", right cell 29
  auto cells = [](std::string left, std::string right) {
    left.resize(28, ' ');
    return left + "\u2502" + right;
  };
  EXPECT_THAT(rows(b), ElementsAre("src/a.cpp  [split][compact]  m/f toggle", rule(58),
                                   " @@ -1,3 +1,3 @@                 Stage hunk  Discard hunk",
                                   cells("     1 int a;", "     1 int a;"), cells("     2 int b;", "     2 long b;"),
                                   "        \u22ef", " @@ -10,1 +10,2 @@               Stage hunk  Discard hunk",
                                   cells("    10 x", "    10 x"), cells("", "    11 y"), "", ""));
  EXPECT_EQ(at(b, 1, 4).bg, th.removed_bg);
  EXPECT_EQ(at(b, 28, 4).bg, th.removed_bg);
  EXPECT_EQ(at(b, 29, 4).bg, tui::Color::reset());
  EXPECT_EQ(at(b, 29, 4).fg, th.muted);
  EXPECT_EQ(at(b, 30, 4).bg, th.added_bg);
  EXPECT_EQ(at(b, 58, 4).bg, th.added_bg);
  EXPECT_EQ(at(b, 8, 4).fg, th.removed);
  EXPECT_EQ(at(b, 37, 4).fg, th.added);
  EXPECT_EQ(at(b, 5, 8).bg, tui::Color::reset()) << "an empty cell has no background";
  EXPECT_EQ(at(b, 57, 5).fg, th.muted) << "separator runs across";
}

TEST_F(DiffPanelDraw, ALongDiffCutShortSaysHowManyLinesAreNotShown) {
  HighlightedDiff d = sample_diff();
  d.diff.hidden_lines = 1234567;
  app.git.highlighted_diff = std::move(d);
  const auto r = rows(draw(70, 12));
  EXPECT_EQ(r.back(), "\u22ef 1,234,567 more lines of this diff are not shown");
  EXPECT_EQ(app.git.diff.height, 12 - 2 - 1) << "the notice takes the last row";
}

TEST_F(DiffPanelDraw, HeaderPathGivesWayToTheLabel) {
  struct Case {
    std::string path;
    std::uint16_t width, height;
    std::vector<std::string> rows;
  };
  const std::string label = "  [unified][compact]  m/f toggle";  // 32 columns
  const std::vector<Case> cases = {
      {"a/very/long/path/to/file.cpp", 40, 2, {"a/very" + label, rule(38)}},
      {"日本語/x.cpp", 39, 1, {"日本" + label}},  // 5 columns left: a wide character does not half-fit
      {"src/a.cpp", 20, 1, {"  [unified][compac"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    app.git.highlighted_diff = make_diff({DiffHunk{"@@", {}}}, c.path);
    EXPECT_THAT(rows(draw(c.width, c.height)), ElementsAreArray(c.rows));
  }
}

TEST_F(DiffPanelDraw, ScrollClampsToTheEndAndHorizontalScrollToTheWidestVisibleText) {
  std::vector<DiffLine> lines;
  for (std::uint32_t i = 1; i <= 30; ++i) lines.push_back(ctx("line " + std::to_string(i), i, i));
  lines[0].content = std::string(200, 'w');  // far out of view: must not widen the clamp
  lines[29].content = "last " + std::string(95, 'x') + "END";
  app.git.highlighted_diff = make_diff({DiffHunk{"@@", lines}});
  app.git.diff.scroll = 1000;
  app.git.diff.hscroll = std::numeric_limits<std::size_t>::max();  // what End asks for
  tui::Buffer b = draw(60, 12);                                    // body 10 rows, text 42 columns
  EXPECT_EQ(app.git.diff.height, 10);
  EXPECT_EQ(app.git.diff.scroll, 31u - 10u);
  EXPECT_EQ(app.git.diff.hscroll, 103u - 42u);
  EXPECT_EQ(row(b, 11).substr(16), std::string(39, 'x') + "END") << "the widest text ends at the edge";
  EXPECT_EQ(row(b, 2), "    21     21") << "shorter lines are scrolled out";

  // A short diff: everything fits, both offsets return to 0.
  app.git.highlighted_diff = sample_diff();
  draw(60, 12);
  EXPECT_EQ(app.git.diff.scroll, 0u);
  EXPECT_EQ(app.git.diff.hscroll, 0u);

  // Side by side: the wider cell of each visible pair against the narrower text width.
  app.git.highlighted_diff = make_diff({DiffHunk{"@@", {del(std::string(30, 'l'), 1), add(std::string(25, 'r'), 1)}}});
  app.git.diff.side_by_side = true;
  app.git.diff.hscroll = 500;
  b = draw(60, 5);  // left text 21, right text 22
  EXPECT_EQ(app.git.diff.hscroll, 30u - 21u);
  EXPECT_EQ(row(b, 3), std::string(5, ' ') + "1 " + std::string(21, 'l') + "\u2502" + std::string(5, ' ') + "1 " +
                           std::string(16, 'r'));

  // Widths measured on the worker are the ones the clamp uses (the text is not walked again).
  app.git.diff.side_by_side = false;
  app.git.highlighted_diff = make_diff({DiffHunk{"@@", {ctx("short", 1, 1)}}});
  app.git.highlighted_diff->widths = {{100}};
  app.git.diff.hscroll = 500;
  draw(60, 5);
  EXPECT_EQ(app.git.diff.hscroll, 100u - 42u);
}

TEST_F(DiffPanelDraw, NarrowPanelsDropTheTextFirst) {
  HighlightedDiff d = make_diff({DiffHunk{"@@", {add("hello", 1)}}});
  struct Case {
    bool sbs;
    std::uint16_t width;  // of the panel; the inner width is two less
    std::string row;
  };
  const std::vector<Case> cases = {
      {false, 17, std::string(12, ' ') + "1 +"},           // inner 15: gutter and sign only
      {false, 18, std::string(12, ' ') + "1 +"},           // inner 16: the text would start at the edge
      {false, 19, std::string(12, ' ') + "1 + h"},         // inner 17: one column of text
      {true, 17, std::string(7, ' ') + "\u2502     1"},    // cells of 7: number only
      {true, 19, std::string(8, ' ') + "\u2502     1 h"},  // cells of 8: one column of text
      {false, 3, " "},
      {true, 3, "\u2502"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + (c.sbs ? " sbs" : " unified"));
    app.git.highlighted_diff = d;
    app.git.diff.side_by_side = c.sbs;
    tui::Buffer b = draw(c.width, 4);
    std::string got = b.row_text(3).substr(1);
    got.resize(got.size() - 1);  // the right margin
    while (!got.empty() && got.back() == ' ' && got != " ") got.pop_back();
    EXPECT_EQ(got, c.row);
  }
  for (std::uint16_t w : {0, 1, 2}) {
    for (std::uint16_t h : {0, 1, 2, 3}) draw(w, h);  // no crash, nothing outside the buffer
  }
}

TEST_F(DiffPanelDraw, WideCharactersScrollWhole) {
  app.git.highlighted_diff = make_diff({DiffHunk{"@@", {add("日本語abc", 1)}}});
  struct Case {
    std::size_t hscroll;
    std::string text;
  };
  // A cut inside a wide character drops it whole (the next one starts at the left edge); one
  // that does not fit at the right leaves a blank column.
  for (const auto& c : {Case{0, "日 "}, Case{1, "本 "}, Case{2, "本 "}, Case{3, "語a"}, Case{4, "語a"}, Case{5, "abc"},
                        Case{6, "abc"}}) {
    app.git.diff.hscroll = c.hscroll;
    tui::Buffer b = draw(21, 4);  // inner 19: text 3 columns wide, at most 6 columns in
    EXPECT_EQ(app.git.diff.hscroll, c.hscroll);
    EXPECT_EQ(b.row_text(3).substr(1 + 16, c.text.size()), c.text) << c.hscroll;
    EXPECT_EQ(at(b, 19, 3).bg, th.added_bg) << "the column a wide character could not fill keeps the background";
  }
}

TEST_F(DiffPanelDraw, ControlBytesInLinesNeverReachTheScreen) {
  const std::string hostile = "ok\x1b]52;c;ZXZpbA==\x07\x1b[2J\r";
  HighlightedDiff d = make_diff({DiffHunk{"@@ \x1b[31mred", {add(hostile, 1), del(hostile, 1)}}}, "a\x1b[H.cpp");
  d.highlights = DiffHighlights{
      {std::make_shared<const highlight::TokenLine>(highlight::TokenLine{{tui::Style{}, hostile}}), nullptr}};
  for (bool sbs : {false, true}) {
    app.git.highlighted_diff = d;
    app.git.diff.side_by_side = sbs;
    tui::Buffer b = draw(100, 6);
    for (const auto& c : b.content())
      for (unsigned char ch : c.symbol) EXPECT_GE(ch, 0x20) << "control byte in a cell";
    // Each control is one visible placeholder cell.
    EXPECT_NE(b.row_text(3).find("ok\uFFFD]52;c;ZXZpbA==\uFFFD\uFFFD[2J"), std::string::npos) << b.row_text(3);
  }
}

// A real repository: the worker computes and colours the diff, the panel shows it.
struct DiffPanelRepo : ::testing::Test {
  appfix::Isolated env;
  gitfix::TempRepo repo;

  std::string prefs() const {
    EXPECT_TRUE(prefs::flush());
    std::ifstream in(env.prefs_file());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(DiffPanelRepo, ColouredDiffOfACppFile) {
  repo.write("src/main.cpp", "#include <cstdio>\n\nint main() {\n  return 0;\n}\n");
  repo.commit_all("base");
  repo.write("src/main.cpp", "#include <cstdio>\n\nint main() {\n  std::puts(\"hi\");\n  return 0;\n}\n");
  App app(Theme::dark(), AppOptions{repo.path(), {}});
  app.git.select_file("src/main.cpp", false);
  ASSERT_TRUE(appfix::settle(app));
  ASSERT_TRUE(app.git.highlighted_diff);
  ASSERT_TRUE(app.git.highlighted_diff->highlights);
  ASSERT_EQ(app.git.highlighted_diff->widths.size(), 1u);
  EXPECT_EQ(app.git.highlighted_diff->widths[0][3], 18u);  // "  std::puts(\"hi\");"

  tui::Buffer buf(tui::Rect{0, 0, 80, 12});
  tui::Frame f(buf);
  diff_panel::render(f, app.git, app.git.diff, view_context(app).main(), buf.area());
  const Theme th = Theme::dark();
  std::uint16_t added = 0;
  for (std::uint16_t y = 0; y < 12; ++y)
    if (buf.row_text(y).find("+ ") != std::string::npos) added = y;
  ASSERT_NE(added, 0);
  EXPECT_EQ(buf.row_text(added).substr(0, 28), std::string(13, ' ') + "4 +   std::puts");
  EXPECT_EQ(buf.row_text(2).substr(0, 17), "  @@ -1,5 +1,6 @@");
  EXPECT_EQ(buf.cell(1, added)->bg, th.added_bg);
  EXPECT_EQ(buf.cell(78, added)->bg, th.added_bg);
  EXPECT_EQ(buf.cell(15, added)->fg, th.added);
  // The highlighter coloured the code: the string literal differs from the identifier.
  const tui::Cell* ident = buf.cell(19, added);    // "std"
  const tui::Cell* literal = buf.cell(29, added);  // "\"hi\""
  EXPECT_EQ(ident->fg.kind, tui::Color::Kind::Rgb);
  EXPECT_EQ(literal->fg.kind, tui::Color::Kind::Rgb);
  EXPECT_NE(ident->fg, literal->fg);
  EXPECT_EQ(literal->bg, th.added_bg);
}

TEST_F(DiffPanelRepo, LayoutToggleRedrawsModeToggleReloadsBothAreStored) {
  std::string text;
  for (int i = 1; i <= 20; ++i) text += "line " + std::to_string(i) + "\n";
  repo.write("f.txt", text);
  repo.commit_all("base");
  repo.write("f.txt", "line 0\n" + text);
  App app(Theme::dark(), AppOptions{repo.path(), {}});
  app.git.select_file("f.txt", false);
  ASSERT_TRUE(appfix::settle(app));
  ASSERT_TRUE(app.git.highlighted_diff);
  EXPECT_EQ(app.git.highlighted_diff->diff.hunks[0].lines.size(), 4u);  // 1 addition, 3 context

  const std::uint64_t gen = app.git.diff_slot.generation;
  app.git.diff.scroll = 3;
  app.git.toggle_diff_layout();  // m
  EXPECT_EQ(app.git.diff_slot.generation, gen);
  EXPECT_FALSE(app.git.diff_slot.in_flight);
  EXPECT_EQ(app.git.diff.scroll, 0u);
  EXPECT_EQ(prefs(), "diff.layout=side_by_side\ndiff.mode=compact\n");

  app.git.toggle_diff_mode();  // f
  EXPECT_NE(app.git.diff_slot.generation, gen);
  EXPECT_TRUE(app.git.diff_slot.in_flight);
  EXPECT_EQ(prefs(), "diff.layout=side_by_side\ndiff.mode=full_file\n");
  ASSERT_TRUE(appfix::settle(app));
  EXPECT_EQ(app.git.highlighted_diff->diff.hunks[0].lines.size(), 21u);

  tui::Buffer buf(tui::Rect{0, 0, 60, 4});
  tui::Frame f(buf);
  diff_panel::render(f, app.git, app.git.diff, view_context(app).main(), buf.area());
  EXPECT_EQ(buf.row_text(0).substr(0, 39), " f.txt  [split][full]  m/f toggle      ");

  App again(Theme::dark(), AppOptions{repo.path(), {}});
  EXPECT_TRUE(again.git.diff.side_by_side);
  EXPECT_TRUE(again.git.diff.full_file);
}

}  // namespace
}  // namespace quor::ui
