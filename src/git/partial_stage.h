// Staging, unstaging and discarding part of one file: a hunk of the displayed diff, or some of
// its added and removed lines.
//
// The displayed diff is the contract. The caller hands back the DiffContent it drew, the
// DiffBasis it was computed from and the lines picked in it; the operation re-reads both sides
// of the file, refuses when they are no longer what the diff was made from (Stale), and then
// rebuilds the target from the raw bytes, so line endings and invalid UTF-8 survive untouched
// (the model's text has both normalised and is only compared, never written).
//
// One walk serves all three actions. It copies a base side and, inside each hunk, lets the
// picked changes through and keeps the rest as they were, which is what applying a hand-edited
// patch does (an unpicked removal turned into context, an unpicked addition dropped):
//
//   action    base (kept)         changes taken from     written to     equivalent
//   Stage     index               working file           index          apply --cached
//   Unstage   index (new side)    HEAD, reversed         index          apply -R --cached
//   Discard   working file        index, reversed        working file   apply -R
//
//   old:  a  b  c          hunk  -b  +B  +X      pick {+B}       staged:  a  B  c
//
// One deliberate difference from a literal patch: a kept line without a final newline that
// ends up followed by another line gets a line ending (the file's own style), where applying
// the edited patch would glue the two lines together ("x" + "y\n" -> "xy\n").
//
// Refused rather than attempted: binary and oversized files, links and submodules, conflicted
// paths, files whose only change is their mode (those stage as a whole file), and a path with
// a symbolic link among its folders.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "git/diff.h"

namespace quor::git {

class GitRepo;

enum class PartialAction : std::uint8_t { Stage, Unstage, Discard };

// The two sides a working-tree diff was computed from, as git blob ids (40 hex digits; the
// working file's bytes are hashed as git would store them). Empty: that side does not exist.
struct DiffBasis {
  std::string old_id;
  std::string new_id;
  friend bool operator==(const DiffBasis&, const DiffBasis&) = default;
};

// One line of a displayed diff: hunk index, line index within the hunk.
struct LineRef {
  std::uint32_t hunk = 0;
  std::uint32_t line = 0;
  friend auto operator<=>(const LineRef&, const LineRef&) = default;
};

struct PartialRequest {
  std::string path;
  PartialAction action = PartialAction::Stage;
  DiffContent shown;           // the diff as drawn: unstaged for Stage/Discard, staged for Unstage
  DiffBasis basis;             // what `shown` was computed from
  std::vector<LineRef> lines;  // picked lines; context lines among them are ignored
};

// Every line of hunk `h` (a whole-hunk action).
std::vector<LineRef> hunk_lines(const DiffContent& diff, std::uint32_t h);

// Why a request was not carried out; Done when it was.
enum class PartialOutcome : std::uint8_t {
  Done,
  Stale,          // the file changed since the diff was computed: reload, nothing written
  Binary,         // a side is not text
  TooLarge,       // a side is larger than kMaxCountedBytes
  WholeFileOnly,  // mode-only change, link, submodule or conflict: stage the whole file
  NothingPicked,  // no added or removed line among the picked ones
};

// The basis of the file's current staged (HEAD->index) or unstaged (index->working file) diff.
Result<DiffBasis> read_diff_basis(const GitRepo& repo, const std::string& path, bool staged);

// Carries out `req`. Errors: libgit2 failures (a locked index), an unwritable working file, a
// path beyond a symbolic link.
Result<PartialOutcome> apply_partial(GitRepo& repo, const PartialRequest& req);

// The pure step, exposed for tests and the benchmark: `base` with the picked changes of `shown`
// applied (forward: `base` is the old side, changes come from `other`, the new side; reverse:
// the roles swap). Absent when `shown` does not describe `base`/`other` line for line.
std::optional<std::string> splice_picked(const std::string& base, const std::string& other, const DiffContent& shown,
                                         const std::vector<LineRef>& lines, bool reverse);

}  // namespace quor::git
