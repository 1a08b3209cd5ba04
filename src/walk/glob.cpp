#include "walk/glob.h"

#include <cstring>
#include <optional>
#include <vector>

namespace quor::walk {
namespace {

using Bits = std::array<std::uint64_t, 4>;

// One bit per byte value: c >> 6 picks the word and c & 63 the bit, so '/' (47) is bit 47 of word
// 0.
void set_bit(Bits& b, unsigned c) { b[c >> 6] |= std::uint64_t{1} << (c & 63); }
bool has_bit(const Bits& b, unsigned c) { return (b[c >> 6] >> (c & 63)) & 1; }

// ASCII tests only, so bytes 128 to 255 belong to no class; an unrecognised name gives false.
bool in_named_class(std::string_view name, unsigned c) {
  const bool upper = c >= 'A' && c <= 'Z';
  const bool lower = c >= 'a' && c <= 'z';
  const bool digit = c >= '0' && c <= '9';
  const bool graph = c > 0x20 && c < 0x7f;
  if (name == "alnum") return upper || lower || digit;
  if (name == "alpha") return upper || lower;
  if (name == "blank") return c == ' ' || c == '\t';
  if (name == "cntrl") return c < 0x20 || c == 0x7f;
  if (name == "digit") return digit;
  if (name == "graph") return graph;
  if (name == "lower") return lower;
  if (name == "print") return graph || c == ' ';
  if (name == "punct") return graph && !upper && !lower && !digit;
  if (name == "space") return c == ' ' || (c >= '\t' && c <= '\r');
  if (name == "upper") return upper;
  if (name == "xdigit") return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  return false;
}

// Lets parse_set refuse an unknown name, which in_named_class would otherwise turn into an empty
// class.
bool known_class(std::string_view name) {
  for (std::string_view k :
       {"alnum", "alpha", "blank", "cntrl", "digit", "graph", "lower", "print", "punct", "space", "upper", "xdigit"}) {
    if (name == k) return true;
  }
  return false;
}

// Parses the bracket expression whose "[" is at p[i]. On success returns the byte set (with
// "/" removed: a class never matches a folder separator) and moves `i` past the closing "]".
std::optional<Bits> parse_set(std::string_view p, std::size_t& i) {
  std::size_t j = i + 1;
  bool negated = false;
  if (j < p.size() && (p[j] == '!' || p[j] == '^')) {
    negated = true;
    ++j;
  }
  Bits bits{};
  int prev = -1;  // the last single byte added, the low end of a possible range
  // A "]" right after "[" or "[!" is a member, not the end: "[]a]" holds "]" and "a".
  bool first = true;
  for (;;) {
    if (j >= p.size()) return std::nullopt;  // unclosed
    unsigned char d = static_cast<unsigned char>(p[j]);
    if (d == ']' && !first) {
      ++j;
      break;
    }
    first = false;
    if (d == '\\') {
      if (j + 1 >= p.size()) return std::nullopt;
      d = static_cast<unsigned char>(p[j + 1]);
      j += 2;
      set_bit(bits, d);
      prev = d;
      continue;
    }
    // A "-" makes a range only after a single byte and before a byte other than "]"; a leading or
    // trailing "-" is literal, as in "[a-]". A reversed range such as "c-a" sets nothing beyond
    // the "c" already added.
    if (d == '-' && prev >= 0 && j + 1 < p.size() && p[j + 1] != ']') {
      unsigned hi = static_cast<unsigned char>(p[j + 1]);
      j += 2;
      if (hi == '\\') {
        if (j >= p.size()) return std::nullopt;
        hi = static_cast<unsigned char>(p[j]);
        ++j;
      }
      for (unsigned c = static_cast<unsigned>(prev); c <= hi; ++c) set_bit(bits, c);
      // No byte is pending now, so a second "-" is literal: "[a-c-e]" holds a, b, c, "-" and e.
      prev = -1;
      continue;
    }
    // close is the first "]" after "[:"; it must follow ":" with a non-empty name between, as in
    // "[[:digit:]x]".
    if (d == '[' && j + 1 < p.size() && p[j + 1] == ':') {
      const std::size_t close = p.find(']', j + 2);
      if (close == std::string_view::npos) return std::nullopt;
      if (close >= j + 3 && p[close - 1] == ':') {
        const std::string_view name = p.substr(j + 2, close - 1 - (j + 2));
        if (!known_class(name)) return std::nullopt;
        for (unsigned c = 0; c < 256; ++c) {
          if (in_named_class(name, c)) set_bit(bits, c);
        }
        j = close + 1;
        prev = -1;
        continue;
      }
      // "[:" without a closing ":]" before the next "]": the "[" is an ordinary member.
    }
    set_bit(bits, d);
    prev = d;
    ++j;
  }
  // Negation flips all 256 bits; the "/" bit is cleared afterwards either way.
  if (negated) {
    for (auto& w : bits) w = ~w;
  }
  bits['/' >> 6] &= ~(std::uint64_t{1} << ('/' & 63));
  i = j;
  return bits;
}

bool no_slash(std::string_view s) { return s.find('/') == std::string_view::npos; }

}  // namespace

Glob Glob::compile(std::string_view p) {
  Glob g;
  // A default Glob has kind Never, so a malformed pattern matches no text.
  auto never = [] { return Glob{}; };
  // At the start of a path component: first, after a "/", or after a "**/" (which ate its "/").
  const auto after_slash = [&g] {
    if (g.toks_.empty()) return true;
    const Tok& t = g.toks_.back();
    return t.op == Op::Folders || (t.op == Op::Byte && t.byte == '/');
  };
  std::size_t i = 0;
  while (i < p.size()) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == '\\') {
      if (i + 1 >= p.size()) return never();
      g.toks_.push_back({Op::Byte, static_cast<unsigned char>(p[i + 1])});
      i += 2;
    } else if (c == '?') {
      g.toks_.push_back({Op::AnyByte});
      ++i;
    } else if (c == '[') {
      auto bits = parse_set(p, i);
      if (!bits) return never();
      g.toks_.push_back({Op::Set, 0, static_cast<std::uint32_t>(g.sets_.size())});
      g.sets_.push_back(*bits);
    } else if (c == '*') {
      std::size_t j = i;
      while (j < p.size() && p[j] == '*') ++j;
      const bool several = j - i >= 2;
      std::size_t slash_len = 0;  // "/" or an escaped "\/" right after the stars
      if (j < p.size() && p[j] == '/') slash_len = 1;
      if (j + 1 < p.size() && p[j] == '\\' && p[j + 1] == '/') slash_len = 2;
      if (several && after_slash() && j == p.size()) {
        g.toks_.push_back({Op::StarAll});
      } else if (several && after_slash() && slash_len) {
        g.toks_.push_back({Op::Folders, 0, g.folders_++});
        j += slash_len;
      } else {
        g.toks_.push_back({Op::Star});
      }
      i = j;
    } else {
      g.toks_.push_back({Op::Byte, c});
      ++i;
    }
  }

  // Most ignore lines are a name, "*.ext" or "prefix*": those skip the general matcher.
  std::size_t stars = 0, star_at = 0, bytes = 0;
  // Patterns made only of Byte and Star tokens, with at most one star placed first or last, keep
  // just their literal bytes: "*.o" becomes Suffix ".o" and "build*" becomes Prefix "build".
  for (std::size_t k = 0; k < g.toks_.size(); ++k) {
    if (g.toks_[k].op == Op::Byte) ++bytes;
    if (g.toks_[k].op == Op::Star) {
      ++stars;
      star_at = k;
    }
  }
  const bool simple = bytes + stars == g.toks_.size();
  auto bytes_from = [&g](std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t k = from; k < to; ++k) s.push_back(static_cast<char>(g.toks_[k].byte));
    return s;
  };
  if (simple && stars == 0) {
    g.kind_ = Kind::Literal;
    g.lit_ = bytes_from(0, g.toks_.size());
  } else if (simple && stars == 1 && star_at == 0) {
    g.kind_ = Kind::Suffix;
    g.lit_ = bytes_from(1, g.toks_.size());
  } else if (simple && stars == 1 && star_at + 1 == g.toks_.size()) {
    g.kind_ = Kind::Prefix;
    g.lit_ = bytes_from(0, star_at);
  } else {
    g.kind_ = Kind::General;
  }
  return g;
}

