#include "tui/spans.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quor::tui {
namespace {

const Style kRed = fg(colors::Red);
const Style kBlue = fg(colors::Blue);

std::vector<std::string> texts(const std::vector<SpanRef>& v) {
  std::vector<std::string> out;
  for (const auto& s : v) out.emplace_back(s.text);
  return out;
}
std::vector<std::string> texts(const std::vector<Span>& v) {
  std::vector<std::string> out;
  for (const auto& s : v) out.push_back(s.text);
  return out;
}

std::vector<Span> raw(std::vector<std::string> t) {
  std::vector<Span> out;
  for (auto& s : t) out.push_back(Span::raw(std::move(s)));
  return out;
}

TEST(ClipSpans, Table) {
  struct Case {
    std::vector<std::string> spans;
    std::size_t skip, width;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{"abc", "def"}, 2, 3, {"c", "de"}},
      {{"日本"}, 1, 10, {"本"}},                // straddling wide character dropped whole
      {{"日", "a"}, 0, 1, {"a"}},               // wide one does not fit, next span still tried
      {{"a日b"}, 0, 2, {"a"}},                  // a wide char that does not fit ends the span
      {{"ab", "", "cd"}, 0, 10, {"ab", "cd"}},  // empty spans passed over
      {{"abc"}, 5, 3, {}},                      // skip past the end
      {{"abc"}, 0, 0, {}},
      {{"ab", "cd"}, 2, 10, {"cd"}},          // a span consumed by the skip contributes nothing
      {{"日本語"}, 2, 3, {"本"}},             // 語 would reach column 4
      {{"e\u0301x"}, 0, 1, {"e\u0301"}},      // a combining mark rides along for free
      {{"e\u0301x"}, 1, 1, {"x"}},            // and is skipped with its character
      {{"e", "\u0301\u0308x"}, 1, 5, {"x"}},  // also from the next span
      {{"a\x1b[b"}, 1, 2, {"\x1b["}},         // ESC takes a column (drawn as a placeholder)
      {{"x\u202Eyz"}, 0, 3, {"x\u202Ey"}},    // so does a direction override
  };
  for (const Case& c : cases) {
    auto spans = raw(c.spans);
    EXPECT_EQ(texts(clip_spans(spans, c.skip, c.width)), c.want)
        << "skip " << c.skip << " width " << c.width << " first " << (c.spans.empty() ? "" : c.spans[0]);
  }
}

TEST(ClipSpans, KeepsStylesAndBorrowsText) {
  std::vector<Span> spans{Span::styled("abc", kRed), Span::styled("def", kBlue)};
  auto out = clip_spans(spans, 1, 4);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].style, kRed);
  EXPECT_EQ(out[1].style, kBlue);
  EXPECT_EQ(out[0].text.data(), spans[0].text.data() + 1);
  EXPECT_EQ(out[1].text.data(), spans[1].text.data());
  // Clipping borrowed pieces again gives the same result as clipping once.
  auto again = clip_spans(std::span<const SpanRef>(out), 1, 2);
  EXPECT_EQ(texts(again), (std::vector<std::string>{"c", "d"}));
}

