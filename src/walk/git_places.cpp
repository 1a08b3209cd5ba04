/*
 * Locates git's ignore files outside the working tree, using only the file system and the
 * environment. excludes_file_from_config scans git's configuration syntax, tracking whether it is
 * inside a plain [core] section, and keeps the last excludesFile value that parse_value decodes;
 * any syntax it refuses voids the whole file. The other functions climb to the repository's top,
 * follow a gitdir: file and its commondir, or read the user's two configuration files in order.
 */
#include "walk/git_places.h"

#include <algorithm>
#include <cstdlib>

#include "walk/dir_reader.h"

namespace quor::walk {
namespace {

namespace fs = std::filesystem;

bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// One value after "=", up to the end of its (possibly continued) line. Unquoted white space
// is kept inside the value and dropped at its ends; "#" and ";" start a comment outside
// quotes. Absent for what git rejects: an unknown escape or an unclosed quote.
std::optional<std::string> parse_value(std::string_view c, std::size_t& i) {
  std::string v;
  // Unquoted white space is counted, not stored, and is written as that many spaces only when
  // another character follows. So "a\tb" gives "a b", and blanks at either end vanish.
  std::size_t spaces = 0;
  bool quoted = false;
  bool comment = false;
  for (;;) {
    // A newline ends the value; reaching it inside quotes is an error.
    if (i >= c.size() || c[i] == '\n') {
      if (i < c.size()) ++i;
      if (quoted) return std::nullopt;
      return v;
    }
    const char ch = c[i++];
    if (comment) continue;
    if (!quoted && is_space(ch)) {
      if (!v.empty()) ++spaces;
      continue;
    }
    if (!quoted && (ch == '#' || ch == ';')) {
      comment = true;
      continue;
    }
    v.append(spaces, ' ');
    spaces = 0;
    if (ch == '\\') {
      if (i >= c.size()) return std::nullopt;
      const char e = c[i++];
      switch (e) {
        // A backslash before the line break joins the next line; continue resumes the outer loop.
        case '\n': continue;
        case 't': v += '\t'; break;
        case 'b': v += '\b'; break;
        case 'n': v += '\n'; break;
        case '\\':
        case '"': v += e; break;
        // A CR LF after a backslash is also a continuation; a lone CR is refused.
        case '\r':
          if (i < c.size() && c[i] == '\n') {
            ++i;
            continue;
          }
          return std::nullopt;
        default: return std::nullopt;
      }
      continue;
    }
    if (ch == '"') {
      quoted = !quoted;
      continue;
    }
    v += ch;
  }
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (is_space(s.front()) || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (is_space(s.back()) || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> excludes_file_from_config(std::string_view c) {
  if (c.substr(0, 3) == "\xEF\xBB\xBF") c.remove_prefix(3);
  std::optional<std::string> found;
  bool in_core = false;
  std::size_t i = 0;
  while (i < c.size()) {
    const char ch = c[i];
    if (ch == '\n' || is_space(ch)) {
      ++i;
    } else if (ch == '#' || ch == ';') {
      while (i < c.size() && c[i] != '\n') ++i;
    } else if (ch == '[') {
      ++i;
      std::string name;
      while (i < c.size() && (is_key_char(c[i]) || c[i] == '.')) name += lower(c[i++]);
      bool subsection = false;
      while (i < c.size() && (c[i] == ' ' || c[i] == '\t')) ++i;
      // A quoted subsection is skipped over, escapes included. [core "x"] is another section, so
      // in_core turns false.
      if (i < c.size() && c[i] == '"') {
        subsection = true;
        for (++i; i < c.size() && c[i] != '"' && c[i] != '\n'; ++i) {
          if (c[i] == '\\' && i + 1 < c.size()) ++i;
        }
        if (i >= c.size() || c[i] != '"') return std::nullopt;
        ++i;
      }
      if (i >= c.size() || c[i] != ']') return std::nullopt;  // git refuses the whole file
      ++i;
      in_core = !subsection && name == "core";
    } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
      std::string key;
      while (i < c.size() && is_key_char(c[i])) key += lower(c[i++]);
      while (i < c.size() && (c[i] == ' ' || c[i] == '\t')) ++i;
      if (i >= c.size() || c[i] == '\n' || c[i] == '\r' || c[i] == '#' || c[i] == ';') {
        while (i < c.size() && c[i] != '\n') ++i;  // a key without a value: a boolean
        continue;
      }
      if (c[i] != '=') return std::nullopt;
      ++i;
      auto value = parse_value(c, i);
      if (!value) return std::nullopt;
      // A later assignment overwrites an earlier one, so the last one wins.
      if (in_core && key == "excludesfile") found = std::move(*value);
    } else {
      return std::nullopt;
    }
  }
  return found;
}

std::optional<fs::path> find_repository_top(const fs::path& dir) {
  fs::path d = dir;
  for (;;) {
    // kind_of uses lstat, so a .git folder, file or link counts alike.
    if (kind_of(d / ".git")) return d;
    fs::path parent = d.parent_path();
    // At the root, the parent is the path itself; a relative path runs out to empty. Either one
    // ends the search.
    if (parent.empty() || parent == d) return std::nullopt;
    d = std::move(parent);
  }
}

fs::path info_exclude_path(const fs::path& top) {
  const fs::path dotgit = top / ".git";
  auto kind = kind_of(dotgit);
  // A .git folder, or a .git that cannot be examined, uses its own info/exclude.
  if (!kind || *kind != EntryKind::File) return dotgit / "info" / "exclude";
  auto text = read_regular_file(dotgit);
  std::string_view t = text ? trim(*text) : std::string_view{};
  if (t.substr(0, 7) != "gitdir:") return dotgit / "info" / "exclude";
  fs::path gitdir(std::string(trim(t.substr(7))));
  // At /r/w, "gitdir: ../main/.git/worktrees/w" becomes /r/w/../main/.git/worktrees/w. A commondir
  // of "../.." there then leads to that folder's ../../info/exclude.
  if (gitdir.is_relative()) gitdir = top / gitdir;
  if (auto common = read_regular_file(gitdir / "commondir")) {
    fs::path c(std::string(trim(*common)));
    return (c.is_relative() ? gitdir / c : c) / "info" / "exclude";
  }
  return gitdir / "info" / "exclude";
}

std::optional<fs::path> global_excludes_path(const fs::path& top) {
  const char* home = std::getenv("HOME");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const bool has_home = home && *home;
  std::optional<fs::path> xdg_dir;
  if (xdg && *xdg) {
    xdg_dir = fs::path(xdg);
  } else if (has_home) {
    xdg_dir = fs::path(home) / ".config";
  }

  std::optional<std::string> value;
  auto read_setting = [&value](const fs::path& config) {
    if (auto text = read_regular_file(config)) {
      // A file that is missing, unreadable, lacks the setting or is refused by the parser leaves
      // the earlier file's value in place.
      if (auto v = excludes_file_from_config(*text)) value = std::move(v);
    }
  };
  // The XDG file is read first and ~/.gitconfig second, so the latter wins when both set the
  // value.
  if (xdg_dir) read_setting(*xdg_dir / "git" / "config");
  if (has_home) read_setting(fs::path(home) / ".gitconfig");

  if (!value) {
    if (xdg_dir) return *xdg_dir / "git" / "ignore";
    return std::nullopt;
  }
  if (value->empty()) return std::nullopt;
  if (*value == "~" || value->substr(0, 2) == "~/") {
    if (!has_home) return std::nullopt;
    // "~" alone names HOME itself, and "~/x" names HOME/x.
    return fs::path(home) / value->substr(std::min<std::size_t>(2, value->size()));
  }
  if ((*value)[0] == '~') return std::nullopt;  // "~user/": another user's home is not looked up
  fs::path p(*value);
  // A relative setting is taken from the repository's top, not from the current folder.
  return p.is_relative() ? top / p : p;
}

}  // namespace quor::walk
