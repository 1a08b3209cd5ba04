/*
 * Tests for the block, paragraph and clear widgets, each drawing into a fresh buffer and checking
 * its rows of text, its cell styles or the inner rectangle a block leaves. Table-driven cases run
 * the same render for several border sets and alignments, and the size cases check that areas that
 * are zero-sized, tiny or reach past the buffer leave the buffer's area unchanged.
 */
#include "tui/widgets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quor::tui {
namespace {

using Rows = std::vector<std::string>;

// A w by h buffer anchored at the origin, so buffer columns and rows equal screen coordinates.
Buffer blank_buffer(std::uint16_t w, std::uint16_t h) { return Buffer(Rect{0, 0, w, h}); }

TEST(Block, BordersPerSideAndTitleAlignment) {
  struct Case {
    Borders borders;
    BorderType type;
    std::optional<Alignment> align;
    Rows want;
  };
  const Case cases[] = {
      {Borders::All, BorderType::Plain, std::nullopt, {"┌Hi──┐", "│    │", "└────┘"}},
      {Borders::All, BorderType::Double, Alignment::Right, {"╔══Hi╗", "║    ║", "╚════╝"}},
      {Borders::All, BorderType::Rounded, Alignment::Center, {"╭─Hi─╮", "│    │", "╰────╯"}},
      {Borders::Right, BorderType::Plain, std::nullopt, {"Hi   │", "     │", "     │"}},
      {Borders::Top | Borders::Bottom, BorderType::Plain, Alignment::Center, {"──Hi──", "      ", "──────"}},
      {Borders::Left | Borders::Bottom, BorderType::Thick, std::nullopt, {"┃Hi   ", "┃     ", "┗━━━━━"}},
  };
  // Every case draws into its own 6x3 buffer, so no case sees what an earlier one drew.
  for (const Case& c : cases) {
    Buffer b = blank_buffer(6, 3);
    Block block;
    block.borders = c.borders;
    block.border_type = c.type;
    block.title = Line::raw("Hi");
    block.title->alignment = c.align;
    render_block(block, b.area(), b);
    EXPECT_EQ(b.lines(), c.want) << int(c.borders) << " " << int(c.type);
  }
}

TEST(Block, InnerAccountsForBordersTitleAndPadding) {
  Block b = Block::bordered();
  EXPECT_EQ(b.inner(Rect{0, 0, 10, 5}), (Rect{1, 1, 8, 3}));
  // Horizontal padding takes 3 columns (1 on the left) and vertical padding 1 row, with none at
  // the top: {1,1,8,3} becomes {2,1,5,2}.
  b.padding = Padding{1, 2, 0, 1};
  EXPECT_EQ(b.inner(Rect{0, 0, 10, 5}), (Rect{2, 1, 5, 2}));
  EXPECT_TRUE(b.inner(Rect{0, 0, 5, 5}).is_empty());
  Block right;
  right.borders = Borders::Right;
  // A right border alone costs one column and leaves the origin where it was.
  EXPECT_EQ(right.inner(Rect{4, 2, 10, 5}), (Rect{4, 2, 9, 5}));
  right.title = Line::raw("t");
  // A title takes the top row even without a top border: y goes from 2 to 3 and height from 5 to
  // 4.
  EXPECT_EQ(right.inner(Rect{4, 2, 10, 5}), (Rect{4, 3, 9, 4}));
  EXPECT_TRUE(Block::bordered().inner(Rect{0, 0, 2, 2}).is_empty());
}

TEST(Block, TitleStyleIsNotTheBorderStyle) {
  Buffer b = blank_buffer(8, 2);
  Block block = Block::bordered();
  block.border_style = fg(colors::Cyan);
  block.style = Style{}.bg_(colors::Black);
  block.title = Line::styled("T", Style{}.bold());
  render_block(block, b.area(), b);
  EXPECT_EQ(b.cell(0, 0)->fg, colors::Cyan);
  EXPECT_EQ(b.cell(1, 0)->symbol, "T");
  // The title cell keeps a reset foreground rather than the border's cyan, takes bold from the
  // title's style and the background from the block's style.
  EXPECT_EQ(b.cell(1, 0)->fg, Color::reset());
  EXPECT_EQ(b.cell(1, 0)->modifier, Modifier::Bold);
  EXPECT_EQ(b.cell(1, 0)->bg, colors::Black);
  EXPECT_EQ(b.cell(4, 1)->bg, colors::Black);
}

TEST(Block, TinyAndZeroSizedAreas) {
  // Some areas are zero-sized and some run past the 4x3 buffer; drawing must clip rather than grow
  // the buffer.
  for (Rect area :
       {Rect{0, 0, 0, 0}, Rect{0, 0, 1, 1}, Rect{0, 0, 2, 1}, Rect{0, 0, 1, 3}, Rect{1, 1, 0, 5}, Rect{3, 2, 9, 9}}) {
    Buffer b = blank_buffer(4, 3);
    Block block = Block::bordered();
    block.title = Line::raw("a long title");
    render_block(block, area, b);
    render_paragraph(Paragraph{{Line::raw("text")}, {}, Alignment::Center, block, 0}, area, b);
    EXPECT_EQ(b.area(), (Rect{0, 0, 4, 3}));
  }
  Buffer one = blank_buffer(1, 1);
  render_block(Block::bordered(), one.area(), one);
  EXPECT_EQ(one.lines().size(), 1u);
}

TEST(Paragraph, AlignmentScrollAndClipping) {
  Paragraph p;
  p.lines = {Line::raw("left"), Line::raw("mid").aligned(Alignment::Center),
             Line::raw("right").aligned(Alignment::Right), Line::raw("much too long for the box"),
             Line::raw("日本語日本語")};
  Buffer b = blank_buffer(9, 5);
  render_paragraph(p, b.area(), b);
  // The last line is 12 columns wide: four 2-column characters fill 8 columns, the fifth does not
  // fit and leaves a blank.
  EXPECT_EQ(b.lines(), (Rows{"left     ", "   mid   ", "    right", "much too ", "日本語日 "}));

  p.scroll = 3;
  p.alignment = Alignment::Right;
  Buffer s = blank_buffer(9, 5);
  render_paragraph(p, s.area(), s);
  // Scrolling by 3 starts at the fourth line; right alignment changes nothing here because both
  // remaining lines are wider than the 9 columns.
  EXPECT_EQ(s.lines(), (Rows{"much too ", "日本語日 ", "         ", "         ", "         "}));

  // A scroll past the last line leaves every row blank.
  p.scroll = 60000;
  Buffer e = blank_buffer(9, 2);
  render_paragraph(p, e.area(), e);
  EXPECT_EQ(e.lines(), (Rows{"         ", "         "}));
}

TEST(Paragraph, InsideABlockWithStyles) {
  Paragraph p;
  p.block = Block::bordered();
  p.block->title = Line::raw("x");
  p.style = fg(colors::White);
  p.lines = {Line{{Span::raw("ab")}, Style{}.bg_(colors::Blue), {}}, Line::raw("cd")};
  Buffer b = blank_buffer(6, 4);
  render_paragraph(p, Rect{0, 0, 6, 4}, b);
  EXPECT_EQ(b.lines(), (Rows{"┌x───┐", "│ab  │", "│cd  │", "└────┘"}));
  // The line's style covers its whole row inside the block, not the border.
  EXPECT_EQ(b.cell(4, 1)->bg, colors::Blue);
  EXPECT_EQ(b.cell(5, 1)->bg, Color::reset());
  EXPECT_EQ(b.cell(1, 2)->fg, colors::White);
  EXPECT_EQ(b.cell(1, 2)->bg, Color::reset());
}

TEST(RenderClear, BlanksOnlyTheArea) {
  Buffer b = Buffer::with_lines({"abcd", "efgh"});
  b.set_style(b.area(), Style{}.bg_(colors::Red));
  // The area is taller than the buffer, so only rows 0 and 1 of columns 1 and 2 are cleared, text
  // and background alike.
  render_clear(Rect{1, 0, 2, 5}, b);
  EXPECT_EQ(b.lines(), (Rows{"a  d", "e  h"}));
  EXPECT_EQ(b.cell(1, 0)->bg, Color::reset());
  EXPECT_EQ(b.cell(3, 0)->bg, colors::Red);
}

}  // namespace
}  // namespace quor::tui
