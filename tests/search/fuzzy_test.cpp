// The fuzzy matcher: which texts match a query, where, and in what order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "search/fuzzy.h"

namespace quor::fuzzy {
namespace {

std::optional<std::uint32_t> score_of(std::string_view query, std::string_view text) {
  Matcher m;
  return m.score(Pattern(query), Prepared(text));
}

std::vector<std::uint32_t> positions_of(std::string_view query, std::string_view text) {
  Matcher m;
  std::vector<std::uint32_t> pos;
  EXPECT_TRUE(m.match(Pattern(query), Prepared(text), pos).has_value()) << query << " in " << text;
  return pos;
}

// Texts of the matches in display order.
std::vector<std::string> ranked(std::string_view query, const std::vector<std::string>& texts) {
  std::vector<Prepared> prepared;
  for (const auto& t : texts) prepared.emplace_back(t);
  std::vector<std::string> out;
  for (const Hit& h : filter(Pattern(query), prepared)) out.push_back(texts[h.index]);
  return out;
}

TEST(FuzzyMatch, WhichTextsMatch) {
  struct Case {
    const char* query;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      // smart case, decided per word
      {"main", "src/Main.cpp", true},
      {"Main", "src/main.cpp", false},
      {"Main", "src/Main.cpp", true},
      {"readme Src", "src/README.md", false},
      {"readme src", "SRC/README.md", true},
      {"ReadMe", "README", false},
      // every word must match, in any order
      {"main rs", "src/main.rs", true},
      {"rs main", "src/main.rs", true},
      {"main rs", "src/main.c", false},
      {"  main \t  c ", "src/main.c", true},
      // a subsequence, not a substring; never out of order
      {"smc", "src/main.c", true},
      {"cms", "src/main.c", false},
      {"abcd", "abc", false},
      // accents: ignored by a word without them, exact in a word with them
      {"cafe", "menu/café.txt", true},
      {"cafe", "menu/CAFÉ.txt", true},
      {"CAFE", "menu/CAFÉ.txt", true},
      {"café", "menu/café.txt", true},
      {"café", "menu/cafe.txt", false},
      {"café", "menu/CAFÉ.txt", true},
      {"Café", "menu/café.txt", false},
      {"cafe", "menu/cafe\xcc\x81.txt", true},  // decomposed: e + combining acute
      {"uber", "Über/x", true},
      // case folding beyond ASCII
      {"σοφία", "docs/ΣΟΦΊΑ.md", true},
      {"ΣΟΦΙΑ", "docs/σοφία.md", false},
      // non-Latin text and words
      {"ドキュメ", "vendor/ドキュメント_11.h", true},
      {"ト11", "vendor/ドキュメント_11.h", true},
      {"ドキ", "vendor/plain.h", false},
      {"é", "plain/ascii", false},
      // text that was not valid UTF-8 matches through its replacement characters
      {"ab",
       "a\xff"
       "b",
       true},
      {"\xfe",
       "a\xff"
       "b",
       true},
      {"a\xef\xbf\xbd"
       "b",
       "a\xff"
       "b",
       true},
      // white space alone is no word: everything matches
      {"", "anything", true},
      {" \t ", "", true},
      {"a", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(score_of(c.query, c.text).has_value(), c.matches) << c.query << " in " << c.text;
  }
}

TEST(FuzzyMatch, PositionsFollowTheBestAlignment) {
  struct Case {
    const char* query;
    const char* text;
    std::vector<std::uint32_t> positions;
  };
  const Case cases[] = {
      {"abc", "xabc", {1, 2, 3}},
      // a run after a slash beats letters spread over several boundaries
      {"util", "src/u_t_i_l/util.h", {12, 13, 14, 15}},
      // word starts beat letters inside words
      {"fb", "xfxb/foo_bar", {5, 9}},
      // a camelCase hump beats a plain consecutive pair
      {"ob", "foobar_fooBar", {9, 10}},
      // the consecutive run beats a spread of plain letters
      {"main", "m_a_i_n_x/main", {10, 11, 12, 13}},
      {"srcutilstr", "src/util/str.h", {0, 1, 2, 4, 5, 6, 7, 9, 10, 11}},
      // punctuation in the query prefers the real separator
      {"a/b", "a-xb/a/b", {5, 6, 7}},
      // positions count characters, not bytes
      {"cafe", "é/café", {2, 3, 4, 5}},
      {"ab",
       "\xff\xfe"
       "a\xff"
       "b",
       {2, 4}},
      // words: the union, sorted, each position once
      {"main src", "src/main.c", {0, 1, 2, 4, 5, 6, 7}},
      {"ma ain", "main", {0, 1, 2, 3}},
  };
  for (const Case& c : cases) { EXPECT_EQ(positions_of(c.query, c.text), c.positions) << c.query << " in " << c.text; }
}

TEST(FuzzyMatch, BoundaryBonusesRankMatches) {
  struct Case {
    const char* query;
    std::vector<std::string> best_first;
  };
  const Case cases[] = {
      // start of text and white space 10, delimiters 9, other punctuation 8, humps 7
      {"b", {"a b", "bxx", "a,b", "a/b", "a:b", "a;b", "a|b", "a-b", "a.b", "a_b", "aBc", "abc"}},
      {"2", {"x 2y", "x/2y", "x-2y", "xa2y", "x02y"}},
      // punctuation itself: after white space or at the start 10, after a delimiter 9
      {"-a", {"-ab", "+-a"}},
      {"/", {"a//", "a-/"}},
      // equal scores: shorter text first, then bytewise
      {"main", {"main.c", "main.rs", "a/main.c", "b/main.c", "a/b/main.c"}},
      {"x", {"Ax", "ax", "bx"}},
      {"x", {"é/x", "ab/x", "ü/x/"}},  // length in characters, not bytes
  };
  for (const Case& c : cases) {
    std::vector<std::string> shuffled(c.best_first.rbegin(), c.best_first.rend());
    EXPECT_EQ(ranked(c.query, shuffled), c.best_first) << c.query;
  }
}

TEST(FuzzyMatch, NoPreferenceForPrefixes) {
  // Where the word starts matters through its bonus only, not through its distance from
  // the start of the text.
  EXPECT_EQ(score_of("lib", "x/lib/a.c"), score_of("lib", "x/y/z/w/v/lib/a.c"));
  EXPECT_EQ(score_of("ab", "ab"), score_of("ab", "x ab"));
}

TEST(FuzzyMatch, ScoresAreTheSumOfTheWords) {
  auto both = score_of("main src", "src/main.c");
  auto a = score_of("main", "src/main.c"), b = score_of("src", "src/main.c");
  ASSERT_TRUE(both && a && b);
  EXPECT_EQ(*both, *a + *b);
  EXPECT_EQ(score_of("", "src/main.c"), 0u);
}

TEST(FuzzyMatch, PreparedTextIsTheLossyConversion) {
  struct Case {
    std::string in;
    std::string text;
    std::uint32_t chars;
  };
  const Case cases[] = {
      {"src/main.c", "src/main.c", 10},
      {"", "", 0},
      {"caf\xc3\xa9", "café", 4},
      {"a\xff\xfe"
       "b",
       "a\xef\xbf\xbd\xef\xbf\xbd"
       "b",
       4},
      {"caf\xc3", "caf\xef\xbf\xbd", 4},                              // truncated sequence: one U+FFFD
      {"\xed\xa0\x80x", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdx", 4},  // a surrogate
  };
  for (const Case& c : cases) {
    Prepared p(c.in);
    EXPECT_EQ(p.text(), c.text);
    EXPECT_EQ(p.size(), c.chars) << c.text;
  }
}

TEST(FuzzyFilter, EmptyQueryListsEverythingInIndexOrder) {
  std::vector<Prepared> all{Prepared("b"), Prepared("a"), Prepared("c")};
  auto hits = filter(Pattern("   "), all);
  ASSERT_EQ(hits.size(), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(hits[i].index, i);
    EXPECT_EQ(hits[i].score, 0u);
  }
}

TEST(FuzzyFilter, KeepsOnlyMatchesWithTheirScores) {
  std::vector<std::string> texts{"src/main.rs", "README.md", "src/lib.rs", "docs/main.md"};
  std::vector<Prepared> all(texts.begin(), texts.end());
  auto hits = filter(Pattern("main rs"), all);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].index, 0u);
  EXPECT_EQ(hits[0].score, score_of("main rs", "src/main.rs"));
}

// Enough candidates to be scored on several threads, in no particular order and with many
// equal scores and lengths: the result is exactly the one-by-one scoring, ranked.
TEST(FuzzyFilter, ManyCandidatesRankAsOneByOne) {
  struct Entry {
    std::string path;
    Prepared prepared;
  };
  std::mt19937 rng(3);
  const char* const parts[] = {"src", "main", "util", "str", "ui", "widget", "a", "Main", "café", "x1"};
  std::vector<Entry> entries;
  for (int k = 0; k < 70001; ++k) {  // odd: slices of unequal size
    std::string p;
    for (int d = 0, depth = 1 + static_cast<int>(rng() % 4); d < depth; ++d) {
      p += std::string(d ? "/" : "") + parts[rng() % std::size(parts)];
    }
    entries.push_back({p, Prepared(p)});
  }
  // In no order; sorted as the quick-open index is (ties then need no text compared); and
  // sorted halves swapped, each slice in order but not the whole.
  for (int order = 0; order < 3; ++order) {
    if (order == 1) {
      std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
    } else if (order == 2) {
      std::rotate(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(entries.size() / 2), entries.end());
    }
    for (const char* query : {"main", "srcutilstr", "ui widget", "cafe x"}) {
      const Pattern pattern(query);
      auto hits =
          filter(pattern, entries.size(), [&](std::size_t i) -> const Prepared& { return entries[i].prepared; });

      std::vector<Hit> expected;
      Matcher m;
      for (std::uint32_t i = 0; i < entries.size(); ++i) {
        if (auto s = m.score(pattern, entries[i].prepared)) expected.push_back({i, *s});
      }
      std::sort(expected.begin(), expected.end(), [&](const Hit& a, const Hit& b) {
        return ranks_before(a, entries[a.index].prepared, b, entries[b.index].prepared);
      });
      ASSERT_EQ(hits.size(), expected.size()) << query;
      ASSERT_FALSE(hits.empty()) << query;
      for (std::size_t k = 0; k < hits.size(); ++k) {
        ASSERT_EQ(hits[k].index, expected[k].index) << query << " row " << k << " order " << order;
        ASSERT_EQ(hits[k].score, expected[k].score) << query << " row " << k << " order " << order;
      }
    }
  }
}

// The positions reported are the alignment that earned the score, whichever path (band
// or greedy fallback) produced it.
void expect_consistent(std::string_view query, std::string_view text) {
  Matcher m;
  Prepared p(text);
  Pattern pat(query);
  std::vector<std::uint32_t> pos;
  auto s = m.match(pat, p, pos);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(m.score(pat, p), s);
  ASSERT_EQ(pos.size(), query.size());
  for (std::size_t k = 0; k < pos.size(); ++k) {
    ASSERT_LT(pos[k], text.size());
    EXPECT_EQ(static_cast<char>(std::tolower(text[pos[k]])), query[k]);
  }
  EXPECT_EQ(score_alignment(p, pos), *s) << query << " in " << text;
}

TEST(FuzzyMatch, ScoreIsTheScoreOfTheReportedPositions) {
  std::mt19937 rng(7);
  const std::string alphabet = "abcAB/_.-0 ";
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int k = 0, n = 1 + static_cast<int>(rng() % 24); k < n; ++k) text += alphabet[rng() % alphabet.size()];
    // A query drawn from the text, so that it matches.
    std::string query;
    for (char ch : text) {
      if (rng() % 3 == 0 && std::isalnum(static_cast<unsigned char>(ch))) query += static_cast<char>(std::tolower(ch));
    }
    if (query.empty()) continue;
    expect_consistent(query, text);
  }
}

