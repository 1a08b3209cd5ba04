/*
 * Turns a path and a first line into text hints, with no grammar library involved: the file name,
 * its extension after the alias table, the #! interpreter, the editor mode and a fixed opening.
 * grammar_for in the catalog calls these in order: extension first, then the whole name, then the
 * first-line hints. Every first-line parser runs on scan_prefix's output, so none reads past
 * kFirstLineScanBytes. Lookups that compare names go through ascii_lower, and program names are
 * matched in lower case.
 */
#include "highlight/grammar_hints.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quor::highlight {
namespace {

// The UTF-8 byte order mark; scan_prefix drops it so a file saved with one still starts with "#!"
// or "<?xml".
constexpr std::string_view kBom = "\xEF\xBB\xBF";

struct Alias {
  std::string_view from, to;
};
// The count in the type must match the entries: fewer initializers would leave empty pairs, and
// more would not compile.
constexpr std::array<Alias, 12> kExtensionAliases{{
    {"jsx", "js"},
    {"cjs", "js"},
    {"mjs", "js"},
    {"mts", "ts"},
    {"cts", "ts"},
    {"ejs", "html"},
    {"erb", "html"},
    {"jsonc", "json"},
    {"json5", "json"},
    {"zshrc", "sh"},
    {"bashrc", "sh"},
    {"profile", "sh"},
}};

// Keys are lower case. Names that equal a grammar's name (ignoring case) or one of its
// extensions need no entry: "python", "ruby", "perl", "cpp" are found without help.
constexpr NameToGrammar kProgramGrammars[] = {
    {"sh", "Bash"},
    {"bash", "Bash"},
    {"dash", "Bash"},
    {"ash", "Bash"},
    {"ksh", "Bash"},
    {"mksh", "Bash"},
    {"pdksh", "Bash"},
    {"shell-script", "Bash"},
    {"shell", "Bash"},
    {"zsh", "Zsh"},
    {"fish", "Fish"},
    {"csh", "Tcsh"},
    {"tcsh", "Tcsh"},
    {"python", "Python"},
    {"pypy", "Python"},
    {"node", "JavaScript"},
    {"nodejs", "JavaScript"},
    {"gjs", "JavaScript"},
    {"js2", "JavaScript"},
    {"deno", "TypeScript"},
    {"bun", "TypeScript"},
    {"ts-node", "TypeScript"},
    {"tsx", "TypeScript"},
    {"ruby", "Ruby"},
    {"jruby", "Ruby"},
    {"truffleruby", "Ruby"},
    {"perl", "Perl"},
    {"cperl", "Perl"},
    {"raku", "Raku"},
    {"rakudo", "Raku"},
    {"perl6", "Raku"},
    {"php", "PHP (HTML)"},
    {"php-cgi", "PHP (HTML)"},
    {"lua", "Lua"},
    {"luajit", "Lua"},
    {"texlua", "Lua"},
    {"tclsh", "Tcl/Tk"},
    {"wish", "Tcl/Tk"},
    {"expect", "Tcl/Tk"},
    {"tcl", "Tcl/Tk"},
    {"awk", "AWK"},
    {"gawk", "AWK"},
    {"mawk", "AWK"},
    {"nawk", "AWK"},
    {"gsed", "sed"},
    {"make", "Makefile"},
    {"gmake", "Makefile"},
    {"bmake", "Makefile"},
    {"pwsh", "PowerShell"},
    {"powershell", "PowerShell"},
    {"rscript", "R Script"},
    {"r", "R Script"},
    {"kscript", "Kotlin"},
    {"escript", "Erlang"},
    {"guile", "Scheme"},
    {"gosh", "Scheme"},
    {"csi", "Scheme"},
    {"sbcl", "Common Lisp"},
    {"clisp", "Common Lisp"},
    {"ecl", "Common Lisp"},
    {"lisp", "Common Lisp"},
    {"runhaskell", "Haskell"},
    {"runghc", "Haskell"},
    {"ocaml", "Objective Caml"},
    {"coffee", "CoffeeScript"},
    {"regina", "REXX"},
    {"bb", "Clojure"},
    {"m4", "GNU M4"},
    {"conf", "INI Files"},
    {"dosini", "INI Files"},
    {"ini", "INI Files"},
    {"gfm", "Markdown"},
    {"objc", "Objective-C"},
    {"csharp", "C#"},
    {"golang", "Go"},
    {"patch", "Diff"},
    {"nxml", "XML"},
};

// ASCII whitespace only, so the result never depends on the locale or on bytes above 0x7F.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The line is cut before the mark is removed, so the mark counts toward the byte limit; a cut
// inside a multi-byte character is harmless because the parsers look only for ASCII markers.
std::string_view scan_prefix(std::string_view line) {
  if (line.size() > kFirstLineScanBytes) line = line.substr(0, kFirstLineScanBytes);
  if (line.starts_with(kBom)) line.remove_prefix(kBom.size());
  return line;
}

// Runs of whitespace count as one separator: "  env  -S node" gives "env", "-S", "node"; an empty
// or all-space string gives no words.
std::vector<std::string_view> split_words(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_space(s[i])) ++i;
    std::size_t start = i;
    while (i < s.size() && !is_space(s[i])) ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

// Only `s` is lower-cased, so `prefix` must already be lower case.
bool starts_with_icase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && ascii_lower(s.substr(0, prefix.size())) == prefix;
}

