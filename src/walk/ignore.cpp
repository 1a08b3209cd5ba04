/*
 * Parses ignore-file text into compiled lines and answers for a path with the last line that
 * matches it. IgnoreMatcher reduces a path to one relative to its base, tests each parent folder
 * before the path itself, and asks its files in order.
 */
#include "walk/ignore.h"

#include "walk/dir_reader.h"

namespace quor::walk {
namespace {

// Drops trailing spaces that are not escaped by a backslash ("a\ " keeps its space; the
// backslash stays and the glob reads it as an escape). Tabs are not spaces here.
std::string_view trim_trailing_spaces(std::string_view s) {
  std::size_t keep = 0;  // length up to the last byte that is not a trailing space
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ' ') continue;
    if (s[i] == '\\') {
      if (i + 1 == s.size()) return s;  // a lone trailing backslash: left to the glob to refuse
      ++i;
    }
    keep = i + 1;
  }
  return s.substr(0, keep);
}

std::string_view last_component(std::string_view rel) {
  const std::size_t slash = rel.rfind('/');
  return slash == std::string_view::npos ? rel : rel.substr(slash + 1);
}

}  // namespace

IgnoreFile IgnoreFile::parse(std::string_view content) {
  IgnoreFile f;
  if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
  while (!content.empty()) {
    const std::size_t nl = content.find('\n');
    std::string_view line = content.substr(0, nl);
    content.remove_prefix(nl == std::string_view::npos ? content.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Checked before trimming, so "\#" is not a comment and a line of spaces is dropped only after
    // trimming.
    if (line.empty() || line[0] == '#') continue;
    line = trim_trailing_spaces(line);

    Line l;
    if (!line.empty() && line[0] == '!') {
      l.negated = true;
      line.remove_prefix(1);
    }
    if (!line.empty() && line.back() == '/') {
      l.dir_only = true;
      line.remove_suffix(1);
    }
    if (line.empty()) continue;
    // Anchoring is decided before the leading "/" goes and after the trailing one went: "/gen" and
    // "a/b" are anchored, "gen/" is not.
    l.anchored = line.find('/') != std::string_view::npos;
    if (line[0] == '/') line.remove_prefix(1);
    l.glob = Glob::compile(line);
    f.anchored_ = f.anchored_ || l.anchored;
    f.lines_.push_back(std::move(l));
  }
  return f;
}

Result<IgnoreFile> IgnoreFile::load(const std::filesystem::path& file) {
  auto bytes = read_regular_file(file);
  if (!bytes) return bytes.error();
  return parse(*bytes);
}

// Scans from the last line. Unanchored lines see only the last component, so "*.o" tests "b.o" for
// "x/b.o".
Match IgnoreFile::match(std::string_view rel, bool is_dir) const {
  const std::string_view name = last_component(rel);
  for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
    if (it->dir_only && !is_dir) continue;
    if (it->glob.matches(it->anchored ? rel : name)) { return it->negated ? Match::Whitelist : Match::Ignore; }
  }
  return Match::None;
}

IgnoreMatcher IgnoreMatcher::from_files(const std::filesystem::path& base,
                                        const std::vector<std::filesystem::path>& files) {
  IgnoreMatcher m;
  m.base_ = base.native();
  while (m.base_.size() > 1 && m.base_.back() == '/') m.base_.pop_back();
  for (const auto& file : files) {
    auto f = IgnoreFile::load(file.is_absolute() ? file : base / file);
    if (f && !f->empty()) m.files_.push_back(std::move(*f));
  }
  return m;
}

Match IgnoreMatcher::match_one(std::string_view rel, bool is_dir) const {
  for (const IgnoreFile& f : files_) {
    const Match m = f.match(rel, is_dir);
    if (m != Match::None) return m;
  }
  return Match::None;
}

Match IgnoreMatcher::match(std::string_view rel, bool is_dir) const {
  // An absolute path must be the base or continue with "/" after it: with base "/r", "/r/a"
  // becomes "a" while "/rx/a" gives None. A base of "/" compares an empty prefix.
  if (!rel.empty() && rel[0] == '/') {
    const std::string_view base = base_ == "/" ? std::string_view{} : std::string_view(base_);
    if (base_.empty() || rel.compare(0, base.size(), base) != 0 ||
        (rel.size() > base.size() && rel[base.size()] != '/')) {
      return Match::None;
    }
    rel.remove_prefix(base.size());
    while (!rel.empty() && rel[0] == '/') rel.remove_prefix(1);
  }
  while (rel.substr(0, 2) == "./") rel.remove_prefix(2);
  while (!rel.empty() && rel.back() == '/') rel.remove_suffix(1);
  if (rel.empty() || files_.empty()) return Match::None;
  // Only Ignore on a parent decides; a parent's Whitelist or None lets the check go deeper, to
  // "build" before "build/out.o".
  for (std::size_t slash = rel.find('/'); slash != std::string_view::npos; slash = rel.find('/', slash + 1)) {
    if (match_one(rel.substr(0, slash), true) == Match::Ignore) return Match::Ignore;
  }
  return match_one(rel, is_dir);
}

}  // namespace quor::walk
