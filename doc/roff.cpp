/*
 * Turns UTF-8 help text into roff text, builds the key list from it, and fills the page template.
 * escape decodes with next_code_point and picks one output form per code point; key_list runs
 * escape on both fields of each row; fill copies the template between placeholders and stops at
 * the first unknown name.
 */
#include "roff.h"

#include <cstdint>
#include <cstdio>

namespace quor::roff {
namespace {

// Glyphs of the help texts by their groff names (or an ASCII spelling where groff has none
// that renders in the C locale).
struct Glyph {
  char32_t c;
  std::string_view roff;
};
// A non-ASCII character found here is written as its entry; any other falls through to the
// \[uXXXX] form in escape.
constexpr Glyph kGlyphs[] = {
    {U'↑', "\\(ua"}, {U'↓', "\\(da"},     {U'←', "\\(<-"}, {U'→', "\\(->"}, {U'↔', "\\(<>"},
    {U'…', "..."},   {U'⌫', "Backspace"}, {U'·', "\\(pc"}, {U'—', "\\(em"}, {U'–', "\\(en"},
    {U'‘', "\\(oq"}, {U'’', "\\(cq"},     {U'“', "\\(lq"}, {U'”', "\\(rq"},
};

// One code point from UTF-8 at s[i]; advances i. An invalid byte is U+FFFD.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the sequence length, and its payload bits seed the code point.
  // For example, for ↑ (bytes E2 86 91), 0xE2>>4 is 0xe, so len is 3 and c starts as 0xE2&0x0f =
  // 0x2; the loop then gives 0x86 and finally 0x2191.
  int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
  if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
    ++i;
    return 0xfffd;
  }
  char32_t c = len == 1 ? b : b & (0x7f >> len);
  for (int k = 1; k < len; ++k) {
    const auto cont = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    // Only the lead byte is consumed, so the next call starts again at the byte that broke the
    // sequence.
    if ((cont & 0xc0) != 0x80) {
      ++i;
      return 0xfffd;
    }
    c = (c << 6) | (cont & 0x3f);
  }
  i += static_cast<std::size_t>(len);
  return c;
}

}  // namespace

std::string escape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const char32_t c = next_code_point(text, i);
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      // For example, "-x", "a -x" and "a--b" get \- for every hyphen, while "a-b" keeps a plain
      // one.
      const bool word_start = at == 0 || text[at - 1] == ' ' || text[at - 1] == '-';
      const bool before_dash = i < text.size() && text[i] == '-';
      out += word_start || before_dash ? "\\-" : "-";
    } else if (c == '\n' || c == '\r' || c == '\t') {
      out += ' ';
    } else if (c < 0x20 || c == 0x7f) {
      // Other controls have no place on a page.
    } else if (c < 0x80) {
      // out is empty only at the very start, so a period later in the text is left bare.
      if ((c == '.' || c == '\'') && out.empty()) out += "\\&";
      out += static_cast<char>(c);
    } else {
      bool named = false;
      for (const Glyph& g : kGlyphs) {
        if (g.c == c) {
          out += g.roff;
          named = true;
          break;
        }
      }
      if (!named) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\[u%04X]", static_cast<unsigned>(c));
        out += buf;
      }
    }
  }
  return out;
}

std::string key_list(std::span<const KeyRow> rows) {
  std::string out;
  for (const KeyRow& r : rows) {
    out += ".TP\n\\fB" + escape(r.keys) + "\\fR\n";
    out += escape(r.description) + "\n";
  }
  return out;
}

std::optional<std::string> fill(std::string_view page, const std::map<std::string, std::string>& values) {
  std::string out;
  std::size_t i = 0;
  for (std::size_t open = page.find('@'); open != std::string_view::npos; open = page.find('@', i)) {
    std::size_t end = open + 1;
    while (end < page.size() && ((page[end] >= 'A' && page[end] <= 'Z') || page[end] == '_')) ++end;
    out.append(page.substr(i, open - i));
    // A lone "@", "@@" or "@name@" in lower case stays literal; scanning resumes just after it so
    // that a later "@" can still open a name.
    if (end == open + 1 || end >= page.size() || page[end] != '@') {
      out += '@';  // an at sign that opens no name, as in an address
      i = open + 1;
      continue;
    }
    auto it = values.find(std::string(page.substr(open + 1, end - open - 1)));
    if (it == values.end()) return std::nullopt;
    out += it->second;
    i = end + 1;
  }
  out.append(page.substr(i));
  return out;
}

}  // namespace quor::roff
