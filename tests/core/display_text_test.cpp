/*
 * Checks the functions that turn a raw line into text a terminal can show. clean_line expands tabs
 * to column stops and replaces controls and invalid bytes with visible symbols, while expand_tabs
 * and substitute_controls each do one half alone. cleaned_offset and raw_offset map byte positions
 * from the raw line to the cleaned one and back, with rounding for positions that fall inside
 * expanded text. A random-bytes test checks that cleaning always gives valid UTF-8 with no
 * controls, and a round trip ties the two offset mappings together.
 */
#include "core/display_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/utf8.h"

namespace quor::display_text {
namespace {

using namespace std::string_literals;

// tab_width is the distance between tab stops in columns; name only labels a failing case.
struct Case {
  const char* name;
  std::string in;
  std::size_t tab_width;
  std::string want;
};

// A tab moves to the next multiple of the width, counted in display columns. With width 4, "ab\tc"
// is at column 2 and gets 2 spaces, and "abcd\te" is already on a stop and gets a full 4. Width 0
// acts as 1. A wide character counts 2 columns, a combining mark 0, and a picture or replacement
// character 1.
TEST(DisplayText, CleanLine) {
  const Case cases[] = {
      {"plain text unchanged", "int main() {}", 4, "int main() {}"},
      {"tab at the start", "\tx", 4, "    x"},
      {"tab to the next stop", "ab\tc", 4, "ab  c"},
      {"tab exactly on a stop", "abcd\te", 4, "abcd    e"},
      {"two tabs", "a\t\tb", 4, "a       b"},
      {"width 8", "ab\tc", 8, "ab      c"},
      {"width 0 taken as 1", "a\tb", 0, "a b"},
      {"wide character takes two columns", "日\tx", 4, "日  x"},
      {"combining mark takes none", "e\xCC\x81\tx", 4, "e\xCC\x81   x"},
      {"lone CR", "a\rb", 4, "a\u240Db"},
      {"escape", "\x1b[31m", 4, "\u241B[31m"},
      {"NUL and DEL", "\0x\x7f"s, 4, "\u2400x\u2421"},
      {"a picture takes one column", "\x1b\tx", 4, "\u241B   x"},
      {"C1 control",
       "a\xC2\x85"
       "b",
       4, "a\uFFFDb"},
      {"invalid byte",
       "a\xFF"
       "b",
       4, "a\uFFFDb"},
      {"cut sequence is one replacement", "\xE6\x97", 4, "\uFFFD"},
      {"replacement takes one column", "\xFF\tx", 4, "\uFFFD   x"},
  };
  for (const Case& c : cases) { EXPECT_EQ(clean_line(c.in, c.tab_width), c.want) << c.name; }
}

// expand_tabs counts a control as no column and an invalid byte as one: "\x1b\tx" still gets 4
// spaces and "\xFF\tx" gets 3. substitute_controls never expands tabs and turns them and newlines
// into pictures like any other control.
TEST(DisplayText, ExpandTabsAloneAndSubstituteAlone) {
  // Expanding only: controls stay (and take no column), invalid bytes stay (one column).
  EXPECT_EQ(expand_tabs("\x1b\tx", 4), "\x1b    x");
  EXPECT_EQ(expand_tabs("\xFF\tx", 4), "\xFF   x");
  EXPECT_EQ(expand_tabs("no tabs\r", 4), "no tabs\r");
  // Substituting only: a tab is a control like the others (for names).
  EXPECT_EQ(substitute_controls("a\tb\nc"), "a\u2409b\u240Ac");
  EXPECT_EQ(substitute_controls("r\xE9sum\xE9.txt"), "r\uFFFDsum\uFFFD.txt");
  EXPECT_EQ(substitute_controls("日本.txt"), "日本.txt");
}

// 2000 strings of 0 to 40 random bytes come from the fixed seed 7, so a failing round can be
// reproduced. The range 0x7F to 0x9F rules out DEL and the C1 controls, and cp < 0x20 rules out
// the C0 controls.
TEST(DisplayText, ResultIsValidAndFreeOfControlsForAnyBytes) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255), len(0, 40);
  for (int round = 0; round < 2000; ++round) {
    std::string in;
    for (int n = len(rng); n > 0; --n) in.push_back(static_cast<char>(byte(rng)));
    const std::string out = clean_line(in, 4);
    ASSERT_TRUE(utf8::is_valid(out)) << round;
    utf8::for_each(out, [&](char32_t cp, std::size_t, std::size_t) {
      ASSERT_FALSE(cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) << round << " U+" << std::hex << static_cast<unsigned>(cp);
    });
  }
}

