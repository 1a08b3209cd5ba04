#include "core/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace quor::quote {
namespace {

TEST(Quote, WhatWouldActOnATerminalOrTheLineIsEscaped) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"/tmp/a b", "\"/tmp/a b\""},
      {"a\"b\\c\nd\x1b", "\"a\\\"b\\\\c\\nd\\u{1b}\""},
      {"t\tr\r\x7f", "\"t\\tr\\r\\u{7f}\""},
      {std::string("nul\0x", 5), "\"nul\\0x\""},
      {"csi\xC2\x9B"
       "2J nel\xC2\x85",
       "\"csi\\u{9b}2J nel\\u{85}\""},                                                           // C1 controls
      {"a\u202Etxt.exe\u2066\u200B\uFEFF", "\"a\\u{202e}txt.exe\\u{2066}\\u{200b}\\u{feff}\""},  // format
      {"l\u2028p\u2029", "\"l\\u{2028}p\\u{2029}\""},                                            // separators
      {"\xff\x9b", "\"\uFFFD\uFFFD\""},                              // invalid bytes are never passed on as they are
      {"中文 é ü \u00A0 🙂", "\"中文 é ü \u00A0 🙂\""},  // printable text stays
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quote::quoted(c.text), c.want) << c.text;
    // Without the quotes, quotes and backslashes stay; everything else is escaped alike.
    std::string bare = c.want.substr(1, c.want.size() - 2);
    for (auto [from, to] : {std::pair<std::string, std::string>{"\\\"", "\""}, {"\\\\", "\\"}}) {
      for (auto at = bare.find(from); at != std::string::npos; at = bare.find(from, at + to.size()))
        bare.replace(at, from.size(), to);
    }
    EXPECT_EQ(quote::escaped(c.text), bare) << c.text;
  }
}

}  // namespace
}  // namespace quor::quote
