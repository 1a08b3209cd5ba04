// libFuzzer entry point for ignore patterns (walk/glob.cpp): lines of .gitignore files, which
// anyone who hands us a repository controls, matched against every path of the walk.
//
// The input is a pattern, a NUL, and a path. The compiled glob is checked against a plain
// reference matcher written from the documented rules, for every pattern the reference
// covers (no bracket expressions): the fast forms (a literal, "*.ext", "prefix*") and the
// general matcher with its early give-ups must say exactly what trying every split says. A
// pattern that escapes every byte of a path matches that path. Slow patterns show up as
// libFuzzer timeouts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "walk/glob.h"

using quor::walk::Glob;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

enum class Op { Byte, AnyByte, Star, StarAll, Folders };
struct Tok {
  Op op;
  unsigned char byte = 0;
};

// The documented rules, token by token; absent for what the reference does not cover (a
// bracket expression) or a malformed pattern (a trailing lone backslash: matches nothing).
bool tokens(std::string_view p, std::vector<Tok>& out, bool& never) {
  never = false;
  auto at_component_start = [&] {
    return out.empty() || out.back().op == Op::Folders || (out.back().op == Op::Byte && out.back().byte == '/');
  };
  for (std::size_t i = 0; i < p.size();) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == '[') return false;
    if (c == '\\') {
      if (i + 1 >= p.size()) {
        never = true;
        return true;
      }
      out.push_back({Op::Byte, static_cast<unsigned char>(p[i + 1])});
      i += 2;
    } else if (c == '?') {
      out.push_back({Op::AnyByte});
      ++i;
    } else if (c == '*') {
      std::size_t j = i;
      while (j < p.size() && p[j] == '*') ++j;
      const bool several = j - i >= 2;
      std::size_t slash = 0;
      if (j < p.size() && p[j] == '/') slash = 1;
      if (j + 1 < p.size() && p[j] == '\\' && p[j + 1] == '/') slash = 2;
      if (several && at_component_start() && j == p.size()) {
        out.push_back({Op::StarAll});  // "a/**": everything below
      } else if (several && at_component_start() && slash) {
        out.push_back({Op::Folders});  // "**/": zero or more whole folders
        j += slash;
      } else {
        out.push_back({Op::Star});
      }
      i = j;
    } else {
      out.push_back({Op::Byte, c});
      ++i;
    }
  }
  return true;
}

// Tries every way, with a table of what was already tried.
struct Reference {
  const std::vector<Tok>& toks;
  std::string_view s;
  std::vector<signed char> memo;  // -1 unknown

  bool at(std::size_t ti, std::size_t si) {
    signed char& m = memo[ti * (s.size() + 1) + si];
    if (m < 0) m = compute(ti, si) ? 1 : 0;
    return m == 1;
  }
  bool compute(std::size_t ti, std::size_t si) {
    if (ti == toks.size()) return si == s.size();
    const Tok& t = toks[ti];
    switch (t.op) {
      case Op::Byte: return si < s.size() && static_cast<unsigned char>(s[si]) == t.byte && at(ti + 1, si + 1);
      case Op::AnyByte: return si < s.size() && s[si] != '/' && at(ti + 1, si + 1);
      case Op::StarAll: return true;
      case Op::Star:
        for (std::size_t k = si;; ++k) {
          if (at(ti + 1, k)) return true;
          if (k == s.size() || s[k] == '/') return false;
        }
      case Op::Folders:
        if (at(ti + 1, si)) return true;
        for (std::size_t k = si; k < s.size(); ++k) {
          if (s[k] == '/' && at(ti + 1, k + 1)) return true;
        }
        return false;
    }
    return false;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  if (nul == std::string_view::npos) return 0;
  const std::string_view pattern = input.substr(0, nul), path = input.substr(nul + 1);
  const Glob g = Glob::compile(pattern);
  const bool got = g.matches(path);
  check(got == g.matches(path));

  std::vector<Tok> toks;
  bool never = false;
  if (pattern.size() <= 256 && path.size() <= 1024 && tokens(pattern, toks, never)) {
    bool want = false;
    if (!never) {
      Reference ref{toks, path, std::vector<signed char>((toks.size() + 1) * (path.size() + 1), -1)};
      want = ref.at(0, 0);
    }
    check(got == want);
  }

  std::string escaped;
  for (char c : path) {
    escaped += '\\';
    escaped += c;
  }
  check(Glob::compile(escaped).matches(path));
  return 0;
}
