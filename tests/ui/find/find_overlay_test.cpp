// The find's marks as drawn: on exactly the matched letters of the tree, the Git list (tail of
// a cut path), the commit list (a summary cut with "…"), and both layouts of a diff.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../graph/graph_ui_scene.h"
#include "files/files_scene.h"
#include "ui/files/file_tree_panel.h"
#include "ui/find/find_overlay.h"
#include "ui/git/diff_panel.h"
#include "ui/git/git_status_panel.h"
#include "ui/graph/commit_detail_panel.h"
#include "ui/graph/git_graph_panel.h"
#include "ui/tabs.h"
#include "ui/widgets/diff_view.h"

namespace quor::ui {
namespace {

using filesfix::col_of;
using filesfix::Scene;

enum class Mark { None, Match, Current, Reversed };

Mark mark_at(const tui::Buffer& buf, const Theme& th, std::uint16_t x, std::uint16_t y) {
  const tui::Cell& c = *buf.cell(x, y);
  if (c.bg == th.current_match_bg) return Mark::Current;
  if (c.bg == th.match_bg) return Mark::Match;
  if (tui::has(c.modifier, tui::Modifier::Reversed)) return Mark::Reversed;
  return Mark::None;
}

// The marks of `n` cells from x: one letter each ("." none, "m" match, "c" current, "r" reversed).
std::string marks(const tui::Buffer& buf, const Theme& th, std::uint16_t x, std::uint16_t y, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    switch (mark_at(buf, th, static_cast<std::uint16_t>(x + i), y)) {
      case Mark::None: out += '.'; break;
      case Mark::Match: out += 'm'; break;
      case Mark::Current: out += 'c'; break;
      case Mark::Reversed: out += 'r'; break;
    }
  }
  return out;
}

void type(App& app, std::string_view q) { app.search.paste(q); }

TEST(FindOverlayFit, RangesClampToTheDrawnTextAndRoundToCharacters) {
  const Theme th = Theme::dark();
  struct Case {
    std::string text;
    std::size_t limit;
    tui::ByteRange range;
    std::vector<tui::ByteRange> want;
  };
  const Case cases[] = {
      {"abcdef", 100, {1, 3}, {{1, 3}}},
      {"abc", 100, {2, 9}, {{2, 3}}},          // past the end (a stale match)
      {"abc", 100, {5, 9}, {}},                // wholly past it
      {"ab\xC3\xA9z", 100, {3, 4}, {{2, 4}}},  // inside "é": the whole character
      {"ab\xC3\xA9z", 100, {1, 3}, {{1, 4}}},
      {"abcd\xE2\x80\xA6", 4, {2, 7}, {{2, 4}}},  // cut at "…": the ellipsis is never marked
  };
  for (const Case& c : cases) {
    const auto o = find_overlay::fit(RowMatches{{c.range}, std::nullopt}, th, c.text, c.limit);
    EXPECT_EQ(o ? o->ranges : std::vector<tui::ByteRange>{}, c.want) << c.text;
  }
}

TEST(FindOverlayFit, RangesMoveOntoTheDrawnTailOfAPath) {
  struct Case {
    std::string full, drawn;
    tui::ByteRange range;
    std::vector<tui::ByteRange> want;
  };
  const Case cases[] = {
      {"src/ui/find.cpp", "find.cpp", {7, 11}, {{0, 4}}},        // tree view: the last component
      {"src/ui/find.cpp", "...find.cpp", {7, 11}, {{3, 7}}},     // list view, cut
      {"src/ui/find.cpp", "find.cpp", {0, 3}, {}},               // before the tail: dropped
      {"src/ui/find.cpp", "...d.cpp", {6, 11}, {{3, 4}}},        // reaching into it: cut
      {"src/ui/find.cpp", "src/ui/find.cpp", {0, 3}, {{0, 3}}},  // drawn whole
  };
  for (const Case& c : cases) {
    const RowMatches m = find_overlay::onto_tail(RowMatches{{c.range}, std::nullopt}, c.full, c.drawn);
    EXPECT_EQ(m.ranges, c.want) << c.drawn;
  }
}

TEST(FindOverlayDraw, TreeNamesAreMarkedOnTheirLetters) {
  Scene s;
  s.repo.write("README.md", "a\n");
  s.repo.write("xreadme.txt", "b\n");
  s.repo.write("dir/inner.txt", "c\n");
  s.repo.commit_all("c");
  App& app = s.open();
  app.search.begin(false);
  type(app, "readme");
  ASSERT_EQ(app.search.matches.size(), 2u);
  const auto buf = s.draw(30, 10, filesfix::render_tree);
  const Theme& th = app.theme;
  for (std::uint16_t y = 0; y < 10; ++y) {
    const std::string row = buf.row_text(y);
    if (row.find("README.md") != std::string::npos) {
      // The current match, on the selected row (which has a background): still its colour.
      const std::uint16_t x = col_of(buf, y, "README.md");
      EXPECT_EQ(marks(buf, th, x - 1, y, 10), ".cccccc...");
    } else if (row.find("xreadme.txt") != std::string::npos) {
      const std::uint16_t x = col_of(buf, y, "xreadme.txt");
      EXPECT_EQ(marks(buf, th, x - 1, y, 10), "..mmmmmm..");
    } else if (row.find("dir") != std::string::npos) {
      EXPECT_EQ(marks(buf, th, 0, y, 29), std::string(29, '.'));
    }
  }
}

TEST(FindOverlayDraw, GitListMarksTheTailOfACutPath) {
  Scene s;
  s.repo.write("keep.txt", "a\n");
  s.repo.commit_all("c");
  App& app = s.open();
  app.set_active_tab(Tab::Git);
  app.git.unstaged_files = {{"a/very/long/directory/name/target.c", 0, 0, git::FileStatus::Modified},
                            {"b/target.h", 0, 0, git::FileStatus::Modified}};
  app.git.staged_files.clear();
  app.git.status.tree_mode = false;
  app.search.begin(false);
  type(app, "target");
  ASSERT_EQ(app.search.matches.size(), 2u);
  const auto buf = s.draw(24, 12, [](tui::Frame& f, App& a, tui::Rect r) {
    git_status_panel::render(Canvas{f.buffer(), a.hit_registry}, a.git, a.git.status.list, view_context(a).sidebar(),
                             r);
  });
  const Theme& th = app.theme;
  bool saw_cut = false;
  for (std::uint16_t y = 0; y < 12; ++y) {
    const std::string row = buf.row_text(y);
    const auto at = row.find("target.c");
    if (at == std::string::npos) continue;
    ASSERT_NE(row.find("…/"), std::string::npos) << row;  // the path's folders were cut
    const std::uint16_t x = col_of(buf, y, "target.c");
    EXPECT_EQ(marks(buf, th, x - 1, y, 9).substr(0, 1), ".");
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NE(mark_at(buf, th, x + i, y), Mark::None) << i;
    EXPECT_EQ(mark_at(buf, th, x + 6, y), Mark::None);
    saw_cut = true;
  }
  EXPECT_TRUE(saw_cut);
}

TEST(FindOverlayDraw, CutSummaryNeverMarksTheEllipsis) {
  Scene s;
  s.repo.write("keep.txt", "a\n");
  s.repo.commit_all("c");
  App& app = s.open();
  app.set_active_tab(Tab::Graph);
  auto& g = app.graph.git_graph;
  GraphRow row;
  row.commit.id = std::string(40, 'a');
  row.commit.short_id = "aaaaaaa";
  row.commit.summary = "short text then a needle far away";
  g.rows = {row};
  g.selected = 0;
  app.search.begin(false);
  type(app, "needle");
  ASSERT_EQ(app.search.matches.size(), 1u);
  const auto buf = s.draw(40, 3, [](tui::Frame& f, App& a, tui::Rect r) {
    git_graph_panel::render(Canvas{f.buffer(), a.hit_registry}, a.graph, a.graph.git_graph.view,
                            view_context(a).sidebar(), r);
  });
  const std::string text = buf.row_text(0);
  ASSERT_NE(text.find("\xE2\x80\xA6"), std::string::npos) << text;
  // The ellipsis is never marked; the marks sit on the letters of "needle" drawn before it.
  std::string marked;
  for (std::uint16_t x = 0; x < 40; ++x) {
    const Mark m = mark_at(buf, app.theme, x, 0);
    if (m == Mark::None) continue;
    EXPECT_EQ(m, Mark::Current) << x << " " << text;
    marked += buf.cell(x, 0)->symbol;
  }
  EXPECT_FALSE(marked.empty()) << text;
  EXPECT_EQ(std::string_view("needle").substr(0, marked.size()), marked) << text;
}

// The Git tab with its diff focused, showing one hunk: `removed` replaced by `added`.
App& open_on_diff(Scene& s, const std::string& header, const std::string& removed, const std::string& added) {
  s.repo.write("keep.txt", "a\n");
  s.repo.commit_all("c");
  App& app = s.open();
  app.set_active_tab(Tab::Git);
  app.focus_main = true;
  HighlightedDiff d;
  d.diff.path = "f.txt";
  git::DiffHunk h;
  h.header = header;
  h.lines = {{removed, 1, std::nullopt, git::LineKind::Deleted}, {added, std::nullopt, 1, git::LineKind::Added}};
  d.diff.hunks = {h};
  d.layout = layout_diff(d.diff);
  app.git.highlighted_diff = d;
  return app;
}

TEST(FindOverlayDraw, DiffMatchesLandOnTheirSideInBothLayouts) {
  Scene s;
  App& app = open_on_diff(s, "@@ -1,2 +1,2 @@", "old word", "new word");
  app.search.begin(false);
  type(app, "new");
  ASSERT_EQ(app.search.matches.size(), 1u);
  const Theme& th = app.theme;
  auto draw = [&] {
    return s.draw(60, 8, [](tui::Frame& f, App& a, tui::Rect r) {
      diff_panel::render(f, a.git, a.git.diff, view_context(a).main(), r);
    });
  };
  // Unified: the added line (the only match is the current one).
  auto buf = draw();
  for (std::uint16_t y = 0; y < 8; ++y) {
    if (buf.row_text(y).find("new word") == std::string::npos) continue;
    const std::uint16_t x = col_of(buf, y, "new word");
    EXPECT_EQ(marks(buf, th, x, y, 5), "ccc..");
  }
  // Side by side: the right cell of the pair row, not the left.
  app.git.diff.side_by_side = true;
  buf = draw();
  bool seen = false;
  for (std::uint16_t y = 0; y < 8; ++y) {
    if (buf.row_text(y).find("new word") == std::string::npos) continue;
    const std::uint16_t x = col_of(buf, y, "new word");
    const std::uint16_t left = col_of(buf, y, "old word");
    EXPECT_EQ(marks(buf, th, x, y, 5), "ccc..");
    EXPECT_EQ(marks(buf, th, left, y, 8), "........");
    seen = true;
  }
  EXPECT_TRUE(seen);
}

TEST(FindOverlayDraw, CurrentMatchStandsOutOnColouredDiffLines) {
  // Added and removed lines have a background of their own: the other matches are drawn in
  // reverse video there, the current one in its own colour, in both layouts and after a step.
  Scene s;
  App& app = open_on_diff(s, "@@ -1,1 +1,1 @@", "old key", "key and key");
  app.search.begin(false);
  type(app, "key");
  ASSERT_EQ(app.search.matches.size(), 3u);
  const Theme& th = app.theme;
  // The marks of the removed and of the added line, wherever they are drawn.
  auto both = [&] {
    const auto buf = s.draw(80, 8, [](tui::Frame& f, App& a, tui::Rect r) {
      diff_panel::render(f, a.git, a.git.diff, view_context(a).main(), r);
    });
    std::string removed, added;
    for (std::uint16_t y = 0; y < 8; ++y) {
      const std::string row = buf.row_text(y);
      if (row.find("old key") != std::string::npos) removed = marks(buf, th, col_of(buf, y, "old key"), y, 7);
      if (row.find("key and key") != std::string::npos) added = marks(buf, th, col_of(buf, y, "key and key"), y, 11);
    }
    return removed + "|" + added;
  };
  for (const bool sbs : {false, true}) {
    SCOPED_TRACE(sbs ? "side by side" : "unified");
    app.git.diff.side_by_side = sbs;
    app.search.recompute_and_jump();
    ASSERT_TRUE(app.search.current);
    ASSERT_EQ(*app.search.current, 0u);
    EXPECT_EQ(both(), "....ccc|rrr.....rrr");
    app.search.step(false);
    EXPECT_EQ(both(), "....rrr|ccc.....rrr");
    app.search.step(false);
    EXPECT_EQ(both(), "....rrr|rrr.....ccc");
  }
}

// Every cell of row y that shows a letter of `word` (ASCII letters folded) marked, and no
// other: `got` is the marks as drawn, `want` the same from the cell symbols.
void expect_marks_on_word(const tui::Buffer& buf, const Theme& th, std::uint16_t y, std::string_view word,
                          std::size_t& current_cells) {
  const std::uint16_t w = buf.area().width;
  std::string lower;  // one byte per cell: a cell that is not one ASCII character is '#'
  for (std::uint16_t x = 0; x < w; ++x) {
    const std::string& sym = buf.cell(x, y)->symbol;
    char c = sym.size() == 1 ? sym[0] : '#';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    lower += c;
  }
  std::string want(w, '.');
  for (auto at = lower.find(word); at != std::string::npos; at = lower.find(word, at + word.size()))
    for (std::size_t i = 0; i < word.size(); ++i) want[at + i] = 'x';
  std::string got(w, '.');
  for (std::uint16_t x = 0; x < w; ++x) {
    const Mark m = mark_at(buf, th, x, y);
    if (m != Mark::None) got[x] = 'x';
    if (m == Mark::Current) ++current_cells;
  }
  EXPECT_EQ(got, want) << "row " << y << ": " << buf.row_text(y);
}

TEST(FindOverlayDraw, CommitDetailMarksItsRowsInBothLayoutsAndWhenCut) {
  using git::DiffHunk;
  using git::LineKind;
  Scene s;
  s.repo.write("keep.txt", "a\n");
  s.repo.commit_all("c");
  App& app = s.open();
  graphui::set_history(app.graph.git_graph, {graphui::commit('b', "Parse octal"), graphui::commit('a', "Root")});
  CommitDetailState& detail = app.graph.commit_detail;
  CommitDetail d;
  d.info = graphui::commit('b', "Parse octal");
  d.message = "Parse octal\n\nOctal digits, and a body that says octal twice: octal\n";
  d.files = {git::FileEntry{"src/lexer.c", 0, 0, git::FileStatus::Modified},
             git::FileEntry{"tests/octal.c", 0, 0, git::FileStatus::Added}};
  detail.detail = std::move(d);
  const std::string path = "src/lexer.c";
  detail.file_diff = CommitFileDiff{
      path, HighlightedDiff{git::DiffContent{path,
                                             {DiffHunk{"@@ -1,2 +1,2 @@",
                                                       {{"int octal = 0;", 1, std::nullopt, LineKind::Deleted},
                                                        {"long octal = 0; // OCTAL", std::nullopt, 1, LineKind::Added},
                                                        {"end", 2, 2, LineKind::Context}}}}},
                            std::nullopt,
                            {},
                            std::nullopt}};
  app.set_active_tab(Tab::Graph);
  app.focus_main = true;
  auto draw = [&](std::uint16_t w) {
    return s.draw(w, 30, [](tui::Frame& f, App& a, tui::Rect r) {
      commit_detail_panel::render(Canvas{f.buffer(), a.hit_registry}, a.graph, a.graph.commit_detail.view,
                                  view_context(a).main(), r);
    });
  };
  // The find needs no drawing first: it searches the rows the panel would draw.
  app.search.begin(false);
  type(app, "octal");
  // Summary row, "Octal" and two "octal" in the body, the file row, three on the diff.
  ASSERT_EQ(app.search.matches.size(), 8u);
  ASSERT_TRUE(app.search.current);

  for (const bool sbs : {false, true}) {
    // The rows differ between the layouts: the find searches the layout shown.
    detail.side_by_side = sbs;
    detail.view.scroll = 0;
    app.search.recompute_and_jump();
    ASSERT_EQ(app.search.matches.size(), 8u);
    detail.view.scroll = 0;
    const tui::Buffer buf = draw(100);
    std::size_t current = 0;
    for (std::uint16_t y = 0; y < 30; ++y) expect_marks_on_word(buf, app.theme, y, "octal", current);
    EXPECT_EQ(current, 5u) << "the current match, once, on its letters (side by side: " << sbs << ")";
  }

  // 30 columns: the body row is cut with "…"; the matches past the cut are not drawn and the
  // ellipsis is never marked.
  detail.side_by_side = false;
  app.search.recompute_and_jump();
  detail.view.scroll = 0;
  const tui::Buffer buf = draw(30);
  std::size_t current = 0;
  bool saw_cut = false;
  for (std::uint16_t y = 0; y < 30; ++y) {
    expect_marks_on_word(buf, app.theme, y, "octal", current);
    for (std::uint16_t x = 0; x < 30; ++x)
      if (buf.cell(x, y)->symbol == "\xE2\x80\xA6") {
        saw_cut = true;
        EXPECT_EQ(mark_at(buf, app.theme, x, y), Mark::None) << buf.row_text(y);
      }
  }
  EXPECT_TRUE(saw_cut);
}

}  // namespace
}  // namespace quor::ui
