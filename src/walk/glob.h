// Glob: one ignore-file pattern compiled for matching against byte paths.
//
// The pattern is compiled once into a short token list, then matched by a backtracking
// matcher that gives up early: a "*" never crosses a "/", so once it has swallowed up to a
// slash, no longer swallow can help and the failure is passed up to the nearest "**"; and once
// the text runs out, nothing before can help either. That bounds the work on hostile patterns
// such as "*a*a*a*a*b" without a memo table. Several "**/" are another matter: each tries
// every folder boundary, so "**/**/**/…" against a deep path would try every combination;
// for such patterns (rare in real ignore files) the outcome after each "**/" at each boundary
// is remembered for the length of one match, which keeps the work polynomial.
//
//   "**/"  at the start or after "/"   zero or more whole folders   "**/x"   x, a/x, a/b/x
//   "/**"  at the end                  everything below             "a/**"   a/x, a/b/x
//   "/**/" in the middle               one or more slashes          "a/**/b" a/b, a/x/b
//   "**"   anywhere else               a plain "*"
//   "*" "?" "[...]"                    never match "/"
//
// Bytes, not characters: a path need not be UTF-8, and "?" matches one byte. Case-sensitive.
// A malformed pattern (an unclosed "[", an unknown "[:class:]", a trailing lone backslash)
// compiles to a glob that matches nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quor::walk {

class Glob {
 public:
  // Compiles `pattern` (already stripped of "!", of a trailing "/" and of a leading "/").
  static Glob compile(std::string_view pattern);

  bool matches(std::string_view text) const;

 private:
  enum class Kind : std::uint8_t { Never, Literal, Suffix, Prefix, General };
  enum class Op : std::uint8_t { Byte, AnyByte, Set, Star, StarAll, Folders };
  struct Tok {
    Op op;
    unsigned char byte = 0;
    std::uint32_t set = 0;  // index into sets_ for Op::Set; the number of an Op::Folders
  };
  enum class Outcome : std::uint8_t { Match, NoMatch, GiveUp, BackToGlobstar };

  // What the tokens after the k-th "**/" gave at each text position, during one match.
  struct Memo;
  Outcome run(std::size_t ti, std::string_view text, std::size_t si, Memo* memo) const;

  Kind kind_ = Kind::Never;
  std::uint32_t folders_ = 0;  // "**/" tokens; each one's Tok::set is its number
  std::string lit_;            // the literal, suffix or prefix for the fast kinds
  std::vector<Tok> toks_;
  std::vector<std::array<std::uint64_t, 4>> sets_;
};

}  // namespace quor::walk
