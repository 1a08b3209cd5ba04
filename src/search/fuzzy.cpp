#include "search/fuzzy.h"

#include <utf8proc.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

#include "core/utf8.h"
#include "core/whitespace.h"

namespace quor::fuzzy {
namespace {

enum class Class : std::uint8_t { White, Delimiter, NonWord, Lower, Upper, Letter, Number };

constexpr bool is_word(Class c) { return c >= Class::Lower; }

Class class_of(char32_t c) {
  if (c < 0x80) {
    if (c >= 'a' && c <= 'z') return Class::Lower;
    if (c >= 'A' && c <= 'Z') return Class::Upper;
    if (c >= '0' && c <= '9') return Class::Number;
    if (whitespace::is_white_space(c)) return Class::White;
    if (kDelimiters.find(static_cast<char>(c)) != std::string_view::npos) return Class::Delimiter;
    return Class::NonWord;
  }
  if (whitespace::is_white_space(c)) return Class::White;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LT: return Class::Upper;
    case UTF8PROC_CATEGORY_LL: return Class::Lower;
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    // A combining mark belongs to the letter it follows (text that is not in composed form).
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME: return Class::Letter;
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO: return Class::Number;
    default: return Class::NonWord;
  }
}

// The bonus of matching a character of class `cur` that follows one of class `prev` (the
// start of the text counts as white space).
std::uint8_t bonus_for(Class prev, Class cur) {
  if (cur == Class::White) return 0;  // never matched: words hold no white space
  if (prev == Class::White) return kBonusBoundaryWhite;
  if (prev == Class::Delimiter) return kBonusBoundaryDelimiter;
  if (!is_word(cur)) return kBonusNonWord;
  if (prev == Class::NonWord) return kBonusBoundary;
  if (prev == Class::Lower && cur == Class::Upper) return kBonusCamel;
  if (prev != Class::Number && cur == Class::Number) return kBonusCamel;
  return 0;
}

char32_t fold(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

// The base letter of an accented character ("é" -> "e"); anything whose canonical
// decomposition is not one base plus marks maps to itself, so positions stay one per
// character.
char32_t strip_accent(char32_t c) {
  if (c < 0xC0) return c;
  utf8proc_int32_t out[8];
  auto n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), out, 8,
                                   static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_STRIPMARK), nullptr);
  return n == 1 ? static_cast<char32_t>(out[0]) : c;
}

bool is_upper(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return cat == UTF8PROC_CATEGORY_LU || cat == UTF8PROC_CATEGORY_LT;
}

// One bit per folded ASCII letter and digit; other characters share the remaining bits.
// A word can only match a text whose mask covers the word's.
std::uint64_t mask_bit(char32_t c) {
  unsigned bit;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) bit = (c | 0x20) - 'a';
  else if (c >= '0' && c <= '9') bit = 26 + (c - '0');
  else if (c < 0x80) bit = 36 + c % 8;
  else bit = 44 + c % 20;
  return std::uint64_t{1} << bit;
}

