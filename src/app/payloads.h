// Payloads that the workers produce for the Files, Graph and Search tabs. They are plain
// values, copied or moved between threads; the features that fill them in own their meaning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "git/diff.h"
#include "git/repo.h"
#include "highlight/highlight.h"

namespace quor {

// Per hunk, per line: the shared token list of that line (null when a line has none).
using SharedTokens = std::shared_ptr<const highlight::TokenLine>;
using DiffHighlights = std::vector<std::vector<SharedTokens>>;

// A diff with syntax colours shared by the display lines that show it.
struct HighlightedDiff {
  git::DiffContent diff;
  std::optional<DiffHighlights> highlights;
  // Display width of every line's content, per hunk, measured once on the worker so that a
  // frame never walks a long line just to clamp the sideways scroll. Empty when not measured.
  std::vector<std::vector<std::uint32_t>> widths;
};

// One visible row of the file tree.
struct TreeEntry {
  std::filesystem::path path;  // relative to the tree root
  std::string name;
  std::size_t depth = 0;
  std::optional<char32_t> git_status;
  bool is_dir = false;
  bool is_expanded = false;
};

struct PreviewContent {
  std::string file_path;
  std::vector<std::string> lines;
  std::optional<std::vector<highlight::TokenLine>> highlighted;
  bool is_binary = false;
};

// History.
struct CommitInfo {
  std::string id;
  std::string short_id;
  std::vector<std::string> parents;
  std::string author;
  std::string email;
  std::string summary;
  std::int64_t time = 0;
};

namespace ref_label {
struct Head {};
struct Branch { std::string name; };
struct RemoteBranch { std::string name; };
struct Tag { std::string name; };
}  // namespace ref_label
using RefLabel = std::variant<ref_label::Head, ref_label::Branch, ref_label::RemoteBranch, ref_label::Tag>;
using RefMap = std::map<std::string, std::vector<RefLabel>>;

struct LaneCell {
  enum class Kind : std::uint8_t { Empty = 0, Pass = 1, CommitNode = 2, Join = 3, Split = 4 };
  Kind kind = Kind::Empty;
  std::size_t target = 0;
};

struct GraphRow {
  std::vector<LaneCell> cells;
  CommitInfo commit;
  std::size_t column = 0;
};

struct CommitDetail {
  CommitInfo info;
  std::string message;
  std::vector<git::FileEntry> files;
};

struct CommitFileDiff {
  std::string path;
  git::DiffContent diff;
  std::optional<DiffHighlights> highlight;
};

// Search.
struct MatchHit {
  std::filesystem::path path;
  std::string display_path;
  std::string text;
  std::uint64_t line = 0;
  std::size_t match_start = 0;
  std::size_t match_end = 0;
};

}  // namespace quor
