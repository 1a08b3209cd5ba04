// UTF-8 stepping, validation and repair on std::string_view, byte offsets throughout.
//
// Text in this program is UTF-8 in std::string. Texts from outside (file names, file
// contents, library messages) may be invalid; `replace_invalid` repairs them the usual way,
// one U+FFFD per maximal invalid subsequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quor::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t cp;      // the code point, or kReplacement for an invalid sequence
  std::size_t len;  // bytes consumed (>= 1 unless at the end)
  bool valid;
};

// Decodes the sequence starting at byte `i` (i < s.size()). Invalid input consumes the
// maximal invalid prefix (at least one byte) and reports kReplacement.
Decoded decode(std::string_view s, std::size_t i);

// Offset of the character boundary after / before `i` (clamped to [0, size]).
std::size_t next(std::string_view s, std::size_t i);
std::size_t prev(std::string_view s, std::size_t i);

bool is_valid(std::string_view s);
std::string replace_invalid(std::string_view s);
void append(std::string& out, char32_t cp);
std::string encode(char32_t cp);

// Calls f(cp, byte_offset, byte_len) for each character; invalid bytes come as kReplacement.
template <class F>
void for_each(std::string_view s, F&& f) {
  for (std::size_t i = 0; i < s.size();) {
    Decoded d = decode(s, i);
    f(d.cp, i, d.len);
    i += d.len;
  }
}

}  // namespace quor::utf8