struct Glob::Memo {
  std::size_t width;
  std::vector<std::uint8_t> outcome;  // 1 + Outcome, 0 while unknown
};

bool Glob::matches(std::string_view text) const {
  switch (kind_) {
    case Kind::Never: return false;
    case Kind::Literal: return text == lit_;
    // The star must cover no "/": "*.o" matches "a.o" but not "x/a.o".
    case Kind::Suffix:
      return text.size() >= lit_.size() && text.compare(text.size() - lit_.size(), lit_.size(), lit_) == 0 &&
             no_slash(text.substr(0, text.size() - lit_.size()));
    case Kind::Prefix:
      return text.size() >= lit_.size() && text.compare(0, lit_.size(), lit_) == 0 &&
             no_slash(text.substr(lit_.size()));
    case Kind::General:
      if (folders_ < 2) return run(0, text, 0, nullptr) == Outcome::Match;
      {
        // One byte per Folders token and text position, zero meaning not yet known; allocated anew
        // on each call.
        Memo memo{text.size() + 1, std::vector<std::uint8_t>(folders_ * (text.size() + 1), 0)};
        return run(0, text, 0, &memo) == Outcome::Match;
      }
  }
  return false;
}

// GiveUp: the text ran out while a token still needed a byte; starting any wildcard before
// this point later would leave even less text, so every caller stops trying.
// BackToGlobstar: a "*" reached a "/" without a match; only an enclosing "**" can move on.
Glob::Outcome Glob::run(std::size_t ti, std::string_view s, std::size_t si, Memo* memo) const {
  const std::size_t n = s.size();
  for (; ti < toks_.size(); ++ti) {
    const Tok& t = toks_[ti];
    switch (t.op) {
      case Op::Byte:
        if (si == n) return Outcome::GiveUp;
        if (static_cast<unsigned char>(s[si]) != t.byte) return Outcome::NoMatch;
        ++si;
        break;
      case Op::AnyByte:
        if (si == n) return Outcome::GiveUp;
        if (s[si] == '/') return Outcome::NoMatch;
        ++si;
        break;
      case Op::Set:
        if (si == n) return Outcome::GiveUp;
        if (!has_bit(sets_[t.set], static_cast<unsigned char>(s[si]))) return Outcome::NoMatch;
        ++si;
        break;
      case Op::StarAll:  // only ever the last token
        return Outcome::Match;
      case Op::Star:
        if (ti + 1 == toks_.size()) return no_slash(s.substr(si)) ? Outcome::Match : Outcome::NoMatch;
        // Tries the star at lengths 0, 1, 2 and so on; any outcome other than NoMatch from the
        // rest is passed up. The star cannot swallow "/", so reaching one gives BackToGlobstar:
        // "a*[0-9]" on "ab/1" fails at "b" and at "/", then stops there.
        for (;; ++si) {
          const Outcome o = run(ti + 1, s, si, memo);
          if (o != Outcome::NoMatch) return o;
          if (si == n) return Outcome::GiveUp;
          if (s[si] == '/') return Outcome::BackToGlobstar;
        }
      case Op::Folders: {
        // The rest from `at`: the same for every way of getting there, so asked once.
        auto rest = [&](std::size_t at) {
          if (!memo) return run(ti + 1, s, at, nullptr);
          // t.set is this Folders token's number; a stored byte is 1 plus the Outcome.
          std::uint8_t& known = memo->outcome[t.set * memo->width + at];
          if (!known) known = static_cast<std::uint8_t>(1 + static_cast<int>(run(ti + 1, s, at, memo)));
          return static_cast<Outcome>(known - 1);
        };
        if (rest(si) == Outcome::Match) return Outcome::Match;
        for (;;) {
          const std::size_t slash = s.find('/', si);
          if (slash == std::string_view::npos) return Outcome::NoMatch;
          si = slash + 1;
          const Outcome o = rest(si);
          if (o == Outcome::Match || o == Outcome::GiveUp) return o;
        }
      }
    }
  }
  // All tokens are used: a match only if the text is used up too.
  return si == n ? Outcome::Match : Outcome::NoMatch;
}

}  // namespace quor::walk
