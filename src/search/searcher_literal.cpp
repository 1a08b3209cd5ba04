#include "search/searcher_literal.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quor::search::detail {
namespace {

// How common each byte value is in source code and text (0 rarest, 255 most common),
// measured once over a large mix of C headers, Python and Perl sources. Only the order
// matters: it steers the anchors towards bytes that rarely occur.
constexpr std::uint8_t kByteRank[256] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   199, 245, 9,   74,  10,  11,  12,  13,  14,  15,  16,  17,  18,
    19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  255, 164, 194, 207, 162, 163, 177, 196, 233, 234, 236, 169,
    232, 214, 208, 219, 215, 205, 198, 189, 185, 191, 184, 172, 179, 190, 204, 209, 187, 192, 188, 161, 170, 224,
    201, 226, 213, 238, 206, 211, 193, 227, 167, 195, 229, 212, 228, 225, 222, 178, 223, 241, 235, 203, 197, 176,
    202, 186, 166, 174, 180, 173, 159, 252, 165, 246, 217, 244, 242, 254, 239, 221, 230, 250, 171, 218, 243, 231,
    251, 247, 240, 175, 248, 249, 253, 237, 216, 200, 210, 220, 181, 183, 168, 182, 160, 29,  148, 150, 139, 135,
    106, 110, 97,  149, 146, 100, 91,  78,  96,  90,  87,  153, 132, 143, 109, 119, 142, 114, 154, 93,  105, 145,
    122, 89,  131, 104, 88,  157, 133, 102, 94,  107, 134, 95,  118, 136, 120, 140, 98,  77,  85,  86,  116, 82,
    111, 123, 108, 115, 112, 103, 113, 99,  144, 125, 92,  128, 141, 121, 126, 101, 30,  31,  138, 152, 76,  83,
    55,  58,  59,  66,  64,  53,  63,  52,  84,  72,  155, 147, 60,  61,  56,  62,  137, 151, 130, 129, 57,  54,
    32,  33,  34,  35,  81,  127, 158, 124, 68,  80,  79,  75,  73,  71,  70,  69,  67,  65,  36,  117, 156, 37,
    38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,
};

bool is_lower_ascii(unsigned char c) { return c >= 'a' && c <= 'z'; }

// Matches the caseless query byte q at h[pos] going forwards; the bytes taken, 0 for none.
std::size_t match_forward(const unsigned char* h, std::size_t n, std::size_t pos, unsigned char q, unsigned char fold) {
  if (pos >= n) return 0;
  if ((h[pos] | fold) == q) return 1;
  if (q == 'k' && n - pos >= 3 && h[pos] == 0xE2 && h[pos + 1] == 0x84 && h[pos + 2] == 0xAA) return 3;
  if (q == 's' && n - pos >= 2 && h[pos] == 0xC5 && h[pos + 1] == 0xBF) return 2;
  return 0;
}

// The same, for the character ending just before h[end], not reaching below `from`.
std::size_t match_backward(const unsigned char* h, std::size_t from, std::size_t end, unsigned char q,
                           unsigned char fold) {
  if (end <= from) return 0;
  if ((h[end - 1] | fold) == q) return 1;
  if (q == 'k' && end - from >= 3 && h[end - 3] == 0xE2 && h[end - 2] == 0x84 && h[end - 1] == 0xAA) return 3;
  if (q == 's' && end - from >= 2 && h[end - 2] == 0xC5 && h[end - 1] == 0xBF) return 2;
  return 0;
}

}  // namespace

