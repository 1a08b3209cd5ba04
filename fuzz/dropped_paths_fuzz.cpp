// libFuzzer entry point for pasted paths (files/dropped_paths.cpp): whatever a terminal
// delivers as a bracketed paste, from anyone's clipboard, decides whether a copy may start.
//
// Which paths exist is decided by a hash of the path, so that both answers are reached and
// the same path always gets the same one. Every path a paste yields must be:
//   - absolute, already in normal form (no ".", "..", empty component or trailing slash), not
//     the root, so that the name a copy takes is the one the user sees;
//   - free of NUL and of control characters, so that none reaches the screen or a file name;
//   - one the existence check accepted; and there are at most 1,000 of them, none at all for
//     a paste over 64 KiB.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/utf8.h"
#include "files/dropped_paths.h"

namespace fs = std::filesystem;
using namespace quor;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool said_to_exist(const fs::path& p) { return std::hash<std::string>{}(p.native()) % 5 != 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const files::DroppedPaths drop = files::parse_dropped_paths(text, said_to_exist);
  check(drop.paths.size() + drop.missing.size() <= files::kMaxDroppedPaths);
  if (size > files::kMaxDroppedBytes || drop.paths.empty()) check(drop.paths.empty() && drop.missing.empty());
  auto well_formed = [](const fs::path& p) {
    const std::string& s = p.native();
    check(s.size() > 1 && s.front() == '/' && s.back() != '/');
    check(p.lexically_normal() == p);
    for (const auto& part : p.relative_path()) check(part != "." && part != ".." && !part.empty());
    check(s.find('\0') == std::string::npos);
    utf8::for_each(s, [](char32_t cp, std::size_t, std::size_t) { check(!(cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))); });
  };
  for (const fs::path& p : drop.paths) {
    well_formed(p);
    check(said_to_exist(p));
  }
  for (const fs::path& p : drop.missing) well_formed(p);
  return 0;
}
