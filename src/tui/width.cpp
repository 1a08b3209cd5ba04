#include "tui/width.h"

#include <utf8proc.h>

#include "core/utf8.h"

namespace quor::tui {

unsigned char_width(char32_t c) {
  if (c < 0x80) return is_control(c) ? 0 : 1;
  if (c <= 0x9F) return 0;
  if (c > 0x10FFFF) return 1;  // drawn as U+FFFD
  int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
  return w <= 0 ? 0 : (w >= 2 ? 2 : 1);
}

std::size_t str_width(std::string_view s) {
  std::size_t w = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (std::size_t i = 0; i < s.size();) {
    if (p[i] < 0x80) {
      w += (p[i] >= 0x20 && p[i] != 0x7F);
      ++i;
      continue;
    }
    utf8::Decoded d = utf8::decode(s, i);
    w += char_width(d.cp);
    i += d.len;
  }
  return w;
}

}  // namespace quor::tui
