// Dropped paths: the parsing itself (see dropped_paths.h).
#include "files/dropped_paths.h"

#include <unistd.h>

#include <climits>
#include <optional>
#include <string>

#include "core/utf8.h"

namespace quor::files {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Any C0 or C1 control character, or DEL, in UTF-8 text (invalid bytes are not controls).
bool has_control(std::string_view s) {
  bool found = false;
  utf8::for_each(
      s, [&](char32_t cp, std::size_t, std::size_t) { found = found || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); });
  return found;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const std::string& local_host_name() {
  static const std::string name = [] {
    char buf[HOST_NAME_MAX + 1] = {};
    return ::gethostname(buf, sizeof buf - 1) == 0 ? std::string(buf) : std::string();
  }();
  return name;
}

// A file:// URI as a path: the local-host authority ("", "localhost" or this host's name)
// dropped, %-escapes decoded. Nothing for another host or an escape of a control character.
std::optional<std::string> uri_path(std::string_view uri) {
  uri.remove_prefix(7);  // "file://"
  const std::size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = uri.substr(0, slash);
  if (!host.empty() && host != "localhost" && host != local_host_name()) return std::nullopt;
  uri.remove_prefix(slash);
  std::string out;
  out.reserve(uri.size());
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size() && hex_value(uri[i + 1]) >= 0 && hex_value(uri[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(uri[i + 1]) * 16 + hex_value(uri[i + 2]));
      i += 2;
    } else {
      out += uri[i];
    }
  }
  return out;
}

// One word of a paste as an absolute path, normalised: "." and ".." resolved lexically and
// trailing slashes dropped, so that the name it is copied under is the one shown. Nothing
// for a relative path, a control character (also %-escaped), or a path with no name.
std::optional<std::filesystem::path> word_path(std::string_view word) {
  std::string text;
  if (word.starts_with("file://")) {
    auto p = uri_path(word);
    if (!p) return std::nullopt;
    text = std::move(*p);
  } else {
    text = std::string(word);
  }
  if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos || has_control(text))
    return std::nullopt;
  std::filesystem::path p = std::filesystem::path(text).lexically_normal();
  std::string s = p.native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  if (s == "/") return std::nullopt;
  return std::filesystem::path(std::move(s));
}

// The line split into shell words: quotes ('...' literal, "..." with \ before " \ $ ` and
// newline), a backslash outside quotes keeps the next character. Nothing when a quote is
// left open.
std::optional<std::vector<std::string>> shell_words(std::string_view line) {
  std::vector<std::string> words;
  std::string cur;
  bool in_word = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (is_space(c)) {
      if (in_word) words.push_back(std::move(cur));
      cur.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\\') {
      if (i + 1 < line.size()) cur += line[++i];
      else cur += c;
    } else if (c == '\'') {
      const std::size_t end = line.find('\'', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      cur.append(line.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '"') {
      std::size_t j = i + 1;
      for (; j < line.size() && line[j] != '"'; ++j) {
        if (line[j] == '\\' && j + 1 < line.size() &&
            std::string_view("\"\\$`").find(line[j + 1]) != std::string_view::npos)
          ++j;
        cur += line[j];
      }
      if (j >= line.size()) return std::nullopt;
      i = j;
    } else {
      cur += c;
    }
  }
  if (in_word) words.push_back(std::move(cur));
  return words;
}

// The whole line as one path, for terminals that paste a name with spaces unquoted: one pair
// of matching quotes removed, backslash escapes undone.
std::string line_as_one(std::string_view line) {
  if (line.size() >= 2 && (line.front() == '\'' || line.front() == '"') && line.back() == line.front())
    line = line.substr(1, line.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) out += line[++i];
    else out += line[i];
  }
  return out;
}

// Appends the paths of one line; false when the line is not made of existing paths.
// Appends the paths of one line, existing or not; false when the line is not made of paths.
bool line_paths(std::string_view line, const PathExists& path_exists, DroppedPaths& out) {
  std::vector<std::filesystem::path> found, lost;
  auto keep = [&] {
    if (out.paths.size() + out.missing.size() + found.size() + lost.size() > kMaxDroppedPaths) return false;
    for (auto& p : found) out.paths.push_back(std::move(p));
    for (auto& p : lost) out.missing.push_back(std::move(p));
    return true;
  };
  auto words = shell_words(line);
  bool all_paths = words && !words->empty();
  if (all_paths) {
    for (const std::string& w : *words) {
      auto p = word_path(w);
      if (!p) {
        all_paths = false;
        break;
      }
      (path_exists(*p) ? found : lost).push_back(std::move(*p));
    }
    if (all_paths && lost.empty()) return keep();
  }
  // A name with spaces pasted unquoted splits into words that are no paths, or paths of
  // nothing: the whole line may be the one path.
  auto one = word_path(line_as_one(line));
  if (one && path_exists(*one)) {
    found.clear();
    found.push_back(std::move(*one));
    lost.clear();
    return keep();
  }
  if (all_paths) return keep();
  if (!one) return false;
  found.clear();
  lost.clear();
  lost.push_back(std::move(*one));
  return keep();
}

}  // namespace

DroppedPaths parse_dropped_paths(std::string_view text, const PathExists& path_exists) {
  // A paste too large to examine whole is not a drop: its tail could not be checked.
  if (text.size() > kMaxDroppedBytes) return {};
  while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  DroppedPaths out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.empty()) continue;
    if (!line_paths(line, path_exists, out)) return {};
  }
  // Nothing there at all: as likely text that looks like paths as a drop.
  if (out.paths.empty()) return {};
  return out;
}

}  // namespace quor::files