std::uint32_t saturate(std::int64_t v) {
  if (v < 0) return 0;
  if (v > std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

std::uint32_t add_saturating(std::uint32_t a, std::uint32_t b) {
  std::uint32_t s = a + b;
  return s < a ? std::numeric_limits<std::uint32_t>::max() : s;
}

// The scoring rule itself, walked along one alignment; `Matcher::align` computes the same
// sums for every alignment at once.
std::uint32_t score_along(const std::uint8_t* bonus, std::span<const std::uint32_t> pos) {
  std::int64_t acc = 0;
  std::uint8_t run = 0;
  for (std::size_t k = 0; k < pos.size(); ++k) {
    const std::uint8_t b = bonus[pos[k]];
    if (k == 0) {
      acc = kScoreMatch + std::int64_t{b} * kFirstCharMultiplier;
      run = b;
    } else if (pos[k] == pos[k - 1] + 1) {
      acc += kScoreMatch + std::max<std::uint32_t>({b, run, kBonusConsecutive});
      run = std::max(run, b);
    } else {
      const std::int64_t gap = pos[k] - pos[k - 1] - 1;
      acc = std::max<std::int64_t>(acc - kPenaltyGapStart - (gap - 1) * kPenaltyGapExtension, 0);
      acc += kScoreMatch + b;
      run = b;
    }
  }
  return saturate(acc);
}

// Preparing 100,000 paths is part of building the quick-open index, so ASCII goes through
// tables.
struct AsciiTables {
  static constexpr int kClasses = 7;
  std::uint8_t cls[128];
  char lower[128];
  std::uint64_t mask[128];
  std::uint8_t bonus[kClasses][kClasses];
};

const AsciiTables& ascii_tables() {
  static const AsciiTables tables = [] {
    AsciiTables t{};
    for (char32_t c = 0; c < 128; ++c) {
      t.cls[c] = static_cast<std::uint8_t>(class_of(c));
      t.lower[c] = static_cast<char>(fold(c));
      t.mask[c] = mask_bit(c);
    }
    for (int a = 0; a < AsciiTables::kClasses; ++a) {
      for (int b = 0; b < AsciiTables::kClasses; ++b) {
        t.bonus[a][b] = bonus_for(static_cast<Class>(a), static_cast<Class>(b));
      }
    }
    return t;
  }();
  return tables;
}

// The first index >= from holding c, or key.size().
std::size_t find_from(std::span<const char> key, std::size_t from, char c) {
  const void* at = std::memchr(key.data() + from, c, key.size() - from);
  return at ? static_cast<std::size_t>(static_cast<const char*>(at) - key.data()) : key.size();
}

std::size_t find_from(std::span<const char32_t> key, std::size_t from, char32_t c) {
  while (from < key.size() && key[from] != c) ++from;
  return from;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Prepared

Prepared::Prepared(std::string_view text) {
  bool ascii = true;
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    const std::size_t n = text.size();
    len_ = static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
    text_bytes_ = len_;
    bytes_.resize(std::size_t{3} * len_);
    char* lower = bytes_.data();
    char* same = bytes_.data() + len_;
    auto* bonus = reinterpret_cast<std::uint8_t*>(bytes_.data() + 2 * std::size_t{len_});
    std::memcpy(same, text.data(), len_);
    const AsciiTables& t = ascii_tables();
    std::uint8_t prev = static_cast<std::uint8_t>(Class::White);
    for (std::size_t i = 0; i < len_; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      const std::uint8_t cls = t.cls[c];
      lower[i] = t.lower[c];
      bonus[i] = t.bonus[prev][cls];
      mask_ |= t.mask[c];
      prev = cls;
    }
    return;
  }

  std::vector<char32_t> cps;
  std::string lossy;
  lossy.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded d = utf8::decode(text, i);
    cps.push_back(d.valid ? d.cp : utf8::kReplacement);
    if (d.valid) lossy.append(text.substr(i, d.len));
    else utf8::append(lossy, utf8::kReplacement);
    i += d.len;
  }
  len_ = static_cast<std::uint32_t>(std::min<std::size_t>(cps.size(), std::numeric_limits<std::uint32_t>::max()));
  text_bytes_ =
      static_cast<std::uint32_t>(std::min<std::size_t>(lossy.size(), std::numeric_limits<std::uint32_t>::max()));
  const std::size_t n = len_;
  bytes_ = std::move(lossy);
  bytes_.resize(std::size_t{text_bytes_} + n);
  auto* bonus = reinterpret_cast<std::uint8_t*>(bytes_.data() + text_bytes_);
  wide_.resize(4 * n);
  Class prev = Class::White;
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = cps[i];
    const Class cls = class_of(c);
    const char32_t f = fold(c), s = strip_accent(c), sf = fold(s);
    wide_[i] = c;
    wide_[n + i] = f;
    wide_[2 * n + i] = s;
    wide_[3 * n + i] = sf;
    bonus[i] = bonus_for(prev, cls);
    mask_ |= mask_bit(c) | mask_bit(f) | mask_bit(s) | mask_bit(sf);
    prev = cls;
  }
}

const std::uint8_t* Prepared::bonus() const {
  return reinterpret_cast<const std::uint8_t*>(bytes_.data()) + text_at() + text_bytes_;
}

