// Dropped paths: files dropped on the terminal arrive as a bracketed paste of their paths, and
// this decides which pastes are such drops and what they name.
//
//   paste "'/home/me/a b.txt' '/home/me/c'"  -->  [/home/me/a b.txt, /home/me/c]
//   paste "see /home/me/c"                    -->  []  (not a drop: the text goes elsewhere)
//
// Parsing is strict on purpose: an ordinary paste (code, a sentence) must never start a copy,
// so a paste is a drop only when every non-empty line holds nothing but absolute paths or
// file:// URIs, and at least one of them exists. Paths that do not exist (a file moved away
// since it was dragged) are reported apart, so the user can be told which were left out. Terminals put several dropped
// files on one line, quoted and space separated, so a line is split into shell words. Control characters (also as
// %-escapes) refuse the whole paste; "." and ".." are resolved lexically and trailing slashes dropped, so the name the
// copy takes is the one the user sees. Only the first 64 KiB and 1,000 paths are examined: a huge paste costs a bounded
// number of existence checks.
//
// The text comes from outside (a terminal, a paste): nothing here trusts it, and the parsing
// is pure apart from the existence check the caller passes in.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace quor::files {

inline constexpr std::size_t kMaxDroppedPaths = 1000;
inline constexpr std::size_t kMaxDroppedBytes = 64 * 1024;

using PathExists = std::function<bool(const std::filesystem::path&)>;

struct DroppedPaths {
  std::vector<std::filesystem::path> paths;    // accepted by `exists`, in pasted order
  std::vector<std::filesystem::path> missing;  // named but not there: left out
};

// The absolute paths a paste names, each normalised; both lists empty when it is not a paste
// of paths (no existing path in it).
DroppedPaths parse_dropped_paths(std::string_view text, const PathExists& exists);

}  // namespace quor::files
