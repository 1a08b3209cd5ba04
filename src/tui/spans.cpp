#include "tui/spans.h"

#include <algorithm>

#include "core/utf8.h"
#include "tui/width.h"

namespace quor::tui {

namespace {

template <class S>
std::vector<SpanRef> clip(std::span<const S> spans, std::size_t skip, std::size_t width) {
  std::vector<SpanRef> out;
  std::size_t skipped = 0, emitted = 0;
  bool after_skip = false;  // marks met now belong to the last character skipped
  for (const S& span : spans) {
    if (emitted >= width) break;
    const std::string_view text = span.text;
    if (text.empty()) continue;
    GlyphWalker walk(text);
    while (skipped < skip && !walk.done()) {
      skipped = std::min(skip, skipped + walk.next().width);
      after_skip = true;
    }
    if (after_skip) {
      for (GlyphWalker probe = walk; !probe.done() && probe.next().width == 0; probe = walk) walk.next();
      if (!walk.done()) after_skip = false;
    }
    const std::size_t start = walk.offset();
    std::size_t end = start;
    bool lead = false;
    while (!walk.done()) {
      const Glyph g = walk.next();
      if (emitted + g.width > width) break;
      // A lone mark that starts a cell here would join nothing once cut from what came
      // before: its dotted circle goes first, as the walk in the cell writer would not
      // add it at the start of a piece.
      if (end == start && !g.lead.empty()) lead = true;
      emitted += g.width;
      end = walk.offset();
    }
    if (end == start) continue;
    if (lead && start > 0) out.emplace_back(kDottedCircle, span.style);
    out.emplace_back(text.substr(start, end - start), span.style);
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
      i += utf8::decode(text, i).len;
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
  GlyphWalker walk(text);
  while (!walk.done()) {
    const std::size_t at = walk.offset();
    const unsigned w = walk.next().width;
    if (sum + w > max_width) return text.substr(0, at);
    sum += w;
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
    // On a background of its own (an added or removed diff line, a selected row) a match is
    // reversed; the current one takes its colour there too, or it would look like the others.
    if (s.bg && m == Match) return with_reverse(s);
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