// ---------------------------------------------------------------------------------------
// Pattern

namespace {
// Which copy of a text a word compares with: bit 0 case folded, bit 1 accents stripped.
constexpr std::uint8_t kFolded = 1, kStripped = 2;
}  // namespace

Pattern::Pattern(std::string_view query) {
  std::u32string word;
  auto flush = [&] {
    if (word.empty()) return;
    bool upper = false, accented = false;
    for (char32_t c : word) {
      upper = upper || is_upper(c);
      accented = accented || strip_accent(c) != c;
    }
    Word w;
    w.key = static_cast<std::uint8_t>((upper ? 0 : kFolded) | (accented ? 0 : kStripped));
    bool ascii = true;
    for (char32_t c : word) {
      const char32_t k = upper ? c : fold(c);
      w.chars.push_back(k);
      w.mask |= mask_bit(k);
      ascii = ascii && k < 0x80;
    }
    if (ascii) {
      for (char32_t c : w.chars) w.bytes.push_back(static_cast<char>(c));
    }
    words_.push_back(std::move(w));
    word.clear();
  };
  for (std::size_t i = 0; i < query.size();) {
    const utf8::Decoded d = utf8::decode(query, i);
    const char32_t c = d.valid ? d.cp : utf8::kReplacement;
    if (whitespace::is_white_space(c)) flush();
    else word.push_back(c);
    i += d.len;
  }
  flush();
}

// ---------------------------------------------------------------------------------------
// Matcher

template <class Char>
std::uint32_t Matcher::greedy(std::span<const Char> key, const std::uint8_t* bonus, std::basic_string_view<Char> word) {
  // lo_ holds the leftmost embedding; pull it right from its end so the alignment is as
  // compact as a single pass allows.
  const std::size_t m = word.size();
  found_.resize(m);
  std::uint32_t j = lo_[m - 1];
  found_[m - 1] = j;
  for (std::size_t i = m - 1; i-- > 0;) {
    --j;
    while (key[j] != word[i]) --j;
    found_[i] = j;
  }
  return score_along(bonus, found_);
}

