/*
 * Measures spans and lines as the sum of str_width over their text, joins a line's span texts, and
 * flattens outside messages into a single row.
 */
#include "tui/text.h"

#include "tui/width.h"

namespace quor::tui {

std::size_t Span::width() const { return str_width(text); }
std::size_t SpanRef::width() const { return str_width(text); }

std::size_t Line::width() const {
  std::size_t w = 0;
  for (const Span& s : spans) w += s.width();
  return w;
}

std::string Line::text() const {
  std::string out;
  for (const Span& s : spans) out += s.text;
  return out;
}

std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // in_break marks being inside a run of breaks, so each run adds at most one space. A leading run
  // adds none because out is still empty, so "a\n\tb" becomes "a b".
  bool in_break = false;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\t') {
      if (!in_break && !out.empty()) out.push_back(' ');
      in_break = true;
      continue;
    }
    in_break = false;
    out.push_back(c);
  }
  if (in_break && !out.empty()) out.pop_back();  // the space a trailing break left
  return out;
}

}  // namespace quor::tui