TEST(TruncateToWidth, Table) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string want;
  };
  const Case cases[] = {
      {"日本語", 5, "日本"},
      {"日本語", 6, "日本語"},
      {"日本語", 1, ""},
      {"hello", 0, ""},
      {"\u0301\u0301x", 0, "\u0301\u0301"},                              // leading zero-width characters remain
      {"a\tb", 2, "a\t"},                                                // a tab is one placeholder column
      {"\U0001F468\u200D\U0001F469x", 2, "\U0001F468\u200D\U0001F469"},  // one emoji cluster
      {"abc", 10, "abc"},
      {"aé", 1, "a"},  // never cuts inside a character
      {"", 3, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(truncate_to_width(c.text, c.max), c.want) << c.text << " " << c.max;
}

TEST(OverlayMatchHighlight, CurrentMatchAndUntouchedRest) {
  const Color match = colors::Yellow, cur = colors::Magenta;
  std::vector<Span> spans{Span::raw("foobar")};
  auto out = overlay_match_highlight(spans, {{0, 3}}, ByteRange{0, 3}, match, cur);
  ASSERT_EQ(texts(out), (std::vector<std::string>{"foo", "bar"}));
  EXPECT_EQ(out[0].style.bg, cur);
  EXPECT_EQ(out[1].style, Style{});
}

TEST(OverlayMatchHighlight, StatesAcrossSpansAndOwnBackground) {
  const Color match = colors::Yellow, cur = colors::Magenta;
  const Style on_green = Style{}.bg_(colors::Green);
  // Line "abcdef|ghij": matches at [1,3) and [5,8) (crossing into the second span), current [7,9).
  std::vector<Span> spans{Span::styled("abcdef", kRed), Span::styled("ghij", on_green), Span::raw("")};
  auto out = overlay_match_highlight(spans, {{5, 8}, {1, 3}}, ByteRange{7, 9}, match, cur);
  ASSERT_EQ(texts(out), (std::vector<std::string>{"a", "bc", "de", "f", "g", "hi", "j", ""}));
  EXPECT_EQ(out[0].style, kRed);
  EXPECT_EQ(out[1].style, kRed.bg_(match));
  EXPECT_EQ(out[2].style, kRed);
  EXPECT_EQ(out[3].style, kRed.bg_(match));
  // The second span has its own background: a match gets reverse video instead, the current
  // match its own colour, so that the two still differ there.
  Style rev = on_green;
  rev.add_modifier(Modifier::Reversed);
  EXPECT_EQ(out[4].style, rev);                // match
  EXPECT_EQ(out[5].style, on_green.bg_(cur));  // current
  EXPECT_NE(out[5].style, out[4].style);
  EXPECT_EQ(out[6].style, on_green);
}

TEST(OverlayMatchHighlight, NoRangesAndMultibyteBoundaries) {
  std::vector<Span> spans{Span::styled("日本語", kRed)};
  auto same = overlay_match_highlight(spans, {}, ByteRange{0, 3}, colors::Yellow, colors::Magenta);
  ASSERT_EQ(same.size(), 1u);
  EXPECT_EQ(same[0].text, "日本語");
  EXPECT_EQ(same[0].style, kRed);
  // A range ending inside 本 (bytes 3..5) marks it, since it starts inside the range; a range
  // starting inside a character does not split it.
  auto out = overlay_match_highlight(spans, {{1, 4}}, std::nullopt, colors::Yellow, colors::Magenta);
  EXPECT_EQ(texts(out), (std::vector<std::string>{"日", "本", "語"}));
  EXPECT_EQ(out[1].style.bg, colors::Yellow);
  EXPECT_FALSE(out[0].style.bg);
}

TEST(OverlaySelectionHighlight, Table) {
  struct Case {
    std::vector<std::string> spans;
    std::size_t start, end;
    std::vector<std::string> want;
    std::vector<bool> reversed;
  };
  const Case cases[] = {
      {{"ab", "cdef"}, 2, 4, {"ab", "cd", "ef"}, {false, true, false}},
      {{"ab", "cdef"}, 3, 3, {"ab", "cdef"}, {false, false}},  // empty selection
      {{"ab", "cdef"}, 4, 2, {"ab", "cdef"}, {false, false}},  // reversed bounds
      {{"abc"}, 0, 99, {"abc"}, {true}},
      {{"a", "", "b"}, 0, 2, {"a", "", "b"}, {true, false, true}},
      {{"日本"}, 1, 6, {"日", "本"}, {false, true}},  // split at the next character
  };
  for (const Case& c : cases) {
    auto out = overlay_selection_highlight(raw(c.spans), c.start, c.end);
    ASSERT_EQ(texts(out), c.want) << c.start << ".." << c.end;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(has(out[i].style.add, Modifier::Reversed), c.reversed[i]) << c.start << ".." << c.end << " #" << i;
    }
  }
}

TEST(OverlaySelectionHighlight, ReverseOverridesARemoval) {
  Style s = kRed;
  s.remove_modifier(Modifier::Reversed | Modifier::Bold);
  std::vector<Span> spans{Span::styled("xy", s)};
  auto out = overlay_selection_highlight(spans, 0, 1);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(has(out[0].style.add, Modifier::Reversed));
  EXPECT_FALSE(has(out[0].style.sub, Modifier::Reversed));
  EXPECT_TRUE(has(out[0].style.sub, Modifier::Bold));
  EXPECT_EQ(out[1].style, s);
}

}  // namespace
}  // namespace quor::tui