template <class Char>
std::optional<std::uint32_t> Matcher::align(std::span<const Char> key, const std::uint8_t* bonus,
                                            std::basic_string_view<Char> word, bool want_positions) {
  const std::size_t m = word.size(), n = key.size();
  if (m > n) return std::nullopt;
  if (lo_.size() < m) {
    lo_.resize(m);
    hi_.resize(m);
    row_at_.resize(m + 1);
  }

  // Subsequence test: leftmost and rightmost embeddings. Character i can only sit in
  // [lo_[i], hi_[i]]. Most candidates fail here, so this scan is the hot loop of a filter.
  std::uint32_t* lo = lo_.data();
  std::uint32_t* hi = hi_.data();
  std::size_t j = 0;
  for (std::size_t i = 0; i < m; ++i, ++j) {
    j = find_from(key, j, word[i]);
    if (j == n) return std::nullopt;
    lo[i] = static_cast<std::uint32_t>(j);
  }
  j = n;
  for (std::size_t i = m; i-- > 0;) {
    --j;
    while (key[j] != word[i]) --j;
    hi[i] = static_cast<std::uint32_t>(j);
  }

  if (m == 1) {
    std::uint32_t best = lo_[0];
    for (std::uint32_t k = lo_[0] + 1; k <= hi_[0]; ++k) {
      if (key[k] == word[0] && bonus[k] > bonus[best]) best = k;
    }
    found_.assign(1, best);
    return kScoreMatch + std::uint32_t{bonus[best]} * kFirstCharMultiplier;
  }

  std::size_t band = 0;
  for (std::size_t i = 0; i < m; ++i) band += hi_[i] - lo_[i] + 1;
  if (band > kMaxCells) return greedy(key, bonus, word);

  // One cell per occurrence of word[i] in its band, rows in order, columns ascending.
  col_.clear();
  for (std::size_t i = 0; i < m; ++i) {
    row_at_[i] = static_cast<std::uint32_t>(col_.size());
    const Char c = word[i];
    for (std::uint32_t k = lo[i]; k <= hi[i]; ++k) {
      if (key[k] == c) col_.push_back(k);
    }
  }
  const std::size_t cells = col_.size();
  row_at_[m] = static_cast<std::uint32_t>(cells);
  if (cell_score_.size() < cells) {
    cell_score_.resize(cells);
    cell_run_.resize(cells);
    from_.resize(cells);
  }

  for (std::uint32_t c = row_at_[0]; c < row_at_[1]; ++c) {
    const std::uint8_t b = bonus[col_[c]];
    cell_score_[c] = static_cast<std::int32_t>(kScoreMatch + std::uint32_t{b} * kFirstCharMultiplier);
    cell_run_[c] = b;
  }
  constexpr std::int64_t kStart = kPenaltyGapStart, kExt = kPenaltyGapExtension;
  for (std::size_t i = 1; i < m; ++i) {
    // A predecessor k at least two columns left opens a gap costing
    //   start + (col - k - 2) * ext  =  (start + (col - 2) * ext) - k * ext,
    // so the best one is the running maximum of score(k) + k * ext over the previous row.
    std::uint32_t p = row_at_[i - 1];
    const std::uint32_t p_end = row_at_[i];
    std::int64_t gap_best = std::numeric_limits<std::int64_t>::min();
    std::uint32_t gap_from = 0;
    for (std::uint32_t c = row_at_[i]; c < row_at_[i + 1]; ++c) {
      const std::uint32_t col = col_[c];
      for (; p < p_end && col_[p] + 1 < col; ++p) {
        const std::int64_t v = cell_score_[p] + std::int64_t{col_[p]} * kExt;
        if (v >= gap_best) {
          gap_best = v;
          gap_from = p;
        }  // ties: the nearer one
      }
      const std::uint8_t b = bonus[col];
      std::int64_t via_gap = -1;
      if (gap_best != std::numeric_limits<std::int64_t>::min()) {
        via_gap = std::max<std::int64_t>(gap_best - kStart - (std::int64_t{col} - 2) * kExt, 0) + kScoreMatch + b;
      }
      std::int64_t via_diag = -1;
      std::uint8_t diag_run = 0;
      if (p < p_end && col_[p] + 1 == col) {
        diag_run = cell_run_[p];
        via_diag =
            cell_score_[p] + std::int64_t{kScoreMatch} + std::max<std::uint32_t>({b, diag_run, kBonusConsecutive});
      }
      // Every occurrence inside the band has a predecessor: lo_[i - 1] < lo_[i].
      if (via_diag >= via_gap) {
        cell_score_[c] = static_cast<std::int32_t>(via_diag);
        cell_run_[c] = std::max(diag_run, b);
        from_[c] = p;
      } else {
        cell_score_[c] = static_cast<std::int32_t>(via_gap);
        cell_run_[c] = b;
        from_[c] = gap_from;
      }
    }
  }

  std::uint32_t best = row_at_[m - 1];
  for (std::uint32_t c = best + 1; c < cells; ++c) {
    if (cell_score_[c] > cell_score_[best]) best = c;
  }
  const auto score = static_cast<std::uint32_t>(cell_score_[best]);
  if (!want_positions) return score;
  found_.resize(m);
  for (std::size_t i = m; i-- > 0;) {
    found_[i] = col_[best];
    best = from_[best];
  }
  // One column per pattern character, strictly left to right: the highlighter relies on it.
  assert(std::is_sorted(found_.begin(), found_.end()) &&
         std::adjacent_find(found_.begin(), found_.end()) == found_.end() && (m == 0 || found_.back() < n));
  return score;
}