std::optional<std::string> non_empty_lower(std::string_view s) {
  s = trim(s);
  if (s.empty()) return std::nullopt;
  return ascii_lower(s);
}

// "-*- mode: python; coding: utf-8 -*-" or "-*- python -*-".
std::optional<std::string> emacs_mode(std::string_view line) {
  std::size_t open = line.find("-*-");
  if (open == std::string_view::npos) return std::nullopt;
  std::size_t close = line.find("-*-", open + 3);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view inner = line.substr(open + 3, close - open - 3);
  // With no colon, the whole inner text is the mode: "-*- C++ -*-" gives "c++".
  if (inner.find(':') == std::string_view::npos) return non_empty_lower(inner);
  while (!inner.empty()) {
    std::size_t semi = inner.find(';');
    std::string_view item = inner.substr(0, semi);
    // When no ';' is left, this is the last item and the loop ends after it.
    inner = semi == std::string_view::npos ? std::string_view{} : inner.substr(semi + 1);
    std::size_t colon = item.find(':');
    if (colon == std::string_view::npos) continue;
    // Trace: " mode: python; coding: utf-8 " gives the item " mode: python", key "mode", value
    // "python"; the "coding" item is never reached.
    if (ascii_lower(trim(item.substr(0, colon))) == "mode") return non_empty_lower(item.substr(colon + 1));
  }
  return std::nullopt;
}

// Start of the options after "vim:", "vim600:", "vi:" or "ex:" standing as a word.
std::optional<std::size_t> vim_options_start(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A marker counts only at the start of the line or after whitespace, so "savim:" does not
    // match.
    if (i > 0 && !is_space(line[i - 1])) continue;
    std::size_t j = i;
    if (line.substr(j).starts_with("vim")) j += 3;
    else if (line.substr(j).starts_with("vi") || line.substr(j).starts_with("ex")) j += 2;
    else continue;
    // Only "vim" may carry a version, as in "vim600:" or "vim>=7:"; "vi600:" fails because the
    // character after "vi" is not ':'.
    if (line.substr(i, 3) == "vim") {
      while (j < line.size() && (line[j] == '<' || line[j] == '=' || line[j] == '>')) ++j;
      while (j < line.size() && line[j] >= '0' && line[j] <= '9') ++j;
    }
    // The result is the index just after the colon: for "vim: set ft=sh:" that is the space before
    // "set".
    if (j < line.size() && line[j] == ':') return j + 1;
  }
  return std::nullopt;
}

