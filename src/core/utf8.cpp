/*
 * Decodes and encodes UTF-8 by byte offset. decode checks one sequence and reports how many bytes
 * it consumed; next, is_valid and replace_invalid step forward by that length, while prev walks
 * back over continuation bytes and checks its guess with decode. append writes one to four bytes
 * and turns surrogates and values above U+10FFFF into U+FFFD.
 */
#include "core/utf8.h"

namespace quor::utf8 {

Decoded decode(std::string_view s, std::size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  if (i >= n) return {kReplacement, 0, false};
  unsigned char b0 = p[i];
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t len;
  char32_t cp;
  // The second byte's range is narrowed for E0 and F0 to refuse overlong forms, and for F4 so that
  // nothing decodes above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0, C1, bare continuation bytes and F5 to FF all reach the last branch and count as one
  // invalid byte each.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {kReplacement, 1, false};
  }
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= n) return {kReplacement, k, false};
    unsigned char b = p[i + k];
    // A bad byte is not consumed: for E2 41, len is 1 and the next step decodes the 41 as 'A'.
    if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return {kReplacement, k, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, len, true};
}

std::size_t next(std::string_view s, std::size_t i) {
  if (i >= s.size()) return s.size();
  return i + decode(s, i).len;
}

std::size_t prev(std::string_view s, std::size_t i) {
  if (i == 0) return 0;
  if (i > s.size()) return s.size();
  std::size_t j = i - 1;
  // Walk back over at most three continuation bytes to a lead byte that decodes up to i.
  std::size_t stop = i >= 4 ? i - 4 : 0;
  while (j > stop && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) --j;
  // For C3 A9 and i = 2, j falls back to 0, which decodes two bytes, so 0 is returned; a stray
  // continuation byte gives i - 1 instead.
  if (j + decode(s, j).len == i) return j;
  return i - 1;
}

bool is_valid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    Decoded d = decode(s, i);
    if (!d.valid) return false;
    i += d.len;
  }
  return true;
}

void append(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string encode(char32_t cp) {
  std::string s;
  append(s, cp);
  return s;
}

std::string replace_invalid(std::string_view s) {
  if (is_valid(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size();) {
    Decoded d = decode(s, i);
    if (d.valid) out.append(s.substr(i, d.len));
    else append(out, kReplacement);
    i += d.len;
  }
  return out;
}

}  // namespace quor::utf8