std::optional<std::uint32_t> Matcher::run(const Pattern& pattern, const Prepared& text,
                                          std::vector<std::uint32_t>* positions) {
  if (positions) positions->clear();
  for (const Pattern::Word& w : pattern.words_) {
    if (w.mask & ~text.mask_) return std::nullopt;
  }
  const std::size_t n = text.len_;
  const std::uint8_t* bonus = text.bonus();
  std::uint32_t total = 0;
  for (const Pattern::Word& w : pattern.words_) {
    std::optional<std::uint32_t> s;
    if (text.wide_.empty()) {
      if (w.bytes.empty()) return std::nullopt;  // a non-ASCII word in an ASCII text
      const char* base = text.bytes_.data() + ((w.key & kFolded) ? 0 : n);
      s = align<char>(std::span<const char>(base, n), bonus, std::string_view(w.bytes), positions != nullptr);
    } else {
      const char32_t* base = text.wide_.data() + std::size_t{w.key} * n;
      s = align<char32_t>(std::span<const char32_t>(base, n), bonus, std::u32string_view(w.chars),
                          positions != nullptr);
    }
    if (!s) return std::nullopt;
    total = add_saturating(total, *s);
    if (positions) positions->insert(positions->end(), found_.begin(), found_.end());
  }
  if (positions && pattern.words_.size() > 1) {
    std::sort(positions->begin(), positions->end());
    positions->erase(std::unique(positions->begin(), positions->end()), positions->end());
  }
  return total;
}

std::optional<std::uint32_t> Matcher::score(const Pattern& pattern, const Prepared& text) {
  return run(pattern, text, nullptr);
}

std::optional<std::uint32_t> Matcher::match(const Pattern& pattern, const Prepared& text,
                                            std::vector<std::uint32_t>& positions) {
  return run(pattern, text, &positions);
}

std::uint32_t score_alignment(const Prepared& text, std::span<const std::uint32_t> positions) {
  for (std::size_t k = 0; k < positions.size(); ++k) {
    if (positions[k] >= text.size() || (k > 0 && positions[k] <= positions[k - 1])) return 0;
  }
  return score_along(text.bonus(), positions);
}

bool ranks_before(const Hit& a, const Prepared& ta, const Hit& b, const Prepared& tb) {
  if (a.score != b.score) return a.score > b.score;
  if (ta.size() != tb.size()) return ta.size() < tb.size();
  if (int c = ta.text().compare(tb.text()); c != 0) return c < 0;
  return a.index < b.index;
}

