// The diff model: one file's change as hunks of numbered lines, ready to highlight and draw.
//
// It is plain data built on a worker and moved to the UI thread. An empty change is never a
// DiffContent with no hunks: the producers return std::nullopt instead, so "no diff" has one
// representation. The exceptions are a change of the file's mode alone (`old_mode`, `new_mode`)
// and a change that cannot be shown as lines: a binary file
// (`binary`) or one above kMaxDiffBytes (`too_large`, nothing of it read beyond its size)
// comes with no hunks and its flag set, so the panel can say which it is. Line text has its
// "\n" removed but keeps a "\r" (CRLF files show it), and invalid UTF-8 has been replaced, so
// every consumer may treat the text as valid UTF-8. A reader may keep only the first lines of
// a very long diff (`hidden_lines` counts the rest; the hunk headers still tell their whole
// size), so that what is kept for drawing stays bounded whatever the file's size.
//
//   @@ -3,4 +3,5 @@ int main()          header
//     3  3   int a;                      Context  old 3, new 3
//     4      int b;                      Deleted  old 4
//        4   long b;                     Added    new 4
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/status.h"
#include "git/status_cache.h"

struct git_diff;

namespace quor::git {

enum class LineKind : std::uint8_t { Context, Added, Deleted };

struct DiffLine {
  std::string content;
  std::optional<std::uint32_t> old_lineno;  // absent for Added lines
  std::optional<std::uint32_t> new_lineno;  // absent for Deleted lines
  LineKind kind = LineKind::Context;
  // The file ends with this line and no newline after it (what git marks with "\ No newline
  // at end of file"): a line that gains or loses only its newline looks the same otherwise.
  bool no_newline = false;

  friend bool operator==(const DiffLine&, const DiffLine&) = default;
};

struct DiffHunk {
  std::string header;
  std::vector<DiffLine> lines;

  friend bool operator==(const DiffHunk&, const DiffHunk&) = default;
};

struct DiffContent {
  std::string path;                // as requested
  std::vector<DiffHunk> hunks;     // never empty, unless binary or too_large
  bool binary = false;             // the contents differ but are not text
  bool too_large = false;          // a side is larger than kMaxDiffBytes: not read
  std::uint64_t hidden_lines = 0;  // lines of the diff beyond those kept (the last hunk may be cut)
  // What git says of the file beside its lines: a mode change (both 0 when the mode did not
  // change), and for a staged rename the path it had and how similar the two are (0 to 100).
  // A change of the mode alone comes with no hunks.
  std::uint32_t old_mode = 0, new_mode = 0;
  std::string old_path = {};
  std::uint16_t similarity = 0;

  friend bool operator==(const DiffContent&, const DiffContent&) = default;
};

// The largest side a diff reads (and a hunk action works on); a larger file's diff is
// `too_large`. git itself diffs a 10 MB file in well under a second; this leaves room for that
// while bounding what one diff may take.
inline constexpr std::size_t kMaxDiffBytes = std::size_t{64} << 20;
// No limit on the lines kept (the default of the readers).
inline constexpr std::size_t kAllLines = static_cast<std::size_t>(-1);

// Context-line counts callers use: compact view and whole-file view.
inline constexpr std::uint32_t kCompactContext = 3;
inline constexpr std::uint32_t kFullFileContext = 9999;

// How much of `dst` comes from `src`, in percent, counted as git counts it for a rename's
// "similarity index": both split into chunks that end at a newline or after 64 bytes (a CR
// before a newline ignored in text), the bytes of `dst`'s chunks that `src` has too, over the
// larger size.
std::uint16_t similarity_index(std::string_view src, std::string_view dst);

// The changed paths of a (tree-to-tree) diff, counts zero, sorted byte-wise by path. Paths
// that are not valid UTF-8 are skipped. Used for the file lists of a commit and of a range.
std::vector<FileEntry> collect_files_from_diff(git_diff* diff);

}  // namespace quor::git
