// Fuzzy matching of short queries against many texts (file paths), best alignment first.
//
// A query is split on white space into words; a text matches when every word is a
// subsequence of it. Each word decides its own comparison once, when the query is parsed:
//   - smart case: case-insensitive unless the word has an upper-case letter;
//   - smart normalisation: a word without accented letters ignores the accents of the
//     text ("cafe" finds "café"); a word with them compares them exactly.
//
// Scoring is a local alignment with affine gaps over one word at a time. Each matched
// character earns kScoreMatch plus a bonus that depends on its place in the text:
//
//   text    s  r  c  /  u  t  i  l  /  s  t  r  .  h      query "srcutilstr"
//   bonus  10  0  0  8  9  0  0  0  8  9  0  0  8  8
//   match   ^  ^  ^     ^  ^  ^  ^     ^  ^  ^
//
// 10 at the start of the text or after white space, 9 after a delimiter of "/,:;|", 8 on
// other punctuation and on a letter after it, 7 at a camelCase hump (aB) or where digits
// start (a1). A word's first character counts its bonus twice; a character that
// continues a run of consecutive matches earns at least kBonusConsecutive and at least the
// bonus of the run's start, so "util" after a slash beats "u_t_i_l" spread over four
// boundaries. A gap costs kPenaltyGapStart plus kPenaltyGapExtension per further skipped
// character; a long gap only forgets what came before it (the running score never drops
// below zero), so every match scores at least kScoreMatch per word. There is no bonus for
// matching near the start of the text. A text's score is the sum of its words' scores.
//
// Cost: `Prepared` decodes and classifies a text once (code points, case-folded and
// accent-stripped copies, per-character bonuses, a 64-bit set of the characters present);
// a plain ASCII text is stored as bytes. Per keystroke a candidate costs a mask test, a
// forward and a backward greedy scan (the subsequence test, which also bounds the columns
// each query character can occupy), and a dynamic program over the occurrences of each
// query character inside its band only: with a linear gap extension the best gap
// predecessor is a running maximum, so a row costs the occurrences of two characters, not
// the width of the text. (The run bonus depends on more than the previous match; each cell
// keeps the run of its best predecessor, which can miss the optimum by a few points in
// contrived texts but always reports a real alignment and its true score.) When the band would exceed kMaxCells the
// alignment falls back to a greedy one in linear time, so a query of thousands of characters cannot blow up time or
// memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quor::fuzzy {

inline constexpr std::uint32_t kScoreMatch = 16;
inline constexpr std::uint32_t kPenaltyGapStart = 3;
inline constexpr std::uint32_t kPenaltyGapExtension = 1;
inline constexpr std::uint32_t kBonusBoundaryWhite = 10;     // start of text, after white space
inline constexpr std::uint32_t kBonusBoundaryDelimiter = 9;  // after one of kDelimiters
inline constexpr std::uint32_t kBonusBoundary = 8;           // after other punctuation
inline constexpr std::uint32_t kBonusNonWord = 8;            // on punctuation itself
inline constexpr std::uint32_t kBonusCamel = 7;              // aB, a1
inline constexpr std::uint32_t kBonusConsecutive = 4;
inline constexpr std::uint32_t kFirstCharMultiplier = 2;
inline constexpr std::string_view kDelimiters = "/,:;|";
// Largest band (query characters x text columns) aligned exactly, per word and text.
inline constexpr std::size_t kMaxCells = std::size_t{1} << 18;

// A text converted once into what scoring needs. Any bytes are accepted: invalid UTF-8 is
// replaced by U+FFFD, one per maximal invalid subsequence, and `text()` is that lossy text.
class Prepared {
 public:
  Prepared() = default;
  explicit Prepared(std::string_view text);

  std::string_view text() const { return std::string_view(bytes_).substr(text_at(), text_bytes_); }
  std::uint32_t size() const { return len_; }  // characters (code points)
  bool ascii() const { return wide_.empty() && len_ > 0; }