namespace {

// Candidates scored per thread: below this one thread is quicker than starting another.
constexpr std::size_t kPerThread = 16384;
constexpr unsigned kMaxThreads = 4;

// One slice's matches in index order, and whether their texts ascend bytewise too (checked
// against the previous match while both texts are still in cache from scoring). When
// they do, index order settles ties in byte order and ranking never reads a text.
struct Slice {
  std::vector<Hit> hits;
  bool bytewise = true;
};

template <class At>
void scan(const Pattern& pattern, std::size_t begin, std::size_t end, const At& at, Slice& out) {
  Matcher matcher;
  std::string_view prev;
  for (std::size_t i = begin; i < end; ++i) {
    const Prepared& p = at(i);
    if (auto s = matcher.score(pattern, p)) {
      out.hits.push_back({static_cast<std::uint32_t>(i), *s});
      if (out.bytewise && out.hits.size() > 1 && p.text() < prev) out.bytewise = false;
      prev = p.text();
    }
  }
}

// Orders hits that are in index order. Sorting needs only (score, characters, index); when
// the texts are not known to ascend with the index, each run of equal score and length is
// checked, and sorted by bytes if it must be.
template <class At>
void rank(std::vector<Hit>& hits, const At& at, bool bytewise) {
  std::uint64_t max_score = 0, max_len = 0;
  for (const Hit& h : hits) {
    max_score = std::max<std::uint64_t>(max_score, h.score);
    max_len = std::max<std::uint64_t>(max_len, at(h.index).size());
  }
  // Usually everything fits one 64-bit word: 24 bits of score, 16 of length, 24 of index.
  if (bytewise && max_score < (1u << 24) && max_len < (1u << 16) && hits.size() < (1u << 24) &&
      (hits.empty() || hits.back().index < (1u << 24))) {
    std::vector<std::uint64_t> keys;
    keys.reserve(hits.size());
    for (const Hit& h : hits) {
      keys.push_back((std::uint64_t{0xFFFFFF - h.score} << 40) | (std::uint64_t{at(h.index).size()} << 24) | h.index);
    }
    std::sort(keys.begin(), keys.end());
    for (std::size_t k = 0; k < keys.size(); ++k) {
      hits[k] = {static_cast<std::uint32_t>(keys[k] & 0xFFFFFF),
                 static_cast<std::uint32_t>(0xFFFFFF - (keys[k] >> 40))};
    }
    return;
  }
  struct Key {
    std::uint64_t order;  // higher score first, then fewer characters
    std::uint32_t index, score;
  };
  std::vector<Key> keys;
  keys.reserve(hits.size());
  for (const Hit& h : hits) {
    keys.push_back({(std::uint64_t{~h.score} << 32) | at(h.index).size(), h.index, h.score});
  }
  std::sort(keys.begin(), keys.end(),
            [](const Key& a, const Key& b) { return a.order != b.order ? a.order < b.order : a.index < b.index; });
  if (!bytewise) {
    auto text_less = [&](const Key& a, const Key& b) {
      const int c = at(a.index).text().compare(at(b.index).text());
      return c != 0 ? c < 0 : a.index < b.index;
    };
    for (std::size_t b = 0; b < keys.size();) {
      std::size_t e = b + 1;
      bool ordered = true;
      for (; e < keys.size() && keys[e].order == keys[b].order; ++e) {
        ordered = ordered && text_less(keys[e - 1], keys[e]);
      }
      if (!ordered) {
        std::sort(keys.begin() + static_cast<std::ptrdiff_t>(b), keys.begin() + static_cast<std::ptrdiff_t>(e),
                  text_less);
      }
      b = e;
    }
  }
  for (std::size_t k = 0; k < keys.size(); ++k) hits[k] = {keys[k].index, keys[k].score};
}

template <class At>
std::vector<Hit> filter_with(const Pattern& pattern, std::size_t count, const At& at) {
  std::vector<Hit> hits;
  const std::size_t limit = std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max());
  if (pattern.empty()) {
    hits.reserve(limit);
    for (std::size_t i = 0; i < limit; ++i) hits.push_back({static_cast<std::uint32_t>(i), 0});
    return hits;
  }
  // Contiguous slices, one per thread, joined in slice order: hits stay in index order.
  const unsigned cores = std::max(1u, std::min(kMaxThreads, std::thread::hardware_concurrency()));
  const std::size_t slices = std::max<std::size_t>(1, std::min<std::size_t>(cores, limit / kPerThread));
  std::vector<Slice> found(slices);
  std::vector<std::jthread> helpers;  // joined on every way out
  auto bound = [&](std::size_t k) { return limit / slices * k + std::min(k, limit % slices); };
  std::size_t done_here = 1;  // slices [done_here, slices) whose thread could not start
  for (std::size_t k = 1; k < slices; ++k) {
    try {
      helpers.emplace_back([&, k] { scan(pattern, bound(k), bound(k + 1), at, found[k]); });
    } catch (const std::system_error&) { break; }
    done_here = k + 1;
  }
  scan(pattern, bound(0), bound(1), at, found[0]);
  for (std::size_t k = done_here; k < slices; ++k) scan(pattern, bound(k), bound(k + 1), at, found[k]);
  for (std::jthread& t : helpers) t.join();

  bool bytewise = true;
  hits = std::move(found[0].hits);
  for (std::size_t k = 0; k < slices; ++k) {
    bytewise = bytewise && found[k].bytewise;
    if (k == 0 || found[k].hits.empty()) continue;
    if (!hits.empty() && at(found[k].hits.front().index).text() < at(hits.back().index).text()) bytewise = false;
    hits.insert(hits.end(), found[k].hits.begin(), found[k].hits.end());
  }
  rank(hits, at, bytewise);
  return hits;
}

}  // namespace

std::vector<Hit> filter(const Pattern& pattern, std::size_t count,
                        const std::function<const Prepared&(std::size_t)>& at) {
  return filter_with(pattern, count, at);
}

std::vector<Hit> filter(const Pattern& pattern, std::span<const Prepared> candidates) {
  return filter_with(pattern, candidates.size(), [&](std::size_t i) -> const Prepared& { return candidates[i]; });
}

}  // namespace quor::fuzzy
