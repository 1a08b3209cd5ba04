// Trimming of Unicode white space (the White_Space property: ASCII blanks and line breaks,
// NEL, NO-BREAK SPACE, the U+2000 block spaces, IDEOGRAPHIC SPACE, ...). Preference lines and
// locale values are trimmed with it; a full-width space typed into a config file is still
// just padding.
#pragma once

#include <string_view>

#include "core/utf8.h"

namespace quor::whitespace {

constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

inline std::string_view trim(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
    utf8::Decoded d = utf8::decode(s, b);
    if (!d.valid || !is_white_space(d.cp)) break;
    b += d.len;
  }
  std::size_t e = s.size();
  while (e > b) {
    std::size_t p = utf8::prev(s, e);
    utf8::Decoded d = utf8::decode(s, p);
    if (!d.valid || p + d.len != e || !is_white_space(d.cp)) break;
    e = p;
  }
  return s.substr(b, e - b);
}

}  // namespace quor::whitespace