// Raw offsets move by what the cleaning inserted. After a leading tab, 1 becomes 4. After ESC or
// an invalid byte, each now a three-byte symbol, 1 becomes 3. An offset inside "é" (bytes 1 and 2)
// goes to its start, 1. Past the end it clamps to the length of "a   b", which is 5.
TEST(DisplayText, CleanedOffsetFollowsTheCleaning) {
  struct OffsetCase {
    const char* name;
    std::string raw;
    std::size_t raw_offset;
    std::size_t want;
  };
  const OffsetCase cases[] = {
      {"before a tab", "\tab", 0, 0},
      {"after a tab", "\tab", 1, 4},
      {"after a picture (3 bytes)",
       "\x1b"
       "ab",
       1, 3},
      {"after an invalid byte",
       "\xFF"
       "a",
       1, 3},
      {"inside a character: its start", "xé", 2, 1},
      {"at the end", "a\tb", 3, 5},
      {"past the end: clamped", "a\tb", 99, 5},
  };
  for (const OffsetCase& c : cases) { EXPECT_EQ(cleaned_offset(c.raw, c.raw_offset, 4), c.want) << c.name; }
  // A search hit found in the raw line lands on the same text in the cleaned one.
  const std::string raw = "\tif\t(x)\x1b[0m needle;";
  const std::size_t at = raw.find("needle");
  const std::string clean = clean_line(raw, 4);
  EXPECT_EQ(clean.substr(cleaned_offset(raw, at, 4), 6), "needle");
}

// From a selection's ends in the cleaned text back to the raw bytes: a character drawn as
// several bytes is taken whole, at the start rounding down, at the end rounding up.
TEST(DisplayText, RawOffsetTakesWholeCharactersBack) {
  struct Case {
    const char* name;
    std::string raw;
    std::size_t cleaned;
    std::size_t down, up;
  };
  // "a\tb" cleans to "a   b", where the tab's spaces are cleaned bytes 1 to 4. Cleaned offset 2
  // falls inside them, so rounding down gives the tab's raw start 1 and rounding up gives 2, just
  // after it. The three-byte character is unchanged by cleaning, so offset 1 inside it rounds to 0
  // or 3.
  const Case cases[] = {
      {"plain text", "abc", 2, 2, 2},
      {"at a tab's first space", "a\tb", 1, 1, 1},
      {"inside a tab's spaces", "a\tb", 2, 1, 2},  // "a   b"
      {"after the tab", "a\tb", 4, 2, 2},
      {"inside a control's picture",
       "x\x1b"
       "y",
       2, 1, 2},  // "x␛y": the picture is bytes 1..4
      {"after the picture",
       "x\x1b"
       "y",
       4, 2, 2},
      {"inside an invalid byte's replacement",
       "\xFF"
       "a",
       1, 0, 1},
      {"a wide character stays whole",
       "\xE6\x97\xA5"
       "a",
       3, 3, 3},
      {"inside a wide character",
       "\xE6\x97\xA5"
       "a",
       1, 0, 3},
      {"at the end", "a\tb", 5, 3, 3},
      {"past the end: the end", "a\tb", 99, 3, 3},
      {"empty", "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(raw_offset(c.raw, c.cleaned, Round::Down, 4), c.down) << c.name;
    EXPECT_EQ(raw_offset(c.raw, c.cleaned, Round::Up, 4), c.up) << c.name;
  }
  // Every raw boundary survives the trip through the cleaned text.
  const std::string raw =
      "\tif\t(x)\x1b[0m \xE6\x97\xA5 n\xFF"
      "e;";
  // Every raw offset that starts a character (bytes of the form 10xxxxxx are skipped) must come
  // back unchanged after a trip to the cleaned text and back with rounding down. 0xFF is not
  // skipped, since its top bits are 11.
  for (std::size_t i = 0; i <= raw.size(); ++i) {
    if (i < raw.size() && (static_cast<unsigned char>(raw[i]) & 0xC0) == 0x80) continue;
    EXPECT_EQ(raw_offset(raw, cleaned_offset(raw, i, 4), Round::Down, 4), i) << i;
  }
}

}  // namespace
}  // namespace quor::display_text