 private:
  friend class Matcher;
  friend std::uint32_t score_alignment(const Prepared&, std::span<const std::uint32_t>);
  const std::uint8_t* bonus() const;
  std::size_t text_at() const { return wide_.empty() ? len_ : 0; }

  // ASCII: lower-cased text (first: the scan reads it), text, bonuses (3 x len_ bytes).
  // Otherwise: text (UTF-8), bonuses; `wide_` holds 4 x len_ code points: the text, folded,
  // accent-stripped, accent-stripped and folded.
  std::string bytes_;
  std::vector<char32_t> wide_;
  std::uint64_t mask_ = 0;
  std::uint32_t len_ = 0;
  std::uint32_t text_bytes_ = 0;
};

// A parsed query. Immutable once built; one Pattern may be shared by several threads.
class Pattern {
 public:
  Pattern() = default;
  explicit Pattern(std::string_view query);

  bool empty() const { return words_.empty(); }
  std::size_t word_count() const { return words_.size(); }

 private:
  friend class Matcher;
  struct Word {
    std::u32string chars;  // as compared: folded when the word ignores case
    std::string bytes;     // `chars` as bytes when every one is ASCII, else empty
    std::uint64_t mask = 0;
    std::uint8_t key = 0;  // the copy of the text it compares with: bit 0 folded, bit 1 stripped
  };
  std::vector<Word> words_;
};

// Scores texts against a pattern. Keeps scratch space between calls, so one instance is
// reused across candidates; not for use by two threads at once.
class Matcher {
 public:
  // The score when every word matches (0 for an empty pattern, which matches everything).
  std::optional<std::uint32_t> score(const Pattern& pattern, const Prepared& text);
  // The same score, and the matched character positions of the best alignment (ascending,
  // distinct; the union over the words) in `positions`, which is cleared first.
  std::optional<std::uint32_t> match(const Pattern& pattern, const Prepared& text,
                                     std::vector<std::uint32_t>& positions);

 private:
  template <class Char>
  std::optional<std::uint32_t> align(std::span<const Char> key, const std::uint8_t* bonus,
                                     std::basic_string_view<Char> word, bool want_positions);
  template <class Char>
  std::uint32_t greedy(std::span<const Char> key, const std::uint8_t* bonus, std::basic_string_view<Char> word);
  std::optional<std::uint32_t> run(const Pattern& pattern, const Prepared& text, std::vector<std::uint32_t>* positions);

  // Per word: the band of each query character, then one cell per occurrence in its band.
  std::vector<std::uint32_t> lo_, hi_, row_at_, found_;
  std::vector<std::uint32_t> col_, from_;
  std::vector<std::int32_t> cell_score_;
  std::vector<std::uint8_t> cell_run_;
};

// The score of one word's alignment at `positions` (ascending character indices into the
// text, one per character of the word): what the dynamic program maximises. 0 for
// positions that are not ascending or fall outside the text.
std::uint32_t score_alignment(const Prepared& text, std::span<const std::uint32_t> positions);

struct Hit {
  std::uint32_t index;  // into the candidates given to `filter`
  std::uint32_t score;
};

// Display order: higher score first, then shorter text (in characters, as it is seen),
// then bytewise smaller text, then lower index.
bool ranks_before(const Hit& a, const Prepared& ta, const Hit& b, const Prepared& tb);

// Scores every candidate and returns those that match, in display order. An empty pattern
// returns every candidate in index order with score 0. `at(i)` gives candidate i; it is
// called from several threads at once. A list of more than 2 x 16,384 candidates is split
// into contiguous slices scored on up to four threads (the caller's among them), which
// is what keeps a keystroke over 100,000 paths within a few milliseconds; the result does
// not depend on the split. Positions are not computed here: ask `Matcher::match` for the
// rows that are drawn.
std::vector<Hit> filter(const Pattern& pattern, std::size_t count,
                        const std::function<const Prepared&(std::size_t)>& at);

std::vector<Hit> filter(const Pattern& pattern, std::span<const Prepared> candidates);

}  // namespace quor::fuzzy