// "vim: set ft=python:" or "vim: ft=sh ts=4" or "vi:filetype=sh:sw=2".
std::optional<std::string> vim_mode(std::string_view line) {
  auto start = vim_options_start(line);
  if (!start) return std::nullopt;
  std::string_view rest = line.substr(*start);
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && (is_space(rest[i]) || rest[i] == ':')) ++i;
    std::size_t b = i;
    while (i < rest.size() && !is_space(rest[i]) && rest[i] != ':') ++i;
    std::string_view option = rest.substr(b, i - b);
    std::size_t eq = option.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = option.substr(0, eq);
    if (key == "ft" || key == "filetype" || key == "syn" || key == "syntax") {
      return non_empty_lower(option.substr(eq + 1));
    }
  }
  return std::nullopt;
}

}  // namespace

// Only 'A' to 'Z' change; other bytes, including UTF-8 sequences, are copied as they are.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Trailing slashes are dropped first, so "dir/" gives "dir"; a lone "/" is kept and then gives "",
// which grammar_for skips.
std::string_view file_name_of(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string_view> extension_of(std::string_view name) {
  std::size_t dot = name.rfind('.');
  // ".." needs its own test because its last dot is at index 1, not 0; "a." passes and gives an
  // empty extension.
  if (dot == std::string_view::npos || dot == 0 || name == "..") return std::nullopt;
  return name.substr(dot + 1);
}

std::string_view alias_extension(std::string_view ext) {
  for (const Alias& a : kExtensionAliases) {
    if (a.from == ext) return a.to;
  }
  return ext;
}

std::optional<std::string> shebang_interpreter(std::string_view line) {
  line = scan_prefix(line);
  if (!line.starts_with("#!")) return std::nullopt;
  std::vector<std::string_view> words = split_words(line.substr(2));
  if (words.empty()) return std::nullopt;
  std::string_view program = file_name_of(words[0]);
  // Without env, the program is the base name of the first word: "#!/usr/bin/python3" gives
  // "python3".
  if (program != "env") return program.empty() ? std::nullopt : std::optional<std::string>(program);

  // env [options] [NAME=VALUE]... program [args]
  for (std::size_t i = 1; i < words.size(); ++i) {
    std::string_view w = words[i];
    if (w == "-u" || w == "-C" || w == "--unset" || w == "--chdir") {
      // The option's argument is skipped as well; if it is missing, the loop simply ends.
      ++i;  // these take the next word as their argument
      continue;
    }
    // A bare "-S" falls through to the option branch below and is skipped, so "-S node --flag"
    // still returns "node" from the next word.
    if (w.starts_with("-S") && w.size() > 2) {
      w.remove_prefix(2);  // "-Snode": the command is glued to the option
    } else if (w.starts_with("-") || w.find('=') != std::string_view::npos) {
      continue;
    }
    std::string_view name = file_name_of(w);
    if (!name.empty()) return std::string(name);
  }
  return std::nullopt;
}

std::string_view without_version(std::string_view program) {
  std::string_view s = program;
  while (!s.empty() && ((s.back() >= '0' && s.back() <= '9') || s.back() == '.')) s.remove_suffix(1);
  return s.empty() ? program : s;
}

std::optional<std::string> mode_line_name(std::string_view line) {
  line = scan_prefix(line);
  // When a line has both kinds of mode marker, the Emacs one wins.
  if (auto m = emacs_mode(line)) return m;
  return vim_mode(line);
}

std::optional<std::string_view> grammar_for_opening(std::string_view line) {
  // Leading whitespace is allowed; "<?xml" and "<?php" must match case, while the HTML openings
  // match in any case.
  line = trim(scan_prefix(line));
  if (line.starts_with("<?xml")) return "XML";
  if (line.starts_with("<?php")) return "PHP (HTML)";
  if (starts_with_icase(line, "<!doctype html") || starts_with_icase(line, "<html")) return "HTML";
  return std::nullopt;
}

// The span views the static table, so it stays valid for the whole run.
std::span<const NameToGrammar> program_grammars() { return kProgramGrammars; }

std::optional<std::string_view> grammar_for_program(std::string_view name) {
  // The name is lower-cased to match the lower-case keys: "Node" finds "node"; the scan returns
  // the first matching entry.
  std::string key = ascii_lower(name);
  for (const NameToGrammar& e : kProgramGrammars) {
    if (e.name == key) return e.grammar;
  }
  return std::nullopt;
}

}  // namespace quor::highlight
