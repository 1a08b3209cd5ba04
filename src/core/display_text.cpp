#include "core/display_text.h"

#include <utf8proc.h>

#include "core/utf8.h"

namespace quor::display_text {
namespace {

struct Mode {
  bool expand_tabs;  // else a tab is a control like the others
  bool controls;     // substitute controls and invalid bytes
};

constexpr bool is_c0_or_del(unsigned char b) { return b < 0x20 || b == 0x7F; }

// The picture of a C0 control or DEL: U+2400 + c, U+2421 for DEL.
char32_t picture(unsigned char b) { return b == 0x7F ? char32_t{0x2421} : char32_t{0x2400} + b; }

bool needs_work(std::string_view s, Mode m) {
  for (unsigned char b : s) {
    if (b >= 0x80) return true;  // maybe invalid or C1; the slow path decides
    if ((b == '\t' && m.expand_tabs) || (is_c0_or_del(b) && m.controls)) return true;
  }
  return false;
}

// Where a walk from cleaned text back to the raw bytes stops (for raw_offset): at the
// character whose output holds cleaned byte `clean`, taking its start or, rounding up, its end.
struct Probe {
  std::size_t clean;
  bool round_up;
  std::size_t raw = 0;
};

// Runs the transformation over `s`. When `stop` is not npos, returns the output size reached
// when the walk arrives at raw byte `stop` (for cleaned_offset); the output is then partial.
// With a probe, the walk stops once the output reaches the probe's cleaned byte.
std::size_t run(std::string_view s, Mode m, std::size_t tab_width, std::size_t stop, std::string& out,
                Probe* probe = nullptr) {
  if (tab_width == 0) tab_width = 1;
  std::size_t col = 0;
  // After the character at [at, next): whether the probe's byte lay in its output.
  auto probed = [&](std::size_t at, std::size_t next) {
    if (!probe || out.size() <= probe->clean) return false;
    probe->raw = probe->round_up ? next : at;
    return true;
  };
  for (std::size_t i = 0; i < s.size();) {
    if (probe && out.size() >= probe->clean) {
      probe->raw = i;
      return out.size();
    }
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (stop <= i) return out.size();
      if (b == '\t' && m.expand_tabs) {
        const std::size_t n = tab_width - col % tab_width;
        out.append(n, ' ');
        col += n;
      } else if (is_c0_or_del(b) && m.controls) {
        utf8::append(out, picture(b));
        ++col;
      } else {
        out.push_back(static_cast<char>(b));
        col += is_c0_or_del(b) ? 0 : 1;
      }
      if (probed(i, i + 1)) return out.size();
      ++i;
      continue;
    }
    const utf8::Decoded d = utf8::decode(s, i);
    if (stop < i + d.len) return out.size();  // inside this character: its start
    if (!d.valid) {
      if (m.controls) utf8::append(out, utf8::kReplacement);
      else out.append(s.substr(i, d.len));
      ++col;
    } else if (d.cp <= 0x9F && m.controls) {
      utf8::append(out, utf8::kReplacement);
      ++col;
    } else {
      out.append(s.substr(i, d.len));
      col += char_columns(d.cp);
    }
    if (probed(i, i + d.len)) return out.size();
    i += d.len;
  }
  if (probe) probe->raw = s.size();
  return out.size();
}

std::string transform(std::string_view s, Mode m, std::size_t tab_width) {
  if (!needs_work(s, m)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 16);
  run(s, m, tab_width, std::string_view::npos, out);
  return out;
}

}  // namespace

unsigned char_columns(char32_t c) {
  if (c < 0x80) return (c < 0x20 || c == 0x7F) ? 0 : 1;
  if (c <= 0x9F) return 0;
  if (c > 0x10FFFF) return 1;
  const int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
  return w <= 0 ? 0 : (w >= 2 ? 2 : 1);
}

std::string expand_tabs(std::string_view line, std::size_t tab_width) {
  return transform(line, {true, false}, tab_width);
}

std::string substitute_controls(std::string_view text) { return transform(text, {false, true}, 1); }

std::string clean_line(std::string_view line, std::size_t tab_width) {
  return transform(line, {true, true}, tab_width);
}

std::size_t raw_offset(std::string_view raw, std::size_t cleaned, Round round, std::size_t tab_width) {
  std::string out;
  Probe probe{cleaned, round == Round::Up};
  run(raw, {true, true}, tab_width, std::string_view::npos, out, &probe);
  return probe.raw;
}

std::size_t cleaned_offset(std::string_view raw, std::size_t raw_offset, std::size_t tab_width) {
  std::string out;
  out.reserve(raw.size() < raw_offset ? raw.size() : raw_offset);
  return run(raw, {true, true}, tab_width, raw_offset, out);
}

}  // namespace quor::display_text
