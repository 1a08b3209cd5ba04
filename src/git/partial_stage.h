// Staging, unstaging and discarding part of one file: a hunk of the displayed diff, or some of
// its added and removed lines.
//
// The request names lines by their place in the displayed diff (hunk, line), never by their
// text: what is drawn has tabs expanded and control characters made visible, and may be cut
// short, so it is no copy of the file. The worker reads both sides of the file again, refuses
// when they are no longer what the diff was made from (their blob ids, the DiffBasis), diffs
// those very bytes itself, checks that its hunks are the ones drawn (the outline: every hunk's
// place and the kind of every line shown), and rebuilds the target from the raw lines, so line
// endings, tabs, control characters and invalid UTF-8 survive untouched.
//
// The working file takes part as git stores it: through the path's clean filters (line-ending
// conversion, ident) on the way in, and the smudge filters on the way back out for a discard,
// as `git add -p` and `git checkout -p` do. A filter driver (`filter=` with a configured
// command) is run by git, not by us: such a file is refused and staged whole.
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
// Refused rather than attempted: binary files and files above kMaxDiffBytes, links and
// submodules, conflicted paths, files whose only change is their mode (those stage as a whole
// file), filter drivers, and a path with a symbolic link among its folders.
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
// working file's bytes are hashed as git would store them, clean filters applied). Empty: that
// side does not exist.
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

// What the diff on screen showed of one hunk: where it lies on both sides (its header's
// numbers) and the kind of each of its lines that were kept for drawing, in order: ' ' context,
// '+' added, '-' removed.
struct HunkOutline {
  std::uint32_t old_start = 0, old_count = 0, new_start = 0, new_count = 0;
  std::string kinds;
  friend bool operator==(const HunkOutline&, const HunkOutline&) = default;
};

// Every line of hunk `h` of a displayed diff (that much of it as was kept).
std::vector<LineRef> hunk_lines(const DiffContent& diff, std::uint32_t h);

// The outline of every hunk of `diff`; absent when a header is not git's "@@ -a,b +c,d @@".
std::optional<std::vector<HunkOutline>> outline_of(const DiffContent& diff);

struct PartialRequest {
  std::string path;
  std::string old_path;  // HEAD's name for the file when the staged diff shows a rename
  PartialAction action = PartialAction::Stage;
  DiffBasis basis;                                // what the diff shown was computed from
  std::uint32_t context_lines = kCompactContext;  // ... and with how much context
  std::vector<HunkOutline> shown;                 // the diff shown, for unstaged Stage/Discard or staged Unstage
  bool cut = false;                               // the diff shown ends early (hidden_lines)
  std::vector<std::uint32_t> hunks;               // whole hunks picked
  std::vector<LineRef> lines;                     // single lines picked; context lines among them are ignored
};

// Why a request was not carried out; Done when it was.
enum class PartialOutcome : std::uint8_t {
  Done,
  Stale,          // the file changed since the diff was computed: reload, nothing written
  Binary,         // a side is not text
  TooLarge,       // a side is larger than kMaxDiffBytes
  WholeFileOnly,  // mode-only change, link, submodule or conflict: stage the whole file
  FilterDriver,   // a filter driver (filter=...) turns the file's bytes into others: git's to run
  NothingPicked,  // no added or removed line among the picked ones
};

// The basis of the file's current staged (HEAD->index) or unstaged (index->working file) diff;
// `old_path`: HEAD's name for it, when the staged diff is a rename.
Result<DiffBasis> read_diff_basis(const GitRepo& repo, const std::string& path, bool staged,
                                  const std::string& old_path = {});

// Carries out `req`. Errors: libgit2 failures (a locked index), an unwritable working file, a
// path beyond a symbolic link.
Result<PartialOutcome> apply_partial(GitRepo& repo, const PartialRequest& req);

// A request for the lines `lines` and whole hunks `hunks` of the diff `shown` (tests, tools).
PartialRequest partial_request(const std::string& path, PartialAction action, const DiffContent& shown, DiffBasis basis,
                               std::uint32_t context_lines, std::vector<std::uint32_t> hunks,
                               std::vector<LineRef> lines);

// The pure step, exposed for tests and the benchmark: `base` with the picked changes applied
// (forward: `base` is the old side, changes come from `other`, the new side; reverse: the roles
// swap). `hunks` are the hunks of the diff from old to new side, as libgit2 computes them with
// `context_lines`; `picked` the lines taken, whole hunks expanded. Absent when the hunks do not
// describe `base` and `other` line for line.
struct SpliceLine {
  LineKind kind = LineKind::Context;
  std::uint32_t old_lineno = 0, new_lineno = 0;  // 0: none
};
struct SpliceHunk {
  HunkOutline outline;
  std::vector<SpliceLine> lines;
};
// The hunks of the change from `old_bytes` to `new_bytes` (null: that side does not exist).
Result<std::vector<SpliceHunk>> diff_bytes(const std::string* old_bytes, const std::string* new_bytes,
                                           const std::string& path, std::uint32_t context_lines);
std::optional<std::string> splice_picked(const std::string& base, const std::string& other,
                                         const std::vector<SpliceHunk>& hunks, const std::vector<LineRef>& picked,
                                         bool reverse);

}  // namespace quor::git
