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

namespace quor::git {
namespace {

using gitfix::TempRepo;
using testing::open;

std::string numbered(int from, int to, std::string_view eol = "\n") {
  std::string s;
  for (int i = from; i <= to; ++i) s += "l" + std::to_string(i) + std::string(eol);
  return s;
}

// `text` with line `n` (1-based, "\n"-separated) replaced by `with` (which brings its ending).
std::string replace_line(const std::string& text, int n, const std::string& with) {
  std::istringstream in(text);
  std::string out, line;
  for (int i = 1; std::getline(in, line); ++i) out += i == n ? with : line + "\n";
  return out;
}

std::string strip_cr(std::string s) {
  if (!s.empty() && s.back() == '\r') s.pop_back();
  return s;
}

// A line of a hunk named by its sign and text: "+new", "-old".
bool matches(char sign, const std::string& text, const std::string& selector) {
  return !selector.empty() && selector[0] == sign && strip_cr(text) == selector.substr(1);
}

struct Case {
  const char* name;
  std::function<void(TempRepo&)> setup;
  PartialAction action;
  std::uint32_t hunk;
  std::vector<std::string> picks;  // empty: the whole hunk
  // What the equivalent patch picks when it differs from `picks` (a kept line without a final
  // newline gets one instead of being glued to the next line, see partial_stage.h).
  std::vector<std::string> oracle_picks = {};
  const char* path = "f.txt";
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string kBase = numbered(1, 30);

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

void staged_three_hunks(TempRepo& r) {
  three_hunks(r);
  r.git("add", "f.txt");
}

// The patch git prints for the file in the direction the action works on.
std::string git_patch(TempRepo& r, const Case& c) {
  if (c.action == PartialAction::Unstage) return r.git("diff", "--cached", "--", c.path);
  bool tracked = !r.git("ls-files", "--", c.path).empty();
  if (tracked) return r.git("diff", "--", c.path);
  return r.run_git({"diff", "--no-index", "--", "/dev/null", c.path}).out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Hunk `c.hunk` of git's patch, edited the way one stages part of a hunk by hand: forward, an
// unpicked removal becomes context and an unpicked addition goes; reversed, the other way round.
std::string edited_patch(TempRepo& r, const Case& c) {
  const auto lines = lines_of(git_patch(r, c));
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> hunks;
  for (const auto& l : lines) {
    if (l.rfind("@@", 0) == 0) hunks.push_back({l});
    else if (hunks.empty()) header.push_back(l);
    else hunks.back().push_back(l);
  }
  EXPECT_LT(c.hunk, hunks.size()) << lines.size();
  if (c.hunk >= hunks.size()) return {};
  const auto& picks = c.oracle_picks.empty() ? c.picks : c.oracle_picks;
  const bool reverse = c.action != PartialAction::Stage;
  const char keep_sign = reverse ? '+' : '-';  // the base side's own lines
  bool partial = hunks.size() > 1;
  std::vector<std::string> body;
  bool last_dropped = false;
  int old_n = 0, new_n = 0;
  for (std::size_t i = 1; i < hunks[c.hunk].size(); ++i) {
    const std::string& l = hunks[c.hunk][i];
    if (l.empty()) continue;
    if (l[0] == '\\') {
      if (!last_dropped) body.push_back(l);
      continue;
    }
    char sign = l[0];
    bool picked = picks.empty();
    for (const auto& p : picks) picked = picked || matches(sign, l.substr(1), p);
    if (sign != ' ' && !picked) partial = true;
    last_dropped = false;
    if (sign == ' ' || picked) {
      body.push_back(l);
    } else if (sign == keep_sign) {
      body.push_back(" " + l.substr(1));
      sign = ' ';
    } else {
      last_dropped = true;
      continue;
    }
    if (sign != '+') ++old_n;
    if (sign != '-') ++new_n;
  }
  int old_start = 0, new_start = 0;
  EXPECT_EQ(std::sscanf(hunks[c.hunk][0].c_str(), "@@ -%d", &old_start), 1);
  new_start = std::stoi(hunks[c.hunk][0].substr(hunks[c.hunk][0].find('+') + 1));
  std::string out;
  for (const auto& h : header) {
    // A partial change no longer creates or deletes the file on the side it leaves.
    const bool removes =
        (!reverse && h.rfind("deleted file mode", 0) == 0) || (reverse && h.rfind("new file mode", 0) == 0);
    if (partial && (removes || h.rfind("index ", 0) == 0)) continue;
    // A hunk carries no mode: a mode change is staged with the whole file only.
    if (h.rfind("old mode", 0) == 0 || h.rfind("new mode", 0) == 0) continue;
    if (partial && h == "+++ /dev/null" && !reverse) {
      out += "+++ b/" + std::string(c.path) + "\n";
      continue;
    }
    if (partial && h == "--- /dev/null" && reverse) {
      out += "--- a/" + std::string(c.path) + "\n";
      continue;
    }
    out += h + "\n";
  }
  out += "@@ -" + std::to_string(old_start) + "," + std::to_string(old_n) + " +" + std::to_string(new_start) + "," +
         std::to_string(new_n) + " @@\n";
  for (const auto& b : body) out += b + "\n";
  return out;
}

void git_apply(TempRepo& r, const Case& c, const std::string& patch) {
  const auto file = r.root() / "edited.patch";
  std::ofstream(file, std::ios::binary) << patch;
  std::vector<std::string> args{"apply"};
  if (c.action != PartialAction::Stage) args.push_back("-R");
  if (c.action != PartialAction::Discard) args.push_back("--cached");
  args.push_back(file.string());
  auto run = r.run_git(args);
  EXPECT_EQ(run.exit_code, 0) << run.err << "\n" << patch;
}

std::vector<LineRef> pick(const DiffContent& d, const Case& c) {
  if (c.picks.empty()) return hunk_lines(d, c.hunk);
  std::vector<LineRef> out;
  const auto& lines = d.hunks.at(c.hunk).lines;
  for (std::uint32_t i = 0; i < lines.size(); ++i) {
    char sign = lines[i].kind == LineKind::Added ? '+' : lines[i].kind == LineKind::Deleted ? '-' : ' ';
    for (const auto& p : c.picks) {
      if (matches(sign, lines[i].content, p)) out.push_back(LineRef{c.hunk, i});
    }
  }
  EXPECT_EQ(out.size(), c.picks.size()) << "every pick names one line";
  return out;
}

std::string work_state(TempRepo& r, const char* path) {
  return r.exists(path) ? "[" + r.read(path) + "]" : "(missing)";
}

class PartialTable : public ::testing::TestWithParam<Case> {};

TEST_P(PartialTable, MatchesGitApplyOfTheEditedPatch) {
  const Case& c = GetParam();
  TempRepo mine, twin;
  c.setup(mine);
  c.setup(twin);
  const std::string work_before = work_state(mine, c.path);
  const std::string index_before = mine.git("ls-files", "-s");

  auto repo = open(mine);
  const bool staged = c.action == PartialAction::Unstage;
  auto shown = repo.read_diff(c.path, staged, kCompactContext);
  ASSERT_TRUE(shown && *shown) << "a diff to act on";
  auto basis = read_diff_basis(repo, c.path, staged);
  ASSERT_TRUE(basis) << basis.error().message;
  PartialRequest req{c.path, c.action, **shown, *basis, pick(**shown, c)};
  auto outcome = apply_partial(repo, req);
  ASSERT_TRUE(outcome) << outcome.error().message;
  ASSERT_EQ(*outcome, PartialOutcome::Done);

  git_apply(twin, c, edited_patch(twin, c));

  EXPECT_EQ(mine.git("ls-files", "-s"), twin.git("ls-files", "-s")) << "before:\n" << index_before;
  EXPECT_EQ(work_state(mine, c.path), work_state(twin, c.path));
  if (c.action != PartialAction::Discard) {
    EXPECT_EQ(work_state(mine, c.path), work_before) << "staging leaves the working file alone";
  } else {
    EXPECT_EQ(mine.git("ls-files", "-s"), index_before) << "discard leaves the index alone";
  }
  EXPECT_EQ(mine.read("other.txt"), "untouched\n");
}

const Case kCases[] = {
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
       commit_base(r);
       r.write("f.txt", numbered(1, 29) + "l30");
     },
     PartialAction::Stage,
     0,
     {}},
    {"KeptLineWithoutNewlineGetsOneBeforeAnAddedLine",
     [](TempRepo& r) {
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
       r.write("f.txt", numbered(1, 8, "\r\n"));
       r.write("other.txt", "untouched\n");
       r.commit_all("base");
       r.write("f.txt", replace_line(replace_line(numbered(1, 8, "\r\n"), 3, "three\r\n"), 4, "four\r\n"));
     },
     PartialAction::Stage,
     0,
     {"-l3", "+three"}},
    {"OnlyAdditionsOneLine",
     [](TempRepo& r) {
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
       commit_base(r);
       r.write("f.txt", replace_line(replace_line(kBase, 5, "five\n"), 6, "six\n"));
     },
     PartialAction::Stage,
     0,
     {"-l5", "+six"}},
    {"UntrackedFileTwoLines",
     [](TempRepo& r) {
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
       commit_base(r);
       r.remove("f.txt");
     },
     PartialAction::Stage,
     0,
     {}},
    {"DeletedFileSomeLines",
     [](TempRepo& r) {
       commit_base(r);
       r.remove("f.txt");
     },
     PartialAction::Stage,
     0,
     {"-l1", "-l2"}},
    {"PartlyStagedFileStagesAgainstTheIndex",
     [](TempRepo& r) {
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
       r.write("f.txt", numbered(1, 8, "\r\n"));
       r.write("other.txt", "untouched\n");
       r.commit_all("base");
       r.write("f.txt", replace_line(numbered(1, 8, "\r\n"), 3, "three\r\nmore\r\n"));
     },
     PartialAction::Discard,
     0,
     {"+more"}},
    {"DiscardLinesOfUntrackedFile",
     [](TempRepo& r) {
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
       commit_base(r);
       r.remove("f.txt");
     },
     PartialAction::Discard,
     0,
     {"-l4", "-l5"}},
    {"DiscardNewSideWithoutFinalNewline",
     [](TempRepo& r) {
       commit_base(r);
       r.write("f.txt", numbered(1, 29) + "l30");
     },
     PartialAction::Discard,
     0,
     {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PartialTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What is refused, and that a refusal writes nothing.
struct Refusal {
  const char* name;
  std::function<void(TempRepo&)> setup;
  std::function<void(TempRepo&)> after_diff;  // a change made while the diff is on screen
  PartialOutcome expected;
  const char* path = "f.txt";
};

const Refusal kRefusals[] = {
    {"FileChangedOnDisk", three_hunks, [](TempRepo& r) { r.write("f.txt", r.read("f.txt") + "more\n"); },
     PartialOutcome::Stale},
    {"SameLinesDifferentEnding", three_hunks,
     [](TempRepo& r) {
       auto t = r.read("f.txt");
       t.pop_back();
       r.write("f.txt", t);
     },
     PartialOutcome::Stale},
    {"IndexChangedMeanwhile", three_hunks, [](TempRepo& r) { r.git("add", "f.txt"); }, PartialOutcome::Stale},
    {"SymbolicLink",
     [](TempRepo& r) {
       commit_base(r);
       r.symlink("f.txt", "link");
       r.commit_all("link");
       r.remove("link");
       r.symlink("other.txt", "link");
     },
     nullptr, PartialOutcome::WholeFileOnly, "link"},
    {"LineEndingFilter",
     [](TempRepo& r) {
       commit_base(r);
       r.write(".gitattributes", "*.txt text eol=crlf\n");
       r.git("add", ".gitattributes");
       r.write("f.txt", replace_line(kBase, 4, "four\n"));
     },
     nullptr, PartialOutcome::WholeFileOnly},
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class PartialRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(PartialRefusals, NothingIsWritten) {
  const Refusal& c = GetParam();
  TempRepo r;
  c.setup(r);
  auto repo = open(r);
  auto shown = repo.read_diff(c.path, false, kCompactContext);
  ASSERT_TRUE(shown && *shown);
  auto basis = read_diff_basis(repo, c.path, false);
  ASSERT_TRUE(basis);
  if (c.after_diff) c.after_diff(r);
  const std::string index_before = r.git("ls-files", "-s");
  const std::string work_before = r.read(c.path);
  std::vector<LineRef> all;
  for (std::uint32_t h = 0; h < (**shown).hunks.size(); ++h) {
    auto l = hunk_lines(**shown, h);
    all.insert(all.end(), l.begin(), l.end());
  }
  if (all.empty()) all.push_back(LineRef{0, 0});
  for (auto action : {PartialAction::Stage, PartialAction::Discard}) {
    auto outcome = apply_partial(repo, PartialRequest{c.path, action, **shown, *basis, all});
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(*outcome, c.expected);
  }
  EXPECT_EQ(r.git("ls-files", "-s"), index_before);
  EXPECT_EQ(r.read(c.path), work_before);
}

INSTANTIATE_TEST_SUITE_P(Cases, PartialRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PartialStage, BinaryOversizedAndEmptyPicksAreRefusedBeforeReading) {
  TempRepo r;
  commit_base(r);
  auto repo = open(r);
  DiffContent binary{"f.txt", {}};
  binary.binary = true;
  DiffContent large{"f.txt", {}};
  large.too_large = true;
  DiffContent context_only{"f.txt", {DiffHunk{"@@ -1,1 +1,1 @@", {ctx("l1", 1, 1)}}}};
  struct {
    DiffContent shown;
    std::vector<LineRef> lines;
    PartialOutcome expected;
  } cases[] = {
      {binary, {{0, 0}}, PartialOutcome::Binary},
      {large, {{0, 0}}, PartialOutcome::TooLarge},
      {context_only, {{0, 0}}, PartialOutcome::NothingPicked},
      {context_only, {}, PartialOutcome::NothingPicked},
  };
  for (const auto& c : cases) {
    auto outcome = apply_partial(repo, PartialRequest{"f.txt", PartialAction::Stage, c.shown, {}, c.lines});
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, c.expected);
  }
}

TEST(PartialStage, BinaryContentFoundOnDiskIsRefused) {
  // The diff on screen was text; the basis check would catch the change too, but a side that
  // is binary must be refused even when the caller's diff claims lines.
  TempRepo r;
  commit_base(r);
  r.write("f.txt", std::string("l1\n\0bin\n", 8));
  auto repo = open(r);
  auto basis = read_diff_basis(repo, "f.txt", false);
  ASSERT_TRUE(basis);
  DiffContent claimed{"f.txt", {DiffHunk{"@@ -1,1 +1,1 @@", {del("l1", 1), add("x", 1)}}}};
  auto outcome = apply_partial(repo, PartialRequest{"f.txt", PartialAction::Stage, claimed, *basis, {{0, 0}}});
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, PartialOutcome::Binary);
}

TEST(PartialStage, DiscardKeepsTheWorkingFilesPermissionsAndLeavesNoTemporaryFile) {
  TempRepo r;
  commit_base(r);
  r.write("f.txt", replace_line(kBase, 3, "three\n"));
  ASSERT_EQ(::chmod((r.path() / "f.txt").c_str(), 0750), 0);
  auto repo = open(r);
  auto shown = repo.read_diff("f.txt", false, kCompactContext);
  auto basis = read_diff_basis(repo, "f.txt", false);
  ASSERT_TRUE(shown && *shown && basis);
  auto outcome =
      apply_partial(repo, PartialRequest{"f.txt", PartialAction::Discard, **shown, *basis, hunk_lines(**shown, 0)});
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(*outcome, PartialOutcome::Done);
  EXPECT_EQ(r.read("f.txt"), kBase);
  struct stat st {};
  ASSERT_EQ(::stat((r.path() / "f.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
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
  EXPECT_EQ(basis->old_id, basis->new_id);
  DiffContent shown{"f.txt", {DiffHunk{"@@ -1,1 +1,1 @@", {del("l1", 1), add("l1", 1)}}}};
  auto outcome = apply_partial(repo, PartialRequest{"f.txt", PartialAction::Stage, shown, *basis, {{0, 0}, {0, 1}}});
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, PartialOutcome::WholeFileOnly);
  EXPECT_EQ(r.git("diff", "--cached"), "");
}

}  // namespace
}  // namespace quor::git
