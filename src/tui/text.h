// Styled text: spans (a piece of text with one style) and lines (a row of spans).
//
// Panels build each screen row as a Line and hand it to the buffer or a widget; the span
// helpers (spans.h) clip and mark lines without knowing where they will be drawn. SpanRef is
// the borrowed form a clipped line is made of: it points into the spans it was cut from and
// must not outlive them.
//
//   Line{{Span::raw("M "), Span::styled("src/main.cpp", fg(colors::Yellow))}}
//
// Texts are UTF-8 and may hold anything, control and format characters included: they are
// neutralised when drawn into a cell (shown as placeholders), never here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tui/style.h"

namespace quor::tui {

enum class Alignment : std::uint8_t { Left, Center, Right };

struct Span {
  std::string text;
  Style style;

  static Span raw(std::string text) { return Span{std::move(text), Style{}}; }
  static Span styled(std::string text, Style style) { return Span{std::move(text), style}; }
  std::size_t width() const;
};

// A borrowed piece of a span.
struct SpanRef {
  std::string_view text;
  Style style;

  SpanRef() = default;
  SpanRef(std::string_view t, Style s = {}) : text(t), style(s) {}  // NOLINT: implicit by design
  SpanRef(const Span& s) : text(s.text), style(s.style) {}          // NOLINT
  std::size_t width() const;
  Span to_owned() const { return Span{std::string(text), style}; }
};

// A message from outside (an error text, git's output) made fit for one row: every run of
// line breaks and tabs becomes one space, so "does not match\nthe name" reads as one line
// instead of showing placeholders for the control characters.
std::string one_line(std::string_view text);

struct Line {
  std::vector<Span> spans;
  // Laid under every span's own style.
  Style style;
  // Used by widgets that place lines (Paragraph, Block titles); unset means the widget's own.
  std::optional<Alignment> alignment;

  static Line raw(std::string text) { return Line{{Span::raw(std::move(text))}, {}, {}}; }
  static Line styled(std::string text, Style style) { return Line{{Span::styled(std::move(text), style)}, {}, {}}; }
  static Line from(std::vector<Span> spans) { return Line{std::move(spans), {}, {}}; }
  Line& aligned(Alignment a) {
    alignment = a;
    return *this;
  }

  std::size_t width() const;
  // The concatenated text of the spans (tests and measuring).
  std::string text() const;
};

}  // namespace quor::tui
