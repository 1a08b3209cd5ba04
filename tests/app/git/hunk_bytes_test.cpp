// Hunk and line actions start from the diff as the Git tab holds it: prepared for drawing, its
// tabs expanded and its control characters and invalid bytes made visible, so its text is not
// the file's. Whatever the lines hold, the index and the working file must come out as git's
// own `apply` of the same edited patch makes them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/base/highlighted_diff.h"
#include "core/utf8.h"
#include "git/partial_stage.h"
#include "git/repo.h"
#include "gitfix/git_fixture.h"
#include "gitfix/patch_oracle.h"

namespace quor {
namespace {

using gitfix::PatchAction;
using gitfix::TempRepo;

// A file of 30 lines, each made by `line`, changed at line 4 and at line 20 (which gains a line
// after it): two hunks.
struct Content {
  const char* name;
  std::function<std::string(const std::string&)> line;  // one line's text, without its "\n"
  const char* attributes = nullptr;                     // .gitattributes, when any
};

std::string file_of(const Content& c, bool changed) {
  std::string s;
  for (int i = 1; i <= 30; ++i) {
    if (changed && i == 4) s += c.line("four") + "\n";
    else if (changed && i == 20) s += c.line("twenty") + "\n" + c.line("more") + "\n";
    else s += c.line("l" + std::to_string(i)) + "\n";
  }
  return s;
}

const Content kContents[] = {
    {"Tabs", [](const std::string& t) { return "\t" + t + "\t{"; }},
    {"Crlf", [](const std::string& t) { return t + "\r"; }},
    {"LoneCr", [](const std::string& t) { return t + "\rover"; }},
    {"Controls", [](const std::string& t) { return "\x1b[1m" + t + "\x07\x7f"; }},
    {"InvalidUtf8", [](const std::string& t) { return t + "\xff\xfe"; }},
    {"TextAutoFilter", [](const std::string& t) { return "\t" + t + "\r"; }, "* text=auto\n"},
};

struct Act {
  const char* name;
  PatchAction action;
  bool one_line;  // only the line "more" of hunk 1, else all of hunk 1
};

const Act kActs[] = {
    {"StageHunk", PatchAction::Stage, false},
    {"StageLine", PatchAction::Stage, true},
    {"UnstageHunk", PatchAction::Unstage, false},
    {"DiscardLine", PatchAction::Discard, true},
};

void set_up(TempRepo& r, const Content& c, const Act& a) {
  if (c.attributes) r.write(".gitattributes", c.attributes);
  r.write("f.txt", file_of(c, false));
  r.commit_all("base");
  r.write("f.txt", file_of(c, true));
  if (a.action == PatchAction::Unstage) r.git("add", "f.txt");
}

class HunkBytes : public ::testing::TestWithParam<std::tuple<Content, Act>> {};

TEST_P(HunkBytes, ActionsOnTheDrawnDiffMatchGitApply) {
  const auto& [content, act] = GetParam();
  TempRepo mine, twin;
  set_up(mine, content, act);
  set_up(twin, content, act);
  const std::string work_before = gitfix::work_state(mine, "f.txt");
  const std::string index_before = mine.git("ls-files", "-s");

  auto repo = git::open_repo(mine.path());
  ASSERT_TRUE(repo) << repo.error().message;
  const bool staged = act.action == PatchAction::Unstage;
  auto raw = repo->read_diff("f.txt", staged, git::kCompactContext);
  ASSERT_TRUE(raw && *raw && (**raw).hunks.size() == 2) << "two hunks to act on";
  auto basis = git::read_diff_basis(*repo, "f.txt", staged);
  ASSERT_TRUE(basis) << basis.error().message;
  // The line "more", found in the file's own diff (the drawn one no longer holds its text).
  std::vector<git::LineRef> lines;
  const std::string more = gitfix::strip_cr(utf8::replace_invalid(content.line("more")));
  const auto& hunk = (**raw).hunks[1].lines;
  for (std::uint32_t i = 0; i < hunk.size(); ++i)
    if (hunk[i].kind == git::LineKind::Added && gitfix::strip_cr(hunk[i].content) == more) lines.push_back({1, i});
  ASSERT_EQ(lines.size(), 1u);

  const HighlightedDiff drawn = prepare_diff(std::move(**raw), true);
  const auto action = static_cast<git::PartialAction>(act.action);
  auto req = act.one_line ? git::partial_request("f.txt", action, drawn.diff, *basis, git::kCompactContext, {}, lines)
                          : git::partial_request("f.txt", action, drawn.diff, *basis, git::kCompactContext, {1}, {});
  auto outcome = git::apply_partial(*repo, req);
  ASSERT_TRUE(outcome) << outcome.error().message;
  ASSERT_EQ(*outcome, git::PartialOutcome::Done);

  const std::vector<std::string> picks = act.one_line
                                             ? std::vector<std::string>{"+" + gitfix::strip_cr(content.line("more"))}
                                             : std::vector<std::string>{};
  gitfix::git_apply(twin, act.action, gitfix::edited_patch(twin, act.action, "f.txt", 1, picks));

  EXPECT_EQ(mine.git("ls-files", "-s"), twin.git("ls-files", "-s")) << "before:\n" << index_before;
  EXPECT_EQ(gitfix::work_state(mine, "f.txt"), gitfix::work_state(twin, "f.txt"));
  if (act.action == PatchAction::Discard) EXPECT_EQ(mine.git("ls-files", "-s"), index_before);
  else EXPECT_EQ(gitfix::work_state(mine, "f.txt"), work_before);
}

INSTANTIATE_TEST_SUITE_P(Cases, HunkBytes,
                         ::testing::Combine(::testing::ValuesIn(kContents), ::testing::ValuesIn(kActs)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace quor
