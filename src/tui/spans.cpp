#include "tui/spans.h"

#include <algorithm>

#include "core/utf8.h"
#include "tui/width.h"

namespace quor::tui {

namespace {

struct Char {
  unsigned width;
  std::size_t len;
};

inline Char next_char(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {(b >= 0x20 && b != 0x7F) ? 1u : 0u, 1};
  utf8::Decoded d = utf8::decode(s, i);
  return {char_width(d.cp), d.len};
}

template <class S>
std::vector<SpanRef> clip(std::span<const S> spans, std::size_t skip, std::size_t width) {
  std::vector<SpanRef> out;
  std::size_t skipped = 0, emitted = 0;
  for (const S& span : spans) {
    if (emitted >= width) break;
    const std::string_view text = span.text;
    if (text.empty()) continue;
    std::size_t i = 0;
    while (skipped < skip && i < text.size()) {
      Char c = next_char(text, i);
      skipped = std::min(skip, skipped + c.width);
      i += c.len;
    }
    const std::size_t start = i;
    while (i < text.size()) {
      Char c = next_char(text, i);
      if (emitted + c.width > width) break;
      emitted += c.width;
      i += c.len;
    }
    if (i > start) out.emplace_back(text.substr(start, i - start), span.style);
  }
  return out;
}

Style with_reverse(Style s) {
  s.add |= Modifier::Reversed;
  s.sub &= ~Modifier::Reversed;
  return s;
}

// Splits every span into maximal runs of characters with the same mark (decided by the
// byte offset of each character's first byte, in the whole line) and styles the marked runs.
// `mark(offset)` is called with increasing offsets; `restyle(style, mark)` styles a run.
template <class Mark, class Restyle>
std::vector<Span> split_marked(std::span<const Span> spans, Mark&& mark, Restyle&& restyle) {
  std::vector<Span> out;
  out.reserve(spans.size() + 2);
  std::size_t base = 0;
  for (const Span& span : spans) {
    const std::string_view text = span.text;
    if (text.empty()) {
      out.push_back(span);
      continue;
    }
    std::size_t run_start = 0;
    int run_mark = mark(base);
    for (std::size_t i = 0; i < text.size();) {
      int m = mark(base + i);
      if (m != run_mark) {
        out.push_back(Span{std::string(text.substr(run_start, i - run_start)), restyle(span.style, run_mark)});
        run_start = i;
        run_mark = m;
      }
      i += next_char(text, i).len;
    }
    out.push_back(Span{std::string(text.substr(run_start)), restyle(span.style, run_mark)});
    base += text.size();
  }
  return out;
}

}  // namespace

std::vector<SpanRef> clip_spans(std::span<const Span> spans, std::size_t skip, std::size_t width) {
  return clip(spans, skip, width);
}

std::vector<SpanRef> clip_spans(std::span<const SpanRef> spans, std::size_t skip, std::size_t width) {
  return clip(spans, skip, width);
}

std::string_view truncate_to_width(std::string_view text, std::size_t max_width) {
  std::size_t sum = 0;
  for (std::size_t i = 0; i < text.size();) {
    Char c = next_char(text, i);
    if (sum + c.width > max_width) return text.substr(0, i);
    sum += c.width;
    i += c.len;
  }
  return text;
}

std::vector<Span> overlay_match_highlight(std::span<const Span> spans, const std::vector<ByteRange>& ranges,
                                          std::optional<ByteRange> current, Color match_bg, Color current_bg) {
  if (ranges.empty()) return std::vector<Span>(spans.begin(), spans.end());
  enum : int { None = 0, Match = 1, Current = 2 };
  // A sweep over ranges sorted by start: a position is inside some range exactly when the
  // furthest end among the ranges started so far lies beyond it.
  std::vector<ByteRange> copy;
  const std::vector<ByteRange>* sorted_ptr = &ranges;
  if (!std::is_sorted(ranges.begin(), ranges.end())) {
    copy = ranges;
    std::sort(copy.begin(), copy.end());
    sorted_ptr = &copy;
  }
  const std::vector<ByteRange>& sorted = *sorted_ptr;
  std::size_t next = 0, reach = 0;
  auto mark = [&](std::size_t pos) {
    if (current && current->first <= pos && pos < current->second) return int{Current};
    while (next < sorted.size() && sorted[next].first <= pos) reach = std::max(reach, sorted[next++].second);
    return pos < reach ? int{Match} : int{None};
  };
  auto restyle = [&](const Style& s, int m) {
    if (m == None) return s;
    if (s.bg) return with_reverse(s);
    Style out = s;
    out.bg = m == Current ? current_bg : match_bg;
    return out;
  };
  return split_marked(spans, mark, restyle);
}

std::vector<Span> overlay_selection_highlight(std::span<const Span> spans, std::size_t start, std::size_t end) {
  if (start >= end) return std::vector<Span>(spans.begin(), spans.end());
  auto mark = [&](std::size_t pos) { return int(pos >= start && pos < end); };
  auto restyle = [](const Style& s, int m) { return m ? with_reverse(s) : s; };
  return split_marked(spans, mark, restyle);
}

}  // namespace quor::tui
