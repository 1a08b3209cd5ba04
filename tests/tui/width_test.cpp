#include "tui/width.h"

#include <gtest/gtest.h>

namespace quor::tui {
namespace {

TEST(Width, CharWidthByClass) {
  struct Case {
    char32_t c;
    unsigned w;
  };
  const Case cases[] = {
      {0x00, 0},    {0x09, 0},    {0x1B, 0},     {0x1F, 0},     // C0
      {0x20, 1},    {'a', 1},     {0x7E, 1},                    // printable ASCII
      {0x7F, 0},    {0x80, 0},    {0x9B, 0},     {0x9F, 0},     // DEL and C1
      {0xA0, 1},    {0xE9, 1},    {0x2387, 1},                  // no-break space, é, ⎇
      {0x0301, 0},  {0x200B, 0},                                // combining acute, zero-width space
      {0x65E5, 2},  {0xFF21, 2},  {0x1F4C1, 2},                 // 日, fullwidth A, 📁
      {0xFFFD, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(char_width(c.c), c.w) << std::hex << unsigned(c.c);
}

TEST(Width, StrWidthSumsCharacters) {
  struct Case {
    const char* s;
    std::size_t w;
  };
  const Case cases[] = {
      {"", 0},
      {"hello", 5},
      {"a\tb\x1b[2J", 5},      // tab and ESC count 0, "[2J" counts 3
      {"日本語", 6},
      {"e\u0301", 1},          // e + combining acute
      {"\u00e9t\u00e9", 3},
      {"\xff\xfe", 2},         // each invalid byte shows as U+FFFD
      {"\xc2\x9b", 0},         // C1 CSI encoded in UTF-8
      {" 📁 Files ", 10},
  };
  for (const Case& c : cases) EXPECT_EQ(str_width(c.s), c.w) << c.s;
}

}  // namespace
}  // namespace quor::tui
