#include "tui/width.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utf8.h"
#include "tui/buffer.h"
#include "tui/spans.h"

namespace quor::tui {
namespace {

const std::string kPlaceholder = "\xEF\xBF\xBD";

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Width, CharWidthByClass) {
  struct Case {
    char32_t c;
    unsigned w;
  };
  const Case cases[] = {
      {0x00, 1},   {0x09, 1},   {0x1B, 1},    {0x1F, 1},    // C0: a placeholder each
      {0x20, 1},   {'a', 1},    {0x7E, 1},                  // printable ASCII
      {0x7F, 1},   {0x80, 1},   {0x9B, 1},    {0x9F, 1},    // DEL and C1: placeholders
      {0xA0, 1},   {0xE9, 1},   {0x2387, 1},                // no-break space, é, ⎇
      {0x0301, 0}, {0xFE0F, 0},                             // combining acute, VS16
      {0x200B, 1}, {0x202E, 1}, {0x2028, 1},  {0xFEFF, 1},  // format and separators
      {0x200D, 1},                                          // a joiner on its own
      {0x65E5, 2}, {0xFF21, 2}, {0x1F4C1, 2},               // 日, fullwidth A, 📁
      {0xFFFD, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(char_width(c.c), c.w) << std::hex << unsigned(c.c);
}

TEST(Width, StrWidthSumsWhatIsDrawn) {
  struct Case {
    std::string s;
    std::size_t w;
  };
  const Case cases[] = {
      {"", 0},
      {"hello", 5},
      {"a\tb\x1b[2J", 7},  // tab and ESC show as placeholders
      {"日本語", 6},
      {"e\u0301", 1},  // e + combining acute
      {"\u00e9t\u00e9", 3},
      {"\xff\xfe", 2},  // each invalid byte shows as U+FFFD
      {"\xc2\x9b", 1},  // C1 CSI encoded in UTF-8
      {" 📁 Files ", 10},
      {std::string(1000, '\0'), 1000},
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 2},  // a ZWJ family is one cluster
      {"\u2764\uFE0F\u200D\U0001F525", 1},                // heart (narrow here) on fire
      {"a\u200Db", 3},                                    // a joiner not between emoji
      {"\U0001F468\u200Dx", 4},
      {"\u200D\U0001F468", 3},
      {"a" + repeat("\u0301", 12), 1},   // a cell takes up to 12 marks,
      {"a" + repeat("\u0301", 13), 2},   // then one starts a cell
      {"a" + repeat("\u0301", 100), 9},  // 12 + 8 * 11: nine cells
  };
  for (const Case& c : cases) EXPECT_EQ(str_width(c.s), c.w) << c.s;
  // A joiner after a skin-tone modifier continues the sequence.
  EXPECT_EQ(str_width("\U0001F469\U0001F3FD\u200D\U0001F4BB"), str_width("\U0001F469\U0001F3FD"));
}

TEST(Width, InvisibleAndDirectionalCharactersDrawAPlaceholder) {
  const char32_t hidden[] = {0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069, 0x200E, 0x200F,
                             0x061C, 0xFEFF, 0x2028, 0x2029, 0x200B, 0x200C, 0x2060, 0x00AD, 0x200D, 0xE0041};
  for (char32_t c : hidden) {
    std::string cp;
    utf8::append(cp, c);
    const std::string row = "ab|" + cp + "|cd";
    Buffer b(Rect{0, 0, 10, 1});
    EXPECT_EQ(b.set_string(0, 0, row, Style{}), 7) << std::hex << unsigned(c);
    EXPECT_EQ(str_width(row), 7u) << std::hex << unsigned(c);
    EXPECT_EQ(b.row_text(0), "ab|" + kPlaceholder + "|cd   ") << std::hex << unsigned(c);
    EXPECT_TRUE(is_placeholder(c));
  }
}

TEST(Width, EmojiJoinerSequenceIsOneCell) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
  const std::string tones = "\U0001F469\U0001F3FD\u200D\U0001F4BB";
  Buffer b(Rect{0, 0, 6, 1});
  EXPECT_EQ(b.set_string(0, 0, family + "x", Style{}), 3);
  EXPECT_EQ(b.cell(0, 0)->symbol, family);
  EXPECT_TRUE(b.cell(1, 0)->skip);
  EXPECT_EQ(b.cell(2, 0)->symbol, "x");
  EXPECT_EQ(b.set_string(0, 0, tones, Style{}), str_width(tones));
  // Cut from its first emoji, a joiner is a placeholder again.
  EXPECT_EQ(b.set_string(0, 0, "\u200D\U0001F469", Style{}), 3);
  EXPECT_EQ(b.cell(0, 0)->symbol, kPlaceholder);
}

TEST(Width, MarksPerCellAreBounded) {
  Buffer b(Rect{0, 0, 12, 1});
  const std::string text = "a" + repeat("\u0301", 30) + "b";
  EXPECT_EQ(b.set_string(0, 0, text, Style{}), str_width(text));
  EXPECT_EQ(b.cell(0, 0)->symbol, "a" + repeat("\u0301", 12));
  EXPECT_EQ(b.cell(1, 0)->symbol, "\u25CC" + repeat("\u0301", 12));
  EXPECT_EQ(b.cell(2, 0)->symbol, "\u25CC" + repeat("\u0301", 6));
  EXPECT_EQ(b.cell(3, 0)->symbol, "b");
}

// Every way of measuring a text agrees with what the cell writer draws for it: the whole
// text, every prefix truncate_to_width cuts, and every horizontal clip. A disagreement
// shifts everything drawn after it on the row.
TEST(Width, MeasuringAndDrawingAgree) {
  const std::string texts[] = {
      "plain text",
      "日本語 and ascii",
      "e\u0301 a\u0308\u0304 z",
      std::string("tab\there\0nul\x7f", 13),
      "abc\u202Edef\u2066ghi\u2069",
      "\u200E\u200F\u061C\uFEFF\u2028\u2029\u200B\u00AD",
      "x\U0001F468\u200D\U0001F469\u200D\U0001F467y",
      "\U0001F468\u200Dx\u200D\U0001F468",
      "\u0301\u0301lead",
      "a" + repeat("\u0301", 40) + "b" + repeat("\u0308", 13),
      repeat("\u0301", 50),
      "\xff\xfe\xc3",
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    const std::size_t w = str_width(t);
    Buffer whole(Rect{0, 0, 200, 1});
    EXPECT_EQ(whole.set_string(0, 0, t, Style{}), w);
    for (std::size_t k = 0; k <= w + 1; ++k) {
      const std::string_view cut = truncate_to_width(t, k);
      EXPECT_LE(str_width(cut), k);
      Buffer b(Rect{0, 0, 200, 1});
      EXPECT_EQ(b.set_string(0, 0, cut, Style{}), str_width(cut)) << "truncated to " << k;
    }
    // A clip draws the cells the whole text draws from the skip on (from one column later
    // when the skip falls inside a wide character), and takes the columns it measures.
    const std::vector<Span> spans{Span::raw(t)};
    for (std::size_t skip = 0; skip <= w; ++skip) {
      const std::size_t from = skip + (skip < w && whole.cell(static_cast<std::uint16_t>(skip), 0)->skip ? 1 : 0);
      for (std::size_t width : {std::size_t{1}, std::size_t{3}, std::size_t{200}}) {
        SCOPED_TRACE("skip " + std::to_string(skip) + " width " + std::to_string(width));
        const auto pieces = clip_spans(spans, skip, width);
        std::size_t measured = 0;
        for (const SpanRef& p : pieces) measured += str_width(p.text);
        EXPECT_LE(measured, width);
        if (width == 200) { EXPECT_EQ(measured, w - from); }
        Buffer b(Rect{0, 0, 200, 1});
        ASSERT_EQ(b.set_spans(0, 0, pieces, width), measured);
        for (std::size_t x = 0; x < measured; ++x) {
          EXPECT_EQ(b.cell(static_cast<std::uint16_t>(x), 0)->symbol,
                    whole.cell(static_cast<std::uint16_t>(from + x), 0)->symbol)
              << "column " << x;
        }
      }
    }
  }
}

// How much of a long line the clip looks at follows the width asked for, not the line.
TEST(Width, ClippingALongInvisibleLineTakesOnlyWhatIsShown) {
  const std::string marks = repeat("\u0301", 1 << 19);
  const std::string nuls(1 << 20, '\0');
  for (const std::string* line : {&marks, &nuls}) {
    const std::vector<Span> spans{Span::raw(*line)};
    for (std::size_t skip : {std::size_t{0}, std::size_t{7}}) {
      const auto pieces = clip_spans(spans, skip, 80);
      std::size_t bytes = 0, measured = 0;
      for (const SpanRef& p : pieces) {
        bytes += p.text.size();
        measured += str_width(p.text);
      }
      EXPECT_EQ(measured, 80u);
      EXPECT_LE(bytes, 81u * (kMaxJoined + 1) * 2);
      Buffer b(Rect{0, 0, 100, 1});
      EXPECT_EQ(b.set_spans(0, 0, pieces, 80), 80);
    }
    EXPECT_LE(truncate_to_width(*line, 80).size(), 81u * (kMaxJoined + 1) * 2);
  }
}

}  // namespace
}  // namespace quor::tui