TEST(FuzzyMatch, LongQueriesAndTextsStayLinear) {
  // 5,000 x 20,000 would be 10^8 cells: the greedy fallback answers instead.
  const std::string text = std::string(5000, 'x') + std::string(10000, 'a') + std::string(5000, 'y');
  expect_consistent(std::string(5000, 'a'), text);
  expect_consistent("xay", text);  // a short query over a long text stays in the band

  // Thousands of characters against ordinary paths: rejected without aligning.
  std::string query;
  for (int k = 0; k < 3000; ++k) query += static_cast<char>('a' + k % 26);
  std::vector<Prepared> paths{Prepared("src/main.c"), Prepared(query.substr(0, 2999))};
  EXPECT_TRUE(filter(Pattern(query), paths).empty());
  EXPECT_EQ(filter(Pattern(query.substr(0, 2999)), paths).size(), 1u);

  // Thousands of one-letter words.
  std::string words;
  for (int k = 0; k < 2000; ++k) words += "a ";
  EXPECT_EQ(score_of(words, "xa"), 2000u * (kScoreMatch + 0));
}

TEST(FuzzyMatch, AlignmentOutsideTheTextScoresZero) {
  Prepared p("abc");
  const std::uint32_t beyond[] = {1, 3};
  const std::uint32_t backwards[] = {2, 1};
  EXPECT_EQ(score_alignment(p, beyond), 0u);
  EXPECT_EQ(score_alignment(p, backwards), 0u);
}

}  // namespace
}  // namespace quor::fuzzy
