// Choosing a grammar: the look-up order of grammar_for, over an index of the library's
// file-name patterns built once per process.
//
// The library's own file-name matcher applies every wildcard pattern to the whole name,
// so "dispatch" would be a Diff ("*patch") and "James.txt" a Jam file ("Jam*"). We want
// "by extension" and "by exact file name", so we index only the patterns "*.ext" and the
// literal names ("Makefile", ".zshrc") and ignore the rest.
#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>

#include "core/utf8.h"
#include "highlight/grammar_hints.h"
#include "highlight/highlight.h"
#include "highlight/repository.h"

namespace quor::highlight {
namespace {

struct Candidate {
  std::string grammar;
  int priority = 0;
};

// Several grammars may claim one pattern ("*.h", "*.sh"): the higher priority wins, then
// the smaller name, so the choice never depends on the library's iteration order.
using Index = std::unordered_map<std::string, Candidate>;

void offer(Index& index, std::string key, const std::string& grammar, int priority) {
  auto [it, inserted] = index.try_emplace(std::move(key), Candidate{grammar, priority});
  Candidate& c = it->second;
  if (!inserted && (priority > c.priority || (priority == c.priority && grammar < c.grammar))) {
    c = Candidate{grammar, priority};
  }
}

struct Catalog {
  Index by_ext;                                                // "js" -> JavaScript (from "*.js")
  Index by_lower_ext;                                          // the same, case-folded: a fallback for "README.MD"
  Index by_file_name;                                          // "Makefile" -> Makefile (from a literal pattern)
  std::unordered_map<std::string, std::string> by_lower_name;  // "javascript" -> JavaScript
  std::unordered_set<std::string> names;

  const std::string* find(const Index& index, const std::string& key) const {
    auto it = index.find(key);
    return it == index.end() ? nullptr : &it->second.grammar;
  }
};

bool has_wildcard(std::string_view s) { return s.find_first_of("*?[") != std::string_view::npos; }

Catalog build_catalog(const KSyntaxHighlighting::Repository& repo) {
  Catalog c;
  for (const KSyntaxHighlighting::Definition& def : repo.definitions()) {
    std::string name = def.name().toStdString();
    // "None" is the library's stand-in for "no grammar".
    if (!def.isValid() || def.isHidden() || name == "None") continue;
    c.names.insert(name);
    c.by_lower_name.emplace(ascii_lower(name), name);
    for (const QString& pattern : def.extensions()) {
      std::string p = pattern.toStdString();
      if (p.starts_with("*.") && p.size() > 2 && !has_wildcard(p.substr(2))) {
        offer(c.by_ext, p.substr(2), name, def.priority());
        offer(c.by_lower_ext, ascii_lower(p.substr(2)), name, def.priority());
      } else if (!p.empty() && !has_wildcard(p)) {
        offer(c.by_file_name, p, name, def.priority());
      }
    }
  }
  return c;
}

// Never destroyed: detached workers may still be choosing grammars while the process exits.
const Catalog& catalog() {
  static std::once_flag once;
  static const Catalog* c = nullptr;
  std::call_once(once, [] { c = new Catalog(build_catalog(thread_repository())); });
  return *c;
}

std::optional<std::string> found(const std::string* grammar) {
  return grammar ? std::optional<std::string>(*grammar) : std::nullopt;
}

std::optional<std::string> by_extension(const Catalog& c, std::string_view ext) {
  std::string key(alias_extension(ext));
  if (auto g = found(c.find(c.by_ext, key))) return g;
  return found(c.find(c.by_lower_ext, ascii_lower(key)));
}

std::optional<std::string> by_name_token(const Catalog& c, std::string_view token) {
  auto it = c.by_lower_name.find(ascii_lower(token));
  return it == c.by_lower_name.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// An interpreter or an editor mode: our table, then as an extension ("cpp", "rb"), then as
// a grammar name ("python", "Rust").
std::optional<std::string> by_program(const Catalog& c, std::string_view program) {
  if (program.empty()) return std::nullopt;
  if (auto g = grammar_for_program(program); g && c.names.contains(std::string(*g))) { return std::string(*g); }
  if (auto g = by_extension(c, program)) return g;
  return by_name_token(c, program);
}

std::optional<std::string> by_first_line(const Catalog& c, std::string_view line) {
  if (auto program = shebang_interpreter(line)) {
    if (auto g = by_program(c, *program)) return g;
    if (auto g = by_program(c, without_version(*program))) return g;
  }
  if (auto mode = mode_line_name(line)) {
    if (auto g = by_program(c, *mode)) return g;
  }
  if (auto g = grammar_for_opening(line); g && c.names.contains(std::string(*g))) { return std::string(*g); }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> grammar_for(std::string_view path, std::optional<std::string_view> first_line) {
  try {
    const Catalog& c = catalog();
    std::string_view name = file_name_of(path);
    if (auto ext = extension_of(name); ext && utf8::is_valid(*ext)) {
      if (auto g = by_extension(c, *ext)) return g;
    }
    if (!name.empty()) {
      if (auto g = found(c.find(c.by_ext, std::string(name)))) return g;
      if (auto g = found(c.find(c.by_file_name, std::string(name)))) return g;
      if (auto g = by_name_token(c, name)) return g;
    }
    if (first_line) return by_first_line(c, *first_line);
  } catch (...) {
    // Only allocation can throw here; no colour is the safe answer.
  }
  return std::nullopt;
}

}  // namespace quor::highlight
