#include "core/quote.h"

#include <utf8proc.h>

#include <cstdio>

#include "core/utf8.h"

namespace quor::quote {

bool is_unsafe(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  // Anything below U+00A0 that reaches here is printable ASCII, and values past U+10FFFF are not
  // code points, so the property lookup is made only for real code points.
  if (c < 0xA0 || c > 0x10FFFF) return false;
  const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
  return p->category == UTF8PROC_CATEGORY_CF || p->category == UTF8PROC_CATEGORY_ZL ||
         p->category == UTF8PROC_CATEGORY_ZP;
}

namespace {

std::string escape(std::string_view raw, bool in_quotes) {
  const std::string text = utf8::replace_invalid(raw);
  std::string out = in_quotes ? "\"" : "";
  out.reserve(text.size() + 2);
  utf8::for_each(text, [&](char32_t cp, std::size_t at, std::size_t len) {
    switch (cp) {
      case '"':
        // Outside quotes a quote or backslash falls through to the default path and is copied
        // unchanged.
        if (!in_quotes) break;
        out += "\\\"";
        return;
      case '\\':
        if (!in_quotes) break;
        out += "\\\\";
        return;
      case '\n': out += "\\n"; return;
      case '\r': out += "\\r"; return;
      case '\t': out += "\\t"; return;
      case 0: out += "\\0"; return;
      default: break;
    }
    if (is_unsafe(cp)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
      out += buf;
    } else {
      out.append(text, at, len);
    }
  });
  if (in_quotes) out += '"';
  return out;
}

}  // namespace

std::string quoted(std::string_view text) { return escape(text, true); }

std::string escaped(std::string_view text) { return escape(text, false); }

}  // namespace quor::quote
