// LiteralFinder: the byte-level engine behind Matcher for the two common queries, an exact
// byte string and an ASCII query matched without regard to case.
//
// Both scan with a "packed pair": two bytes of the query, picked as the rarest by a byte
// frequency ranking of source text, are compared against 16 haystack positions at once, and
// only positions where both agree are verified in full. On text this skips almost every
// position without looking at it twice, which is what keeps the case-insensitive search as
// fast as the exact one.
//
//   query "todo"  anchors 'd' (offset 2) and 'o' (offset 3), each compared with bit 0x20 set
//   hay   ...// ToDo: ...   16 positions per step; only "ToDo" survives to verification
//
// Caseless ASCII equals Unicode simple case folding except for two letters: k also matches
// U+212A KELVIN SIGN (3 bytes) and s matches U+017F LATIN SMALL LETTER LONG S (2 bytes).
// The anchors therefore sit in a run of the query without k or s, whose length in the
// haystack is fixed; the letters before and after the run are verified outwards one at a
// time, each accepting either form. A query made only of k and s has no such run: make()
// declines and the caller uses the general engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quor::search::detail {

struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
};

class LiteralFinder {
 public:
  // `ascii_caseless`: `needle` is ASCII and letters match either case (plus the two
  // non-ASCII forms above). Returns nullopt for an empty needle, and for a caseless needle
  // with no letter other than k or s to anchor on.
  static std::optional<LiteralFinder> make(std::string_view needle, bool ascii_caseless);

  // The leftmost match lying wholly inside hay[from, n).
  std::optional<Span> find(const char* hay, std::size_t n, std::size_t from) const;

 private:
  LiteralFinder() = default;
  bool verify(const unsigned char* h, std::size_t n, std::size_t from, std::size_t p, Span& out) const;

  std::string q_;     // the needle; lower-cased when caseless
  std::string fold_;  // per byte of q_: 0x20 for a letter compared without case, else 0
  bool caseless_ = false;
  std::size_t run_begin_ = 0;  // the anchoring run: q_[run_begin_, run_begin_ + run_len_)
  std::size_t run_len_ = 0;
  std::size_t a1_ = 0, a2_ = 0;                     // anchor offsets inside the run, a1_ <= a2_
  std::uint8_t b1_ = 0, b2_ = 0, m1_ = 0, m2_ = 0;  // anchor bytes and their fold bits
  std::size_t min_prefix_ = 0;                      // haystack bytes before the run, at the least
  std::size_t min_suffix_ = 0;                      // and after it
};

}  // namespace quor::search::detail
