#include "files/trash.h"

#include <time.h>

#include "core/utf8.h"
#include "files/fs_ops.h"

namespace quor::files {

namespace {

// One directory entry's length limit on the file systems in use (NAME_MAX).
constexpr std::size_t kMaxEntryName = 255;
constexpr std::string_view kInfoSuffix = ".trashinfo";

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// The longest prefix of `s` of at most `max` bytes that does not split a character (for
// valid UTF-8; other names are cut at the byte).
std::string_view cut(std::string_view s, std::size_t max) {
  if (s.size() <= max) return s;
  if (!utf8::is_valid(s)) return s.substr(0, max);
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

}  // namespace

std::string trash_percent_encode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (unreserved(c) || c == '/') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string trashinfo_text(std::string_view encoded_path, std::time_t deleted_at) {
  struct tm local {};
  ::localtime_r(&deleted_at, &local);
  char date[32];
  if (::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local) == 0) date[0] = 0;
  std::string out = "[Trash Info]\nPath=";
  out += encoded_path;
  out += "\nDeletionDate=";
  out += date;
  out += '\n';
  return out;
}

std::string trash_name_candidate(std::string_view name, unsigned n) {
  std::string_view stem = name;
  std::string suffix;
  if (n > 0) {
    std::size_t dot = extension_dot(name);
    suffix = "." + std::to_string(static_cast<unsigned long long>(n) + 1);
    if (dot != std::string_view::npos) {
      stem = name.substr(0, dot);
      suffix += name.substr(dot);
    }
  }
  const std::size_t budget = kMaxEntryName - kInfoSuffix.size();
  if (suffix.size() >= budget) {
    // An extension too long to keep: the number goes at the end of the shortened name.
    stem = name;
    suffix = n > 0 ? "." + std::to_string(static_cast<unsigned long long>(n) + 1) : std::string();
  }
  std::string out(cut(stem, budget - suffix.size()));
  out += suffix;
  return out;
}

}  // namespace quor::files
