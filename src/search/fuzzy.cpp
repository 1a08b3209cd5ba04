#include "search/fuzzy.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstring>
#include <limits>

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

std::uint8_t bonus_for(Class prev, Class cur) {
  if (!is_word(cur)) return cur == Class::White ? 0 : kBonusNonWord;
  switch (prev) {
    case Class::White: return kBonusBoundaryWhite;
    case Class::Delimiter: return kBonusBoundaryDelimiter;
    case Class::NonWord: return kBonusBoundary;
    default: break;
  }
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
                                   static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE |
                                                                  UTF8PROC_STRIPMARK),
                                   nullptr);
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

constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::min() / 4;
constexpr bool some(std::int32_t v) { return v > kNone / 2; }

std::uint32_t saturate(std::int64_t v) {
  if (v < 0) return 0;
  if (v > std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

std::uint32_t add_saturating(std::uint32_t a, std::uint32_t b) {
  std::uint32_t s = a + b;
  return s < a ? std::numeric_limits<std::uint32_t>::max() : s;
}

// The scoring rule itself, walked along one alignment; the dynamic program computes the
// same sums column by column.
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

}  // namespace

// ---------------------------------------------------------------------------------------
// Prepared

Prepared::Prepared(std::string_view text) {
  bool ascii = true;
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) { ascii = false; break; }
  }
  if (ascii) {
    const std::size_t n = text.size();
    len_ = static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
    text_bytes_ = len_;
    bytes_.resize(std::size_t{3} * len_);
    char* lower = bytes_.data() + len_;
    auto* bonus = reinterpret_cast<std::uint8_t*>(bytes_.data() + 2 * std::size_t{len_});
    Class prev = Class::White;
    for (std::size_t i = 0; i < len_; ++i) {
      const char32_t c = static_cast<unsigned char>(text[i]);
      const Class cls = class_of(c);
      bytes_[i] = text[i];
      lower[i] = static_cast<char>(fold(c));
      bonus[i] = bonus_for(prev, cls);
      mask_ |= mask_bit(c);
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
  text_bytes_ = static_cast<std::uint32_t>(std::min<std::size_t>(lossy.size(), std::numeric_limits<std::uint32_t>::max()));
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

std::string_view Prepared::text() const { return std::string_view(bytes_).substr(0, text_bytes_); }

const std::uint8_t* Prepared::bonus() const {
  return reinterpret_cast<const std::uint8_t*>(bytes_.data()) + text_bytes_ + (wide_.empty() ? len_ : 0);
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
std::uint32_t Matcher::greedy(std::span<const Char> key, const std::uint8_t* bonus,
                              std::basic_string_view<Char> word, bool /*want_positions*/) {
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
                                            std::basic_string_view<Char> word,
                                            bool want_positions) {
  const std::size_t m = word.size(), n = key.size();
  if (m > n) return std::nullopt;
  if (lo_.size() < m) { lo_.resize(m); hi_.resize(m); }

  // Subsequence test: leftmost and rightmost embeddings. Character i can only sit in
  // [lo_[i], hi_[i]].
  std::size_t j = 0;
  for (std::size_t i = 0; i < m; ++i, ++j) {
    const Char c = word[i];
    while (j < n && key[j] != c) ++j;
    if (j == n) return std::nullopt;
    lo_[i] = static_cast<std::uint32_t>(j);
  }
  j = n;
  for (std::size_t i = m; i-- > 0;) {
    --j;
    while (key[j] != word[i]) --j;
    hi_[i] = static_cast<std::uint32_t>(j);
  }

  if (m == 1) {
    std::uint32_t best = lo_[0];
    for (std::uint32_t k = lo_[0] + 1; k <= hi_[0]; ++k) {
      if (key[k] == word[0] && bonus[k] > bonus[best]) best = k;
    }
    found_.assign(1, best);
    return kScoreMatch + std::uint32_t{bonus[best]} * kFirstCharMultiplier;
  }

  // Row i covers columns [lo_[i], end(i)]: its matches up to hi_[i], and the gap state as
  // far as the next row can read it.
  auto end_of = [&](std::size_t i) -> std::size_t { return i + 1 < m ? hi_[i + 1] - 1 : hi_[i]; };
  std::size_t cells = 0;
  for (std::size_t i = 0; i < m; ++i) cells += end_of(i) - lo_[i] + 1;
  if (cells > kMaxCells) return greedy(key, bonus, word, want_positions);

  for (int r = 0; r < 2; ++r) {
    if (m_[r].size() < n) { m_[r].resize(n); e_[r].resize(n); run_[r].resize(n); }
  }
  if (want_positions) {
    if (trace_.size() < cells) trace_.resize(cells);
    row_at_.resize(m);
    std::size_t at = 0;
    for (std::size_t i = 0; i < m; ++i) { row_at_[i] = at; at += end_of(i) - lo_[i] + 1; }
  }

  std::int32_t best_score = kNone;
  std::uint32_t best_col = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const int cur = static_cast<int>(i & 1), prv = cur ^ 1;
    std::int32_t* M = m_[cur].data();
    std::int32_t* E = e_[cur].data();
    std::uint8_t* R = run_[cur].data();
    const std::int32_t* PM = m_[prv].data();
    const std::int32_t* PE = e_[prv].data();
    const std::uint8_t* PR = run_[prv].data();
    std::uint8_t* T = want_positions ? trace_.data() + row_at_[i] - lo_[i] : nullptr;
    const Char c = word[i];
    const std::size_t last_match = hi_[i], end = end_of(i);
    std::int32_t m_left = kNone, e_left = kNone;
    for (std::size_t col = lo_[i]; col <= end; ++col) {
      // Gap state: the last match of row i is left of col and col is skipped.
      const std::int32_t open = m_left - static_cast<std::int32_t>(kPenaltyGapStart);
      const std::int32_t extend = e_left - static_cast<std::int32_t>(kPenaltyGapExtension);
      const bool from_start = open >= extend;
      std::int32_t e = from_start ? open : extend;
      e = some(e) ? std::max(e, 0) : kNone;

      std::int32_t mv = kNone;
      std::uint8_t run = 0;
      bool diag = false;
      if (col <= last_match && key[col] == c) {
        const std::uint8_t b = bonus[col];
        if (i == 0) {
          mv = static_cast<std::int32_t>(kScoreMatch + std::uint32_t{b} * kFirstCharMultiplier);
          run = b;
        } else {
          const std::int32_t d = PM[col - 1], g = PE[col - 1];
          std::int32_t via_diag = kNone, via_gap = kNone;
          std::uint8_t prev_run = 0;
          if (some(d)) {
            prev_run = PR[col - 1];
            via_diag = d + static_cast<std::int32_t>(
                               kScoreMatch + std::max<std::uint32_t>({b, prev_run, kBonusConsecutive}));
          }
          if (some(g)) via_gap = g + static_cast<std::int32_t>(kScoreMatch + b);
          if (some(via_diag) && via_diag >= via_gap) {
            mv = via_diag;
            diag = true;
            run = std::max(prev_run, b);
          } else if (some(via_gap)) {
            mv = via_gap;
            run = b;
          }
        }
        if (i + 1 == m && mv > best_score) { best_score = mv; best_col = static_cast<std::uint32_t>(col); }
      }
      M[col] = mv;
      E[col] = e;
      R[col] = run;
      if (T) T[col] = static_cast<std::uint8_t>((diag ? 1 : 0) | (from_start ? 2 : 0));
      m_left = mv;
      e_left = e;
    }
  }
  if (!some(best_score)) return std::nullopt;  // unreachable: the embeddings exist

  if (want_positions) {
    found_.resize(m);
    std::size_t i = m - 1, col = best_col;
    for (;;) {
      found_[i] = static_cast<std::uint32_t>(col);
      if (i == 0) break;
      const std::uint8_t t = trace_[row_at_[i] + col - lo_[i]];
      --i;
      --col;
      if (t & 1) continue;
      // Through the gap state of row i: walk left to where the gap opened.
      while (!(trace_[row_at_[i] + col - lo_[i]] & 2)) --col;
      --col;
    }
  }
  return static_cast<std::uint32_t>(best_score);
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
      const char* base = text.bytes_.data() + ((w.key & kFolded) ? n : 0);
      s = align<char>(std::span<const char>(base, n), bonus, std::string_view(w.bytes),
                      positions != nullptr);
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
  const std::string_view sa = ta.text(), sb = tb.text();
  if (sa.size() != sb.size()) return sa.size() < sb.size();
  if (int c = sa.compare(sb); c != 0) return c < 0;
  return a.index < b.index;
}

std::vector<Hit> filter(const Pattern& pattern, std::size_t count,
                        const std::function<const Prepared&(std::size_t)>& at) {
  std::vector<Hit> hits;
  const std::size_t limit = std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max());
  if (pattern.empty()) {
    hits.reserve(limit);
    for (std::size_t i = 0; i < limit; ++i) hits.push_back({static_cast<std::uint32_t>(i), 0});
    return hits;
  }
  Matcher matcher;
  for (std::size_t i = 0; i < limit; ++i) {
    if (auto s = matcher.score(pattern, at(i))) hits.push_back({static_cast<std::uint32_t>(i), *s});
  }
  std::sort(hits.begin(), hits.end(),
            [&](const Hit& a, const Hit& b) { return ranks_before(a, at(a.index), b, at(b.index)); });
  return hits;
}

}  // namespace quor::fuzzy
