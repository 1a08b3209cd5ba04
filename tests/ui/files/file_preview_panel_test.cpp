/*
 * Tests the file preview panel's drawing: the line-number gutter, the horizontal scroll limit, the
 * empty and binary states, the header, rule and numbered lines, the clamping of both scroll
 * offsets, syntax colours with a search hit, and tiny areas. preview_of builds a PreviewState by
 * hand and draw renders it into a fresh buffer with no App, while render draws the Files tab's
 * preview from a Scene's App with its search target and search state. render_preview writes back
 * into the state it draws (height, text_area, clamped scroll and hscroll), so the tests read those
 * fields after a draw.
 */
#include "ui/files/file_preview_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/files/files_tasks.h"
#include "files_scene.h"

namespace quor::ui::file_preview_panel {
namespace {

using filesfix::col_of;
using filesfix::Rows;
using filesfix::Scene;
using filesfix::screen;

// A preview state holding these lines as a file's content (as the worker would send it).
PreviewState preview_of(std::vector<std::string> lines, std::string path = "notes.txt") {
  PreviewState p;
  p.content = quor::PreviewContent{};
  p.content->file_path = std::move(path);
  p.content->lines = std::move(lines);
  // Widths come from the same measure_lines the tasks use, so horizontal_limit and the End clamp
  // work on the widths the app would have.
  p.widths = tasks::measure_lines(p.content->lines);
  return p;
}

tui::Buffer draw(PreviewState& p, std::uint16_t w, std::uint16_t h, const SearchPreviewTarget* target = nullptr,
                 Theme theme = Theme::dark()) {
  tui::Buffer buf(tui::Rect{0, 0, w, h});
  tui::Frame frame(buf);
  render_preview(frame, theme, p, target, tui::Rect{0, 0, w, h});
  return buf;
}

// The Files tab's preview as the tab draws it.
void render(tui::Frame& frame, App& app, tui::Rect area) {
  const auto& target = app.files.search_preview_target;
  // The optional target goes in as a pointer, nullptr when no search hit is set.
  render_preview(frame, app.theme, app.files.preview, target ? &*target : nullptr, area, &app.search);
}

TEST(FilePreviewText, GutterRightAlignsTheLineNumber) {
  EXPECT_EQ(gutter(0), "    1 ");
  EXPECT_EQ(gutter(9'999), "10000 ");
  EXPECT_EQ(gutter(99'999), "100000 ");
}

TEST(FilePreviewText, HorizontalLimitLooksOnlyAtTheLinesShown) {
  const std::vector<std::uint32_t> widths = {10, 200, 30, 40};
  // The limit is the widest line in the window minus the view width, never below 0: the window
  // {10} is under 20, so 0; the window {10, 200} gives 200 - 20 = 180.
  EXPECT_EQ(horizontal_limit(widths, 0, 1, 20), 0u);
  EXPECT_EQ(horizontal_limit(widths, 0, 2, 20), 180u);
  EXPECT_EQ(horizontal_limit(widths, 2, 2, 20), 20u);
  EXPECT_EQ(horizontal_limit(widths, 3, 10, 20), 20u) << "a window past the end stops at it";
  EXPECT_EQ(horizontal_limit(widths, 9, 1, 20), 0u);
}

// Each test opens its own isolated environment before drawing.
TEST(FilePreviewPanel, EmptyAndBinaryStatesAreCentred) {
  appfix::Isolated env;
  PreviewState none;
  Rows rows = screen(draw(none, 40, 7));
  ASSERT_EQ(rows.size(), 4u);
  // The text sits on row 3 of 7 and screen drops the empty rows after it; 8 spaces centre its 24
  // columns in 40, as (40 - 24) / 2 = 8.
  EXPECT_EQ(rows[3], std::string(8, ' ') + "Select a file to preview");
  EXPECT_FALSE(none.text_area);

  PreviewState bin = preview_of({}, "img/logo.png");
  bin.content->is_binary = true;
  rows = screen(draw(bin, 40, 7));
  EXPECT_EQ(rows[0], " img/logo.png");
  // (40 - 13) / 2 rounds down to 13.
  EXPECT_EQ(rows[3], std::string(13, ' ') + "(binary file)");
  EXPECT_EQ(rows.size(), 4u);
}

TEST(FilePreviewPanel, TextHasAHeaderARuleAndNumberedLinesScrolledAndClamped) {
  appfix::Isolated env;
  std::vector<std::string> lines;
  for (int i = 1; i <= 30; ++i) lines.push_back("line " + std::to_string(i));
  lines[4] = "a long line that goes well past the right edge of the panel: END";
  PreviewState p = preview_of(lines, "src/notes.txt");
  tui::Buffer buf = draw(p, 30, 6);
  EXPECT_EQ(screen(buf), (Rows{
                             " src/notes.txt",
                             " ────────────────────────────",
                             "     1 line 1",
                             "     2 line 2",
                             "     3 line 3",
                             "     4 line 4",
                         }));
  EXPECT_EQ(p.height, 4u);
  ASSERT_TRUE(p.text_area);
  // The text starts after a leading column and the 6-column gutter, on row 2 below the header and
  // the rule, and is as tall as the 4 lines shown.
  EXPECT_EQ(*p.text_area, (tui::Rect{7, 2, 22, 4}));
  EXPECT_EQ(buf.cell(3, 2)->fg, Theme::dark().muted) << "the gutter is muted";
  EXPECT_EQ(buf.cell(8, 2)->fg, Theme::dark().text);
  EXPECT_TRUE(tui::has(buf.cell(1, 0)->modifier, tui::Modifier::Bold));

  // Offsets moved past the ends come back: the last page is full, and End shows the end of
  // the widest line in view.
  p.scroll = 1000;
  p.hscroll = static_cast<std::size_t>(-1);
  buf = draw(p, 30, 6);
  // 30 lines in a view of 4: the last full page starts at 30 - 4 = 26.
  EXPECT_EQ(p.scroll, 26u);
  EXPECT_EQ(p.hscroll, 0u) << "the long line is not in view";
  p.scroll = 2;
  p.hscroll = static_cast<std::size_t>(-1);
  buf = draw(p, 30, 6);
  EXPECT_EQ(p.hscroll, lines[4].size() - 22);
  EXPECT_EQ(screen(buf)[4], "     5 " + lines[4].substr(lines[4].size() - 22));
  EXPECT_EQ(screen(buf)[2], "     3") << "short lines scroll away; the gutter stays";
}

TEST(FilePreviewPanel, ColouredTextAndASearchHitAreDrawn) {
  Scene s;
  s.repo.write("main.cpp", "#include <cstdio>\nint main() { return 0; }\n");
  s.repo.write("Makefile", "all:\n\tcc -o x x.c\n");
  App& app = s.open();
  app.files.load_preview_for_path("main.cpp");
  s.settle();
  ASSERT_TRUE(app.files.preview.content);
  // The worker's highlighting arrives only after settle.
  ASSERT_TRUE(app.files.preview.content->highlighted);
  tui::Buffer buf = s.draw(40, 6, render);
  const std::uint16_t kw = col_of(buf, 3, "int");
  const std::uint16_t name = col_of(buf, 3, "main");
  EXPECT_NE(buf.cell(kw, 3)->fg, buf.cell(name, 3)->fg) << "a keyword is coloured unlike a name";

  // Line index 1, "int main() ...", with the range 4..8 over "main"; it is drawn on row 3, below
  // the header and the rule.
  app.files.search_preview_target = SearchPreviewTarget{"main.cpp", 1, {4, 8}};
  buf = s.draw(40, 6, render);
  const Theme th = Theme::dark();
  EXPECT_EQ(buf.cell(name, 3)->bg, th.current_match_bg);
  EXPECT_EQ(buf.cell(kw, 3)->bg, tui::Color{});

  // Tabs were expanded when the file was read: the recipe is indented, not shifted.
  app.files.load_preview_for_path("Makefile");
  s.settle();
  // After the 7-column gutter the tab shows as four spaces before "cc".
  EXPECT_EQ(screen(s.draw(40, 6, render))[3], "     2     cc -o x x.c");
}

TEST(FilePreviewPanel, TinyAreasDrawWhatFits) {
  appfix::Isolated env;
  PreviewState p = preview_of({"one", "two"});
  // Zero sizes included; the loop checks only that drawing keeps the buffer's size.
  const std::pair<std::uint16_t, std::uint16_t> sizes[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1},
                                                           {3, 2}, {3, 3}, {7, 3}, {8, 9}};
  for (auto [w, h] : sizes) {
    tui::Buffer buf = draw(p, w, h);
    EXPECT_EQ(buf.area().height, h);
  }
  // At width 8 the leading column and the gutter leave no text columns; at 10 two characters fit.
  EXPECT_EQ(screen(draw(p, 8, 3))[2], "     1") << "a text width of 0: only the gutter";
  EXPECT_EQ(screen(draw(p, 10, 3))[2], "     1 on");
  PreviewState none;
  // A state with no content drawn into a 3x1 area.
  draw(none, 3, 1);
}

}  // namespace
}  // namespace quor::ui::file_preview_panel
