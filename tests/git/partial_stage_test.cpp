// Partial stage, unstage and discard against git itself: every case is built twice, once acted
// on through apply_partial and once in a twin repository where git applies the equivalent
// (hand-edited) patch taken from its own diff output. The two indexes must hold the same blobs
// and modes, and the working files the same bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "git/partial_stage.h"
#include "git_test_util.h"
#include "gitfix/patch_oracle.h"

namespace quor::git {
namespace {

using gitfix::TempRepo;
using testing::open;

// Builds the lines "l<from>" through "l<to>", each ending in `eol`. For example, ps_numbered(1, 3)
// is "l1\nl2\nl3\n", and from > to gives an empty string.
std::string ps_numbered(int from, int to, std::string_view eol = "\n") {
  std::string s;
  for (int i = from; i <= to; ++i) s += "l" + std::to_string(i) + std::string(eol);
  return s;
}

// `text` with line `n` (1-based, "\n"-separated) replaced by `with` (which brings its ending).
std::string replace_line(const std::string& text, int n, const std::string& with) {
  std::istringstream in(text);
  std::string out, line;
  // getline strips only the "\n", so a CRLF line keeps its "\r" and gets its "\n" back. A `with`
  // of "" deletes line n, and an n past the end leaves the text as it was. Every kept line ends in
  // "\n", so a last line without one gains it. Example: replace_line("a\nb\n", 2, "B\nC\n") gives
  // "a\nB\nC\n".
  for (int i = 1; std::getline(in, line); ++i) out += i == n ? with : line + "\n";
  return out;
}

// One row of the table: how to build the repository, what to do, and which hunk of the diff read
// for that action it applies to.
struct PartialCase {
  const char* name;
  std::function<void(TempRepo&)> setup;
  PartialAction action;
  // Index into the hunks of the diff read for the action, counted from 0.
  std::uint32_t hunk;
  // Each pick is a diff sign followed by the line's text, as in "-l5" or "+six", and must name
  // exactly one line of the hunk.
  std::vector<std::string> picks;  // empty: the whole hunk
  // What the equivalent patch picks when it differs from `picks` (a kept line without a final
  // newline gets one instead of being glued to the next line, see partial_stage.h).
  std::vector<std::string> oracle_picks = {};
  // The file the diff is read for; cases on a new file set "new.txt".
  const char* path = "f.txt";
};

// gtest prints a parameter through a PrintTo found beside its type, so failure messages show the
// case name rather than the struct's bytes.
void PrintTo(const PartialCase& c, std::ostream* os) { *os << c.name; }

// Thirty lines, "l1\n" through "l30\n": the committed content of f.txt in most cases.
const std::string kBase = ps_numbered(1, 30);

// other.txt is committed beside f.txt, so expect_same_as_git can check that acting on one path
// leaves another file alone.
void commit_base(TempRepo& r) {
  r.write("f.txt", kBase);
  r.write("other.txt", "untouched\n");
  r.commit_all("base");
}

// Three separate changes: lines 2, 15 and 29.
void three_hunks(TempRepo& r) {
  commit_base(r);
  std::string t = replace_line(kBase, 2, "L2\n");
  t = replace_line(t, 15, "L15\nextra15\n");
  t = replace_line(t, 29, "");
  r.write("f.txt", t);
}

// The same three changes added to the index, giving a staged diff of three hunks for the Unstage
// cases.
void staged_three_hunks(TempRepo& r) {
  three_hunks(r);
  r.git("add", "f.txt");
}

// Turns the case's picks into line references within hunk c.hunk. Each diff line gets the sign a
// patch would show, and every pick is tested against every line. A pick that matches no line, or
// matches two, makes the count differ from picks.size() and fails the check below. An out-of-range
// hunk index throws from at().
std::vector<LineRef> pick(const DiffContent& d, const PartialCase& c) {
  if (c.picks.empty()) return hunk_lines(d, c.hunk);
  std::vector<LineRef> out;
  const auto& lines = d.hunks.at(c.hunk).lines;
  for (std::uint32_t i = 0; i < lines.size(); ++i) {
    char sign = lines[i].kind == LineKind::Added ? '+' : lines[i].kind == LineKind::Deleted ? '-' : ' ';
    for (const auto& p : c.picks) {
      if (gitfix::pick_matches(sign, lines[i].content, p)) out.push_back(LineRef{c.hunk, i});
    }
  }
  EXPECT_EQ(out.size(), c.picks.size()) << "every pick names one line";
  return out;
}

// The request the case makes of the diff `shown`: its picked lines, or its whole hunk.
PartialRequest request_for(const PartialCase& c, const DiffContent& shown, const DiffBasis& basis) {
  // A whole-hunk case passes its hunk index and no lines; a picking case passes no hunk index and
  // only the picked lines.
  if (c.picks.empty()) return partial_request(c.path, c.action, shown, basis, kCompactContext, {c.hunk}, {});
  return partial_request(c.path, c.action, shown, basis, kCompactContext, {}, pick(shown, c));
}

// Acts on `mine` as the case says and on `twin` through git apply, and compares the two.
void expect_same_as_git(TempRepo& mine, TempRepo& twin, const PartialCase& c) {
  // Taken before acting, for the checks that staging leaves the working file alone and discarding
  // leaves the index alone.
  const std::string work_before = gitfix::work_state(mine, c.path);
  const std::string index_before = mine.git("ls-files", "-s");
  auto repo = open(mine);
  // Only unstaging works from the staged diff (HEAD against index); staging and discarding work
  // from the unstaged one (index against working file).
  const bool staged = c.action == PartialAction::Unstage;
  auto shown = repo.read_diff(c.path, staged, kCompactContext);
  // Checks both that the read succeeded and that it found a diff, since the result is dereferenced
  // twice below.
  ASSERT_TRUE(shown && *shown) << "a diff to act on";
  // The basis records what the diff was computed from; the refusal tests below show that a change
  // on disk after it makes the request Stale.
  auto basis = read_diff_basis(repo, c.path, staged);
  ASSERT_TRUE(basis) << basis.error().message;
  auto outcome = apply_partial(repo, request_for(c, **shown, *basis));
  ASSERT_TRUE(outcome) << outcome.error().message;
  ASSERT_EQ(*outcome, PartialOutcome::Done);

  // The cast maps by underlying value, so PatchAction must list its actions in the same order as
  // PartialAction.
  const auto action = static_cast<gitfix::PatchAction>(c.action);
  // The twin takes git's own diff, cut down to the same lines (or to oracle_picks where the case
  // gives them), and applies it with git apply.
  gitfix::git_apply(
      twin, action,
      gitfix::edited_patch(twin, action, c.path, c.hunk, c.oracle_picks.empty() ? c.picks : c.oracle_picks));

  // ls-files -s gives the mode, blob id and stage of each entry. Blob ids depend only on content,
  // so the two repositories compare equal even if their commits differ.
  EXPECT_EQ(mine.git("ls-files", "-s"), twin.git("ls-files", "-s")) << "before:\n" << index_before;
  EXPECT_EQ(gitfix::work_state(mine, c.path), gitfix::work_state(twin, c.path));
  if (c.action != PartialAction::Discard) {
    EXPECT_EQ(gitfix::work_state(mine, c.path), work_before) << "staging leaves the working file alone";
  } else {
    EXPECT_EQ(mine.git("ls-files", "-s"), index_before) << "discard leaves the index alone";
  }
  EXPECT_EQ(mine.read("other.txt"), "untouched\n");
}

class PartialTable : public ::testing::TestWithParam<PartialCase> {};

// Both repositories are built by the same setup, so they start with the same content and differ
// only once one of them is acted on.
TEST_P(PartialTable, MatchesGitApplyOfTheEditedPatch) {
  const PartialCase& c = GetParam();
  TempRepo mine, twin;
  c.setup(mine);
  c.setup(twin);
  expect_same_as_git(mine, twin, c);
}

// Content filters: the working file takes part as git stores it (clean filters on the way into
// the index, smudge filters on the way back out for a discard). The working file has CRLF
// endings and two changes: line 4, and line 20 with a line added after it.
std::string crlf_changed() {
  return replace_line(replace_line(ps_numbered(1, 30, "\r\n"), 4, "four\r\n"), 20, "twenty\r\nmore\r\n");
}
// Checks `path` out again, so that it takes the smudge filters' form.
void check_out_again(TempRepo& r, const char* path = "f.txt") {
  // Removing the file first makes git write it anew from the index, through its eol and ident
  // conversions.
  r.remove(path);
  r.git("checkout", "--", path);
}
void text_auto(TempRepo& r) {
  // The attributes are written before the base commit, so git normalizes the CRLF working file to
  // LF on the way in. The diff then shows only the two changes, not every line ending.
  r.write(".gitattributes", "* text=auto\n");
  commit_base(r);
  r.write("f.txt", crlf_changed());
}
void eol_crlf(TempRepo& r) {
  // eol=crlf writes CRLF on checkout; checking out again after the commit gives the working file
  // that form before it is edited.
  r.write(".gitattributes", "*.txt text eol=crlf\n");
  commit_base(r);
  check_out_again(r);
  r.write("f.txt", crlf_changed());
}
void autocrlf(TempRepo& r, const char* value) {
  // core.autocrlf is set only after the commit, so the base is stored with LF. "true" converts in
  // both directions, "input" only on the way in.
  commit_base(r);
  r.git("config", "core.autocrlf", value);
  check_out_again(r);
  r.write("f.txt", crlf_changed());
}
void autocrlf_true(TempRepo& r) { autocrlf(r, "true"); }
void autocrlf_input(TempRepo& r) { autocrlf(r, "input"); }
// $Id$ expands on checkout and collapses on the way in: it is never part of the change.
void ident(TempRepo& r) {
  // git expands $Id$ on checkout to include the blob id, and the edit below keeps the expanded
  // form.
  r.write(".gitattributes", "*.txt ident\n");
  r.write("f.txt", "$Id$\n" + kBase);
  r.write("other.txt", "untouched\n");
  r.commit_all("base");
  check_out_again(r);
  r.write("f.txt", replace_line(replace_line(r.read("f.txt"), 5, "four\n"), 25, "x\n"));
}
void eol_crlf_staged(TempRepo& r) {
  // Staged through the eol conversion, so the index holds LF; the Unstage case acts on hunk 1, the
  // line-20 change.
  eol_crlf(r);
  r.git("add", "f.txt");
}

// Fields in order: name, setup, action, hunk, picks, then the optional oracle_picks and path.
const PartialCase kCases[] = {
    {"FirstHunk", three_hunks, PartialAction::Stage, 0, {}},
    {"MiddleHunk", three_hunks, PartialAction::Stage, 1, {}},
    {"LastHunk", three_hunks, PartialAction::Stage, 2, {}},
    {"AdjacentHunksSecond",
     [](TempRepo& r) {
       commit_base(r);
       // Seven unchanged lines between the changes: two hunks whose context nearly meets.
       r.write("f.txt", replace_line(replace_line(kBase, 10, "A\n"), 18, "B\n"));
     },
     PartialAction::Stage,
     1,
     {}},
    {"ChangeAtFirstLine",
     [](TempRepo& r) {
       commit_base(r);
       r.write("f.txt", replace_line(kBase, 1, "first\n"));
     },
     PartialAction::Stage,
     0,
     {}},
    {"ChangeAtLastLine",
     [](TempRepo& r) {
       commit_base(r);
       r.write("f.txt", replace_line(kBase, 30, "last\n"));
     },
     PartialAction::Stage,
     0,
     {}},
    {"OldSideWithoutFinalNewline",
     [](TempRepo& r) {
       // The base's last line "c" has no newline. Picking its deletion and re-addition stages only
       // the added newline and leaves b's change unstaged.
       r.write("f.txt", "a\nb\nc");
       r.write("other.txt", "untouched\n");
       r.commit_all("base");
       r.write("f.txt", "a\nB\nc\n");
     },
     PartialAction::Stage,
     0,
     {"-c", "+c"}},
    {"NewSideWithoutFinalNewline",
     [](TempRepo& r) {
       // Only the final newline goes: the hunk deletes l30 and adds it back without one.
       commit_base(r);
       r.write("f.txt", ps_numbered(1, 29) + "l30");
     },
     PartialAction::Stage,
     0,
     {}},
    {"KeptLineWithoutNewlineGetsOneBeforeAnAddedLine",
     [](TempRepo& r) {
       // Picking "+y" alone would glue y to x. x gets a newline instead, which git's patch can
       // only express by also picking x's deletion and re-addition.
       r.write("f.txt", "a\nx");
       r.write("other.txt", "untouched\n");
       r.commit_all("base");
       r.write("f.txt", "a\nx\ny\n");
     },
     PartialAction::Stage,
     0,
     {"+y"},
     {"-x", "+x", "+y"}},
    {"CrlfLinesKeepTheirEndings",
     [](TempRepo& r) {
       r.write("f.txt", ps_numbered(1, 8, "\r\n"));
       r.write("other.txt", "untouched\n");
       r.commit_all("base");
       r.write("f.txt", replace_line(replace_line(ps_numbered(1, 8, "\r\n"), 3, "three\r\n"), 4, "four\r\n"));
     },
     PartialAction::Stage,
     0,
     {"-l3", "+three"}},
    {"OnlyAdditionsOneLine",
     [](TempRepo& r) {
       // A hunk of additions only; picking the second stages new2 directly after l5.
       commit_base(r);
       r.write("f.txt", replace_line(kBase, 5, "l5\nnew1\nnew2\n"));
     },
     PartialAction::Stage,
     0,
     {"+new2"}},
    {"OnlyDeletionsOneLine",
     [](TempRepo& r) {
       commit_base(r);
       r.write("f.txt", replace_line(replace_line(kBase, 6, ""), 5, ""));
     },
     PartialAction::Stage,
     0,
     {"-l6"}},
    {"MixedLinesOfOneHunk",
     [](TempRepo& r) {
       // The picks mix both sides of one hunk: one deletion, and an addition that does not pair
       // with it.
       commit_base(r);
       r.write("f.txt", replace_line(replace_line(kBase, 5, "five\n"), 6, "six\n"));
     },
     PartialAction::Stage,
     0,
     {"-l5", "+six"}},
    {"UntrackedFileTwoLines",
     [](TempRepo& r) {
       // An untracked file shows as one hunk of additions; picking two of its lines creates an
       // index entry holding only those.
       commit_base(r);
       r.write("new.txt", "one\ntwo\nthree\nfour\n");
     },
     PartialAction::Stage,
     0,
     {"+two", "+four"},
     {},
     "new.txt"},
    {"UntrackedFileWholeHunk",
     [](TempRepo& r) {
       commit_base(r);
       r.write("new.txt", "one\ntwo\n");
     },
     PartialAction::Stage,
     0,
     {},
     {},
     "new.txt"},
    {"DeletedFileWholeHunkStagesTheDeletion",
     [](TempRepo& r) {
       // Taking every deletion of the hunk stages the file's deletion.
       commit_base(r);
       r.remove("f.txt");
     },
     PartialAction::Stage,
     0,
     {}},
    {"DeletedFileSomeLines",
     [](TempRepo& r) {
       // Picking two deletions of a removed file keeps it in the index without l1 and l2.
       commit_base(r);
       r.remove("f.txt");
     },
     PartialAction::Stage,
     0,
     {"-l1", "-l2"}},
    {"PartlyStagedFileStagesAgainstTheIndex",
     [](TempRepo& r) {
       // The index already holds staged2. The unstaged diff is index against working file, so hunk
       // 0 is the line-20 change alone, and staging it must keep staged2.
       commit_base(r);
       r.write("f.txt", replace_line(kBase, 2, "staged2\n"));
       r.git("add", "f.txt");
       r.write("f.txt", replace_line(replace_line(kBase, 2, "staged2\n"), 20, "work20\n"));
     },
     PartialAction::Stage,
     0,
     {}},
    {"ModeChangeStaysUnstaged",
     [](TempRepo& r) {
       // The file also becomes executable. ls-files compares modes, so the mode in the index must
       // end up as git leaves it.
       commit_base(r);
       r.write("f.txt", replace_line(kBase, 3, "three\n"));
       ::chmod((r.path() / "f.txt").c_str(), 0755);
     },
     PartialAction::Stage,
     0,
     {}},
    {"UnstageMiddleHunk", staged_three_hunks, PartialAction::Unstage, 1, {}},
    {"UnstageOneLine", staged_three_hunks, PartialAction::Unstage, 1, {"+extra15"}},
    {"UnstageStagedNewFileWhole",
     [](TempRepo& r) {
       // The staged diff adds the whole file against HEAD, where it does not exist.
       commit_base(r);
       r.write("new.txt", "one\ntwo\n");
       r.git("add", "new.txt");
     },
     PartialAction::Unstage,
     0,
     {},
     {},
     "new.txt"},
    {"UnstageStagedDeletionSomeLines",
     [](TempRepo& r) {
       // The staged diff deletes every line; only the deletion of l3 is picked for unstaging.
       commit_base(r);
       r.git("rm", "-q", "f.txt");
     },
     PartialAction::Unstage,
     0,
     {"-l3"}},
    {"UnstageInPartlyStagedFile",
     [](TempRepo& r) {
       staged_three_hunks(r);
       r.write("f.txt", replace_line(r.read("f.txt"), 8, "work8\n"));
     },
     PartialAction::Unstage,
     2,
     {}},
    {"DiscardHunk", three_hunks, PartialAction::Discard, 1, {}},
    {"DiscardLines", three_hunks, PartialAction::Discard, 1, {"+extra15"}},
    {"DiscardCrlfLine",
     [](TempRepo& r) {
       // Discarding "+more" must keep "three" with its CRLF ending in the working file.
       r.write("f.txt", ps_numbered(1, 8, "\r\n"));
       r.write("other.txt", "untouched\n");
       r.commit_all("base");
       r.write("f.txt", replace_line(ps_numbered(1, 8, "\r\n"), 3, "three\r\nmore\r\n"));
     },
     PartialAction::Discard,
     0,
     {"+more"}},
    {"DiscardLinesOfUntrackedFile",
     [](TempRepo& r) {
       // Discarding one line of an untracked file rewrites the file without that line.
       commit_base(r);
       r.write("new.txt", "one\ntwo\nthree\n");
     },
     PartialAction::Discard,
     0,
     {"+two"},
     {},
     "new.txt"},
    {"DiscardRestoresLinesOfDeletedFile",
     [](TempRepo& r) {
       // The file is gone from disk; discarding two of its deletions writes a file back, compared
       // with what git's reversed patch writes.
       commit_base(r);
       r.remove("f.txt");
     },
     PartialAction::Discard,
     0,
     {"-l4", "-l5"}},
    {"DiscardNewSideWithoutFinalNewline",
     [](TempRepo& r) {
       // Discarding the whole hunk gives l30 back its newline.
       commit_base(r);
       r.write("f.txt", ps_numbered(1, 29) + "l30");
     },
     PartialAction::Discard,
     0,
     {}},
    {"DiscardTheNewlineAddedAtTheEnd",
     [](TempRepo& r) {
       // The base ends in "e" without a newline, and the working file adds only that newline,
       // which the whole-hunk discard takes away again.
       r.write("f.txt", "a\nb\ne");
       r.write("other.txt", "untouched\n");
       r.commit_all("base");
       r.write("f.txt", "a\nb\ne\n");
     },
     PartialAction::Discard,
     0,
     {}},
    {"StageTheNewlineAddedAtTheEnd",
     [](TempRepo& r) {
       // The same change as the case above, staged by picking the deletion and re-addition of e.
       r.write("f.txt", "a\nb\ne");
       r.write("other.txt", "untouched\n");
       r.commit_all("base");
       r.write("f.txt", "a\nb\ne\n");
     },
     PartialAction::Stage,
     0,
     {"-e", "+e"}},
    {"TextAutoStageHunk", text_auto, PartialAction::Stage, 1, {}},
    {"TextAutoStageLines", text_auto, PartialAction::Stage, 1, {"+more"}},
    {"TextAutoDiscardHunk", text_auto, PartialAction::Discard, 0, {}},
    {"EolCrlfStageLines", eol_crlf, PartialAction::Stage, 1, {"-l20", "+more"}},
    {"EolCrlfDiscardLines", eol_crlf, PartialAction::Discard, 1, {"+more"}},
    {"EolCrlfUnstageHunk", eol_crlf_staged, PartialAction::Unstage, 1, {}},
    {"AutocrlfTrueStageHunk", autocrlf_true, PartialAction::Stage, 0, {}},
    {"AutocrlfTrueDiscardHunk", autocrlf_true, PartialAction::Discard, 1, {}},
    {"AutocrlfInputStageLines", autocrlf_input, PartialAction::Stage, 1, {"+twenty"}},
    {"AutocrlfInputDiscardHunk", autocrlf_input, PartialAction::Discard, 0, {}},
    {"IdentStageHunk", ident, PartialAction::Stage, 0, {}},
    {"IdentDiscardHunk", ident, PartialAction::Discard, 1, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PartialTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What is refused, and that a refusal writes nothing.
struct Refusal {
  const char* name;
  std::function<void(TempRepo&)> setup;
  std::function<void(TempRepo&)> after_diff;  // a change made while the diff is on screen
  // The outcome expected for both Stage and Discard.
  PartialOutcome expected;
  const char* path = "f.txt";
};

const Refusal kRefusals[] = {
    {"FileChangedOnDisk", three_hunks, [](TempRepo& r) { r.write("f.txt", r.read("f.txt") + "more\n"); },
     PartialOutcome::Stale},
    {"SameLinesDifferentEnding", three_hunks,
     [](TempRepo& r) {
       auto t = r.read("f.txt");
       // Drops the final "\n". Every line's text stays the same and only the last line's ending
       // changes, and that alone must make the request stale.
       t.pop_back();
       r.write("f.txt", t);
     },
     PartialOutcome::Stale},
    {"IndexChangedMeanwhile", three_hunks, [](TempRepo& r) { r.git("add", "f.txt"); }, PartialOutcome::Stale},
    {"SymbolicLink",
     [](TempRepo& r) {
       // The link first points at f.txt and is then pointed at other.txt: a change that gets
       // WholeFileOnly rather than partial staging.
       commit_base(r);
       r.symlink("f.txt", "link");
       r.commit_all("link");
       r.remove("link");
       r.symlink("other.txt", "link");
     },
     nullptr, PartialOutcome::WholeFileOnly, "link"},
    {"FilterDriver",
     [](TempRepo& r) {
       // git runs the driver's command on the way in and out; we cannot, so the file is left
       // to the whole-file stage.
       r.git("config", "filter.upper.clean", "tr a-z A-Z");
       r.git("config", "filter.upper.smudge", "cat");
       r.write(".gitattributes", "f.txt filter=upper\n");
       commit_base(r);
       r.write("f.txt", replace_line(kBase, 4, "four\n"));
     },
     nullptr, PartialOutcome::FilterDriver},
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class PartialRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(PartialRefusals, NothingIsWritten) {
  const Refusal& c = GetParam();
  TempRepo r;
  // The diff and basis are read before after_diff runs, so the request describes a state the
  // repository no longer has.
  c.setup(r);
  auto repo = open(r);
  auto shown = repo.read_diff(c.path, false, kCompactContext);
  ASSERT_TRUE(shown && *shown);
  auto basis = read_diff_basis(repo, c.path, false);
  ASSERT_TRUE(basis);
  if (c.after_diff) c.after_diff(r);
  // The snapshots are taken after after_diff, so they include its change and catch only what
  // apply_partial writes.
  const std::string index_before = r.git("ls-files", "-s");
  const std::string work_before = r.read(c.path);
  std::vector<std::uint32_t> all;
  // Requests every hunk of the diff.
  for (std::uint32_t h = 0; h < (**shown).hunks.size(); ++h) all.push_back(h);
  // Both actions run in turn on the same request data; the first must write nothing for the second
  // to meet the same state.
  for (auto action : {PartialAction::Stage, PartialAction::Discard}) {
    auto outcome = apply_partial(repo, partial_request(c.path, action, **shown, *basis, kCompactContext, all, {}));
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(*outcome, c.expected);
  }
  EXPECT_EQ(r.git("ls-files", "-s"), index_before);
  EXPECT_EQ(r.read(c.path), work_before);
}

INSTANTIATE_TEST_SUITE_P(Cases, PartialRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PartialStage, PicksWithoutAChangeAreRefusedBeforeReading) {
  TempRepo r;
  commit_base(r);
  auto repo = open(r);
  // A hunk whose only line is context, so nothing in it is a change.
  DiffContent context_only{"f.txt", {DiffHunk{"@@ -1,1 +1,1 @@", {ctx("l1", 1, 1)}}}};
  // The three requests pick the context line, the whole hunk, and nothing at all. The basis is
  // default-constructed, so the outcome is decided before any basis is compared with the
  // repository.
  for (const auto& req : {partial_request("f.txt", PartialAction::Stage, context_only, {}, 3, {}, {{0, 0}}),
                          partial_request("f.txt", PartialAction::Stage, context_only, {}, 3, {0}, {}),
                          partial_request("f.txt", PartialAction::Stage, context_only, {}, 3, {}, {})}) {
    auto outcome = apply_partial(repo, req);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, PartialOutcome::NothingPicked);
  }
}

// A very long diff keeps only its first lines for drawing; the hunk cut short there is still
// staged whole, and one line of it picked on screen alone.
TEST(PartialStage, AHunkCutShortOnScreenIsActedOnWhole) {
  auto setup = [](TempRepo& r) {
    commit_base(r);
    std::string t = kBase;
    for (int i = 10; i <= 20; ++i) t = replace_line(t, i, "new" + std::to_string(i) + "\n");
    r.write("f.txt", t);
  };
  for (const PartialCase& c : {PartialCase{"whole", setup, PartialAction::Stage, 0, {}},
                               PartialCase{"one line", setup, PartialAction::Stage, 0, {"-l10"}},
                               PartialCase{"discard", setup, PartialAction::Discard, 0, {}}}) {
    SCOPED_TRACE(c.name);
    TempRepo mine, twin;
    c.setup(mine);
    c.setup(twin);
    auto repo = open(mine);
    // At most 8 diff lines are kept for drawing.
    auto shown = repo.read_diff(c.path, false, kCompactContext, /*max_lines=*/8);
    ASSERT_TRUE(shown && *shown);
    ASSERT_EQ((**shown).hunks.size(), 1u);
    EXPECT_EQ((**shown).hunks[0].lines.size(), 8u);
    // The 22 changed lines plus the 6 context lines the test counts make 28; 8 are drawn, so 20
    // are hidden.
    EXPECT_EQ((**shown).hidden_lines, 22u + 6u - 8u);
    auto basis = read_diff_basis(repo, c.path, false);
    ASSERT_TRUE(basis);
    auto req = request_for(c, **shown, *basis);
    // cut marks the request as made from a shortened hunk. The whole hunk, or the one picked line,
    // must still be acted on as git would act on it.
    EXPECT_TRUE(req.cut);
    auto outcome = apply_partial(repo, req);
    ASSERT_TRUE(outcome) << outcome.error().message;
    ASSERT_EQ(*outcome, PartialOutcome::Done);
    const auto action = static_cast<gitfix::PatchAction>(c.action);
    gitfix::git_apply(twin, action, gitfix::edited_patch(twin, action, c.path, 0, c.picks));
    EXPECT_EQ(mine.git("ls-files", "-s"), twin.git("ls-files", "-s"));
    EXPECT_EQ(gitfix::work_state(mine, c.path), gitfix::work_state(twin, c.path));
  }
}

TEST(PartialStage, BinaryContentFoundOnDiskIsRefused) {
  // The diff on screen was text; the basis check would catch the change too, but a side that
  // is binary must be refused even when the caller's diff claims lines.
  TempRepo r;
  commit_base(r);
  // The literal holds a NUL, so its length of 8 is given; built from the pointer alone, the string
  // would end after "l1\n".
  r.write("f.txt", std::string("l1\n\0bin\n", 8));
  auto repo = open(r);
  auto basis = read_diff_basis(repo, "f.txt", false);
  ASSERT_TRUE(basis);
  // A text hunk made up by the test, unlike what is now on disk.
  DiffContent claimed{"f.txt", {DiffHunk{"@@ -1,1 +1,1 @@", {del("l1", 1), add("x", 1)}}}};
  auto outcome = apply_partial(repo, partial_request("f.txt", PartialAction::Stage, claimed, *basis, 3, {0}, {}));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, PartialOutcome::Binary);
}

TEST(PartialStage, DiscardKeepsTheWorkingFilesPermissionsAndLeavesNoTemporaryFile) {
  TempRepo r;
  commit_base(r);
  r.write("f.txt", replace_line(kBase, 3, "three\n"));
  // An unusual mode, checked below, that the rewritten file has to carry over.
  ASSERT_EQ(::chmod((r.path() / "f.txt").c_str(), 0750), 0);
  auto repo = open(r);
  auto shown = repo.read_diff("f.txt", false, kCompactContext);
  auto basis = read_diff_basis(repo, "f.txt", false);
  ASSERT_TRUE(shown && *shown && basis);
  auto outcome =
      apply_partial(repo, partial_request("f.txt", PartialAction::Discard, **shown, *basis, kCompactContext, {0}, {}));
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(*outcome, PartialOutcome::Done);
  EXPECT_EQ(r.read("f.txt"), kBase);
  struct stat st {};
  ASSERT_EQ(::stat((r.path() / "f.txt").c_str(), &st), 0);
  // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
  // bits.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  // git records only the executable bit. 0750 has it while the index has 100644, so " M" stays.
  // --ignored would also list a temporary file left in the work tree, whether ignored or not.
  EXPECT_EQ(r.git("status", "--porcelain", "--ignored"), " M f.txt\n") << "only the mode change is left";
}

TEST(PartialStage, AModeOnlyChangeIsLeftToTheWholeFile) {
  // No line diff is drawn for it; a request that still names lines must not write anything.
  TempRepo r;
  commit_base(r);
  ::chmod((r.path() / "f.txt").c_str(), 0755);
  auto repo = open(r);
  auto basis = read_diff_basis(repo, "f.txt", false);
  ASSERT_TRUE(basis);
  // Only the mode differs, so both sides have the same blob.
  EXPECT_EQ(basis->old_id, basis->new_id);
  // A line diff the test claims, although git draws none for this file.
  DiffContent shown{"f.txt", {DiffHunk{"@@ -1,1 +1,1 @@", {del("l1", 1), add("l1", 1)}}}};
  auto outcome = apply_partial(repo, partial_request("f.txt", PartialAction::Stage, shown, *basis, 3, {0}, {}));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, PartialOutcome::WholeFileOnly);
  // Nothing is staged, not even the mode change.
  EXPECT_EQ(r.git("diff", "--cached"), "");
}

}  // namespace
}  // namespace quor::git
