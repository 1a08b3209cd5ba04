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

}  // namespace quor::tui