std::optional<LiteralFinder> LiteralFinder::make(std::string_view needle, bool ascii_caseless) {
  if (needle.empty()) return std::nullopt;
  LiteralFinder f;
  f.caseless_ = ascii_caseless;
  f.q_.assign(needle);
  f.fold_.assign(needle.size(), '\0');
  f.run_len_ = needle.size();
  if (ascii_caseless) {
    for (std::size_t i = 0; i < f.q_.size(); ++i) {
      auto c = static_cast<unsigned char>(f.q_[i]);
      if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c | 0x20);
      f.q_[i] = static_cast<char>(c);
      if (is_lower_ascii(c)) f.fold_[i] = 0x20;
    }
    // The longest run without k or s carries the anchors.
    f.run_len_ = 0;
    for (std::size_t i = 0; i < f.q_.size();) {
      if (f.q_[i] == 'k' || f.q_[i] == 's') {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < f.q_.size() && f.q_[j] != 'k' && f.q_[j] != 's') ++j;
      if (j - i > f.run_len_) {
        f.run_begin_ = i;
        f.run_len_ = j - i;
      }
      i = j;
    }
    if (f.run_len_ == 0) return std::nullopt;
  }

  // The two rarest positions of the run (the same one twice for a single byte).
  auto rank = [&](std::size_t i) {
    auto c = static_cast<unsigned char>(f.q_[f.run_begin_ + i]);
    if (f.fold_[f.run_begin_ + i] == 0) return static_cast<int>(kByteRank[c]);
    return std::max<int>(kByteRank[c], kByteRank[c & ~0x20]);
  };
  std::size_t r1 = 0;
  for (std::size_t i = 1; i < f.run_len_; ++i)
    if (rank(i) < rank(r1)) r1 = i;
  std::size_t r2 = r1;
  for (std::size_t i = 0; i < f.run_len_; ++i)
    if (i != r1 && (r2 == r1 || rank(i) < rank(r2))) r2 = i;
  f.a1_ = std::min(r1, r2);
  f.a2_ = std::max(r1, r2);
  f.b1_ = static_cast<std::uint8_t>(f.q_[f.run_begin_ + f.a1_]);
  f.b2_ = static_cast<std::uint8_t>(f.q_[f.run_begin_ + f.a2_]);
  f.m1_ = static_cast<std::uint8_t>(f.fold_[f.run_begin_ + f.a1_]);
  f.m2_ = static_cast<std::uint8_t>(f.fold_[f.run_begin_ + f.a2_]);

  f.min_prefix_ = f.run_begin_;
  f.min_suffix_ = f.q_.size() - f.run_begin_ - f.run_len_;
  return f;
}

bool LiteralFinder::verify(const unsigned char* h, std::size_t n, std::size_t from, std::size_t p, Span& out) const {
  const auto* q = reinterpret_cast<const unsigned char*>(q_.data());
  if (!caseless_) {
    if (std::memcmp(h + p, q, run_len_) != 0) return false;
    out = {p, p + run_len_};
    return true;
  }
  const auto* fold = reinterpret_cast<const unsigned char*>(fold_.data());
  for (std::size_t j = 0; j < run_len_; ++j)
    if ((h[p + j] | fold[run_begin_ + j]) != q[run_begin_ + j]) return false;
  std::size_t end = p + run_len_;
  for (std::size_t i = run_begin_ + run_len_; i < q_.size(); ++i) {
    std::size_t k = match_forward(h, n, end, q[i], fold[i]);
    if (k == 0) return false;
    end += k;
  }
  std::size_t start = p;
  for (std::size_t i = run_begin_; i-- > 0;) {
    std::size_t k = match_backward(h, from, start, q[i], fold[i]);
    if (k == 0) return false;
    start -= k;
  }
  out = {start, end};
  return true;
}

std::optional<Span> LiteralFinder::find(const char* hay, std::size_t n, std::size_t from) const {
  if (from > n || n - from < min_prefix_ + run_len_ + min_suffix_) return std::nullopt;
  const auto* h = reinterpret_cast<const unsigned char*>(hay);
  const std::size_t hi = n - run_len_ - min_suffix_;  // last possible start of the run
  // The first candidate that verifies is the leftmost match, although the letters before
  // the run can take more or fewer bytes: a match starting further left would hold this
  // run's first byte inside its own prefix, so its prefix would spell our prefix's bytes and
  // more with fewer letters. Bytes split into the forms (ASCII, E2 84 AA, C5 BF) one way
  // only, so that cannot be.
  std::optional<Span> found;
  auto consider = [&](std::size_t p) {
    Span s;
    if (verify(h, n, from, p, s)) found = s;
    return !found;
  };

  std::size_t p = from + min_prefix_;
#if defined(__SSE2__)
  const __m128i vb1 = _mm_set1_epi8(static_cast<char>(b1_));
  const __m128i vb2 = _mm_set1_epi8(static_cast<char>(b2_));
  const __m128i vm1 = _mm_set1_epi8(static_cast<char>(m1_));
  const __m128i vm2 = _mm_set1_epi8(static_cast<char>(m2_));
  while (p <= hi && n - p >= a2_ + 16) {
    __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + p + a1_));
    __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + p + a2_));
    __m128i eq = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(c1, vm1), vb1), _mm_cmpeq_epi8(_mm_or_si128(c2, vm2), vb2));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(eq));
    if (mask != 0) {
      if (hi - p < 15) mask &= (2u << (hi - p)) - 1;
      while (mask != 0) {
        if (!consider(p + static_cast<std::size_t>(__builtin_ctz(mask)))) return found;
        mask &= mask - 1;
      }
    }
    p += 16;
  }
#endif
  for (; p <= hi; ++p) {
    if ((h[p + a1_] | m1_) == b1_ && (h[p + a2_] | m2_) == b2_ && !consider(p)) return found;
  }
  return found;
}

}  // namespace quor::search::detail
