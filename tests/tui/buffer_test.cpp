#include "tui/buffer.h"

#include "tui/width.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quor::tui {
namespace {

using Rows = std::vector<std::string>;

Buffer blank(std::uint16_t w, std::uint16_t h) { return Buffer(Rect{0, 0, w, h}); }

TEST(Buffer, SetStringnReturnsNextColumnAndClips) {
  struct Case {
    std::string text;
    std::uint16_t x;
    std::size_t max;
    std::string row;
    std::uint16_t end;
  };
  const Case cases[] = {
      {"abc", 0, 99, "abc   ", 3},
      {"abcdefgh", 2, 99, "  abcd", 6},  // right edge of the buffer
      {"abcdef", 1, 2, " ab   ", 3},     // allowed width
      {"ab日本", 0, 3, "ab    ", 3},     // wide char that does not fit leaves a blank
      {"日本", 0, 4, "日本  ", 4},
      {"日本語", 1, 99, " 日本 ", 6},  // 語 would cross the right edge: blank in column 5
      {"abc", 6, 99, "      ", 6},     // starting outside: nothing, x unchanged
      {"abc", 0, 0, "      ", 0},
      {"", 2, 5, "      ", 2},
      {"abcdefgh", 1, SIZE_MAX, " abcde", 6},  // no overflow of x + max
  };
  for (const Case& c : cases) {
    Buffer b = blank(6, 1);
    EXPECT_EQ(b.set_stringn(c.x, 0, c.text, c.max, Style{}), c.end) << c.text;
    EXPECT_EQ(b.row_text(0), c.row) << c.text;
  }
}

TEST(Buffer, WideCharacterCellsAndHalfOverwrites) {
  Buffer b = blank(6, 1);
  b.set_string(0, 0, "日本語", Style{});
  EXPECT_EQ(b.cell(0, 0)->symbol, "日");
  EXPECT_TRUE(b.cell(1, 0)->skip);
  EXPECT_FALSE(b.cell(2, 0)->skip);

  // Over the second half of 日: its first half goes blank.
  b.set_string(1, 0, "x", Style{});
  EXPECT_EQ(b.row_text(0), " x本語");
  // Over the first half of 本: its second half goes blank.
  b.set_string(2, 0, "y", Style{});
  EXPECT_EQ(b.row_text(0), " xy 語");
  EXPECT_FALSE(b.cell(3, 0)->skip);
  // A wide char straddling two wide chars blanks both outer halves.
  Buffer c = blank(6, 1);
  c.set_string(0, 0, "日本語", Style{});
  c.set_string(1, 0, "中", Style{});
  EXPECT_EQ(c.row_text(0), " 中 語");
  for (std::uint16_t x = 0; x < 6; ++x) EXPECT_EQ(c.cell(x, 0)->skip, x == 2 || x == 5) << x;
}

TEST(Buffer, ControlCharactersShowAsAPlaceholderCell) {
  Buffer b = blank(20, 1);
  // ESC [ 2 J, BEL, C1 CSI (as UTF-8 and as a raw byte), DEL, tab, CR, NUL: each takes the
  // one column str_width gives it, showing U+FFFD.
  const std::string evil = std::string(
                               "a\x1b[2Jb\x07\xc2\x9b"
                               "c\x9b"
                               "d\x7f\t\r") +
                           '\0' + "e";
  EXPECT_EQ(b.set_string(0, 0, evil, Style{}), str_width(evil));
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(b.row_text(0), "a" + r + "[2Jb" + r + r + "c" + r + "d" + r + r + r + r + "e    ");
  for (const Cell& c : b.content()) {
    for (unsigned char ch : c.symbol) {
      EXPECT_FALSE(ch < 0x20 || ch == 0x7f) << int(ch);
      EXPECT_NE(ch, 0x9b);
    }
  }
}

TEST(Buffer, ZeroWidthCharactersJoinThePreviousCell) {
  Buffer b = blank(5, 1);
  EXPECT_EQ(b.set_string(0, 0, "\u0301ae\u0301\u0308b", Style{}), 3);
  EXPECT_EQ(b.cell(0, 0)->symbol, "a");  // a mark at the start is dropped
  EXPECT_EQ(b.cell(1, 0)->symbol, "e\u0301\u0308");
  EXPECT_EQ(b.cell(2, 0)->symbol, "b");
  // Across the spans of one line.
  Buffer l = blank(5, 1);
  l.set_line(0, 0, Line::from({Span::raw("e"), Span::raw("\u0301z")}), 5);
  EXPECT_EQ(l.cell(0, 0)->symbol, "e\u0301");
  // A flood of marks does not grow a cell without bound.
  Buffer f = blank(2, 1);
  std::string flood = "x";
  for (int i = 0; i < 1000; ++i) flood += "\u0301";
  f.set_string(0, 0, flood, Style{});
  EXPECT_LE(f.cell(0, 0)->symbol.size(), 64u);
}

// A frame's named colours go out as a palette's 24-bit values; reset and 24-bit colours, the
// symbols and the modifiers stay as drawn.
TEST(Buffer, ResolveNamedReplacesOnlyNamedColours) {
  std::array<Color, 16> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = Color::rgb(std::uint8_t(i), 1, 2);
  Buffer b(Rect{0, 0, 3, 1});
  b.set_string(0, 0, "a", Style{}.fg_(colors::Yellow).bg_(colors::Blue).bold());
  b.set_string(1, 0, "b", Style{}.fg_(Color::rgb(9, 9, 9)));
  b.cell(2, 0)->underline_color = colors::White;
  b.resolve_named(palette);
  EXPECT_EQ(b.cell(0, 0)->fg, Color::rgb(3, 1, 2));
  EXPECT_EQ(b.cell(0, 0)->bg, Color::rgb(4, 1, 2));
  EXPECT_TRUE(has(b.cell(0, 0)->modifier, Modifier::Bold));
  EXPECT_EQ(b.cell(0, 0)->symbol, "a");
  EXPECT_EQ(b.cell(1, 0)->fg, Color::rgb(9, 9, 9));
  EXPECT_EQ(b.cell(1, 0)->bg, Color::reset());
  EXPECT_EQ(b.cell(2, 0)->underline_color, Color::rgb(15, 1, 2));
}

TEST(Buffer, StylesPatchAndLineStyleSitsUnderSpans) {
  Buffer b = blank(6, 1);
  b.set_style(b.area(), Style{}.bg_(colors::Blue));
  b.set_line(0, 0, Line{{Span::raw("ab"), Span::styled("cd", fg(colors::Red).bold())}, fg(colors::Green), {}}, 6);
  EXPECT_EQ(b.cell(0, 0)->fg, colors::Green);
  EXPECT_EQ(b.cell(0, 0)->bg, colors::Blue);
  EXPECT_EQ(b.cell(2, 0)->fg, colors::Red);
  EXPECT_EQ(b.cell(2, 0)->modifier, Modifier::Bold);
  EXPECT_EQ(b.cell(5, 0)->bg, colors::Blue);
  Style unbold;
  unbold.remove_modifier(Modifier::Bold);
  b.set_style(Rect{0, 0, 6, 1}, unbold.add_modifier(Modifier::Italic));
  EXPECT_EQ(b.cell(2, 0)->modifier, Modifier::Italic);
  EXPECT_EQ(b.cell(2, 0)->symbol, "c");
}

TEST(Buffer, OutOfAreaWritesAreClipped) {
  Buffer b(Rect{2, 3, 4, 2});
  EXPECT_EQ(b.cell(0, 0), nullptr);
  EXPECT_EQ(b.cell(6, 3), nullptr);
  EXPECT_NE(b.cell(5, 4), nullptr);
  b.set_string(2, 9, "zzz", Style{});
  b.set_string(65535, 65535, "zzz", Style{});
  b.set_style(Rect{0, 0, 65535, 65535}, Style{}.bg_(colors::Red));
  b.clear(Rect{65000, 0, 65535, 65535});
  EXPECT_EQ(b.set_string(4, 4, "日本", Style{}), 6);
  EXPECT_EQ(b.lines(), (Rows{"    ", "  日"}));
  Buffer empty;
  empty.set_string(0, 0, "x", Style{});
  empty.clear(Rect{0, 0, 3, 3});
  EXPECT_TRUE(empty.lines().empty());
}

TEST(Buffer, ClearKeepsWideCharactersWhole) {
  Buffer b = blank(6, 2);
  b.set_string(0, 0, "日本語", fg(colors::Red));
  b.set_string(0, 1, "日本語", Style{});
  b.clear(Rect{1, 0, 2, 1});  // cuts 日 and 本
  EXPECT_EQ(b.row_text(0), "    語");
  EXPECT_FALSE(b.cell(3, 0)->skip);
  EXPECT_EQ(b.cell(2, 0)->fg, Color::reset());
  b.clear(Rect{0, 0, 6, 2});
  EXPECT_EQ(b.lines(), (Rows{"      ", "      "}));
  for (const Cell& c : b.content()) EXPECT_EQ(c, Cell{});
}

TEST(Buffer, DiffListsChangedCellsWithoutWideHalves) {
  Buffer a = Buffer::with_lines({"abc日", "xyz  "});
  Buffer b = a;
  EXPECT_TRUE(b.diff(a).empty());
  b.set_string(1, 0, "B", Style{});
  b.set_string(0, 1, "本", Style{});
  b.set_style(Rect{4, 1, 1, 1}, Style{}.bg_(colors::Red));
  auto d = b.diff(a);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ((Position{d[0].x, d[0].y}), (Position{1, 0}));
  EXPECT_EQ((Position{d[1].x, d[1].y}), (Position{0, 1}));  // 本; its skip half is not listed
  EXPECT_EQ(d[1].cell->symbol, "本");
  EXPECT_EQ((Position{d[2].x, d[2].y}), (Position{4, 1}));
  // Different areas: everything but skip halves.
  Buffer c(Rect{0, 0, 5, 3});
  EXPECT_EQ(a.diff(c).size(), 9u);
}

TEST(Buffer, WithLinesAndResize) {
  Buffer b = Buffer::with_lines({"ab", "日本語", ""});
  EXPECT_EQ(b.area(), (Rect{0, 0, 6, 3}));
  EXPECT_EQ(b.lines(), (Rows{"ab    ", "日本語", "      "}));
  b.resize(Rect{0, 0, 2, 1});
  EXPECT_EQ(b.lines(), (Rows{"  "}));
}

}  // namespace
}  // namespace quor::tui

namespace quor::tui {
namespace {

TEST(OneLine, LineBreaksAndTabsBecomeSingleSpaces) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"does not match\nthe name", "does not match the name"},
      {"a\r\n\r\nb\tc", "a b c"},
      {"\nlead and trail\n", "lead and trail"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(one_line(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quor::tui
