/*
 * Provides the portable helpers behind the file operations: display names and quoting for error
 * texts, the extension and entry-name checks, a lexical containment test and the Trash loop.
 * run_trash hands each target with its pinned identity to move_to_trash and stops at the first
 * failure, naming that entry through basename_str and quote_name.
 */
#include "files/fs_ops.h"

#include <vector>

#include "core/quote.h"
#include "core/utf8.h"
#include "files/trash.h"

namespace quor::files {

namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::string_view last_component(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  std::size_t slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

// Components of a path, "." and empty ones skipped, ".." taking one back.
std::vector<std::string_view> components(std::string_view p) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  // Using <= takes the text after the last slash as a component; a trailing slash then gives an
  // empty one, which is skipped. "a/../b" yields ["b"], and a leading ".." with nothing before it
  // is dropped.
  while (i <= p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view c = p.substr(i, j - i);
    if (c == "..") {
      if (!out.empty()) out.pop_back();
    } else if (!c.empty() && c != ".") {
      out.push_back(c);
    }
    i = j + 1;
  }
  return out;
}

}  // namespace

std::string basename_str(const std::filesystem::path& path) {
  std::string_view whole = path.native();
  std::string_view last = last_component(whole);
  std::string text;
  if (!last.empty() && last != "." && last != ".." && last != "/" && utf8::is_valid(last)) {
    text = std::string(last);
  } else {
    // Falls back to the whole path, so "a/.." is shown as "a/.." rather than "..".
    text = utf8::replace_invalid(whole);
  }
  std::string out;
  out.reserve(text.size());
  utf8::for_each(text, [&](char32_t cp, std::size_t at, std::size_t len) {
    if (is_control(cp)) out += '?';
    else out.append(text, at, len);
  });
  return out;
}

std::string quote_name(std::string_view raw) { return quote::quoted(raw); }

std::size_t extension_dot(std::string_view name) {
  // A name made only of dots ("...") has no extension.
  std::size_t lead = name.find_first_not_of('.');
  if (lead == std::string_view::npos) return std::string_view::npos;
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot < lead ? std::string_view::npos : dot;
}

bool is_valid_entry_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool path_is_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  const std::string& in = inner.native();
  const std::string& out = outer.native();
  bool in_abs = !in.empty() && in.front() == '/';
  bool out_abs = !out.empty() && out.front() == '/';
  // Needed because components() drops the leading "/", so "/a" and "a" would otherwise compare
  // equal.
  if (in_abs != out_abs) return false;
  std::vector<std::string_view> a = components(in);
  std::vector<std::string_view> b = components(out);
  if (b.size() > a.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

Result<void> run_trash(const std::vector<DeleteTarget>& targets) {
  for (std::size_t i = 0; i < targets.size(); ++i) {
    auto moved = move_to_trash(targets[i].path, targets[i].identity);
    if (moved) continue;
    std::string msg = "trash " + quote_name(basename_str(targets[i].path)) + ": " + moved.error().message;
    if (targets.size() > 1) {
      // i counts the targets already moved: a failure on the third of five says "2 of 5".
      msg += " (" + std::to_string(i) + " of " + std::to_string(targets.size()) + " moved to the Trash)";
    }
    return Error{std::move(msg)};
  }
  return {};
}

}  // namespace quor::files
