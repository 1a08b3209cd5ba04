// The commit panel's rows, drawn from a plain state (no App, no threads), and its click regions.
#include "ui/commit/commit_panel.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "appfix/app_fixture.h"
#include "tui/buffer.h"

namespace quor::ui::commit_panel {
namespace {

// Everything a test reads back from one render: the trimmed text of each row, the click regions
// registered while drawing, and the cursor the frame was left with, if any.
struct Drawn {
  std::vector<std::string> rows;
  std::vector<tui::Color> first_fg;  // the colour of each row's first character
  std::size_t failure_scroll = 0;    // as drawing left it
  std::optional<tui::Position> cursor;
  HitTestRegistry hits;
};

// Draws the panel with the dark theme into a fresh buffer at the origin. Trailing blanks are
// trimmed from each row so tests can compare whole rows exactly.
Drawn draw(const CommitState& c, std::uint16_t w = 40, std::uint16_t h = 12) {
  tui::Buffer buf(tui::Rect{0, 0, w, h});
  tui::Frame f(buf);
  Drawn d;
  std::size_t scroll = c.scroll;
  std::uint16_t wrap = 0;
  // render is handed d.failure_scroll itself, so any clamping it does can be read afterwards. For
  // example, the six-line failure test sets the maximum and reads back 2.
  d.failure_scroll = c.failure_scroll;
  const Theme theme = Theme::dark();
  render(f, d.hits, c, {scroll, wrap, d.failure_scroll}, PanelLook{theme, true, std::nullopt, nullptr},
         tui::Rect{0, 0, w, h});
  for (std::uint16_t y = 0; y < h; ++y) {
    std::string r = buf.row_text(y);
    while (!r.empty() && r.back() == ' ') r.pop_back();
    d.rows.push_back(r);
    // Column 0 is the blank margin every row starts with, so column 1 holds the first character of
    // text.
    d.first_fg.push_back(buf.cell(1, y)->fg);
  }
  d.cursor = f.cursor();
  return d;
}

// There are three outcomes: no region gives nullopt, a region with a command gives its id, and any
// other region, which takes the click but runs nothing, gives "(nothing)".
std::optional<std::string> command_at(const Drawn& d, std::uint16_t x, std::uint16_t y) {
  auto a = d.hits.hit_test(x, y);
  if (!a) return std::nullopt;
  if (const auto* c = std::get_if<click::Command>(&*a)) return c->command.id;
  return std::string("(nothing)");
}

CommitState sample() {
  CommitState c;
  c.open = true;
  c.text = "Fix the parser\n\nIt broke on tabs.";
  // The cursor sits after the last byte, which the drawing puts at (18, 5): one margin column plus
  // the 17 characters of "It broke on tabs.".
  c.cursor = c.text.size();
  c.facts = CommitFacts{3, 0, "main", std::nullopt};
  return c;
}

TEST(CommitPanel, SubjectRuleBodyMeterAndFooter) {
  appfix::Isolated env;
  const Drawn d = draw(sample());
  EXPECT_NE(d.rows[0].find("Commit"), std::string::npos) << d.rows[0];
  EXPECT_NE(d.rows[0].find("[ ] Amend"), std::string::npos) << d.rows[0];
  EXPECT_NE(d.rows[1].find("14/50"), std::string::npos) << d.rows[1];
  EXPECT_EQ(d.rows[2], " Fix the parser");
  // The seven bytes are the margin space and two rule characters of three UTF-8 bytes each.
  EXPECT_EQ(d.rows[3].substr(0, 7), " ──") << "the rule under the subject";
  EXPECT_EQ(d.rows[4], "");
  EXPECT_EQ(d.rows[5], " It broke on tabs.");
  EXPECT_EQ(d.rows[11], " 3 files staged · on main");
  ASSERT_TRUE(d.cursor);
  EXPECT_EQ(*d.cursor, (tui::Position{18, 5}));
  // The buttons run the table's rows; the rest of the panel swallows clicks.
  std::vector<std::string> ids;
  // Runs of the same answer are collapsed, so the list gives the order of regions across row 0,
  // gaps included.
  for (std::uint16_t x = 0; x < 40; ++x)
    if (auto id = command_at(d, x, 0); id && (ids.empty() || ids.back() != *id)) ids.push_back(*id);
  EXPECT_EQ(ids, (std::vector<std::string>{"(nothing)", "commit.toggleAmend", "(nothing)", "commit.run", "(nothing)",
                                           "commit.close", "(nothing)"}));
  // A point inside the message body hits a region too, but not one with a command.
  EXPECT_EQ(command_at(d, 5, 6), "(nothing)");
}

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(CommitPanel, StatesTheFooterAndMeterTell) {
  appfix::Isolated env;
  struct Case {
    const char* name;
    std::function<void(CommitState&)> change;
    std::string footer;
    std::string meter;
  };
  // Eighty characters followed by a newline, so the meter counts only the subject line. A subject
  // of 73 characters already shows the "> 72" mark, while 25 does not.
  const std::string long_subject(80, 'x');
  const Case cases[] = {
      {"one file", [](CommitState& c) { c.facts.staged = 1; }, "1 file staged · on main", "14/50"},
      {"amend, pushed",
       [](CommitState& c) {
         c.amend = true;
         // Nothing ahead of the upstream is what adds the force-push warning. The next case, two
         // ahead, gets only "amending HEAD".
         c.facts.ahead_behind = std::pair<std::size_t, std::size_t>{0, 0};
       },
       "3 files staged · on main · amending HEAD · already pushed: a force push will be needed", "14/50"},
      {"amend, not pushed",
       [](CommitState& c) {
         c.amend = true;
         c.facts.ahead_behind = std::pair<std::size_t, std::size_t>{2, 0};
       },
       "3 files staged · on main · amending HEAD", "14/50"},
      {"merge", [](CommitState& c) { c.pending = commit::Pending::Merge; },
       "3 files staged · on main · concluding a merge", "14/50"},
      {"cherry-pick",
       [](CommitState& c) {
         c.pending = commit::Pending::CherryPick;
         c.picked_author = "Ada <ada@example.invalid>";
       },
       "3 files staged · on main · concluding a cherry-pick · author stays Ada <ada@example.invalid>", "14/50"},
      {"revert", [](CommitState& c) { c.pending = commit::Pending::Revert; },
       "3 files staged · on main · concluding a revert", "14/50"},
      {"new branch", [](CommitState& c) { c.unborn = true; }, "3 files staged · on main · its first commit", "14/50"},
      {"detached",
       [](CommitState& c) {
         c.detached = true;
         c.facts.branch = "HEAD";
       },
       "3 files staged · on no branch (detached HEAD): the commit will belong to no branch", "14/50"},
      {"long subject", [&](CommitState& c) { c.text = long_subject + "\n"; }, "3 files staged · on main", "80/50 > 72"},
      // Characters are counted, not columns: a Chinese character is one though it is two wide.
      {"wide subject", [](CommitState& c) { c.text = "中文标题"; }, "3 files staged · on main", "4/50"},
      {"25 wide characters", [&](CommitState& c) { c.text = repeat("标", 25) + "\n"; }, "3 files staged · on main",
       "25/50"},
      {"73 wide characters", [&](CommitState& c) { c.text = repeat("标", 73); }, "3 files staged · on main",
       "73/50 > 72"},
      {"accented letters", [](CommitState& c) { c.text = "Cafe\u0301 e\u0301te\u0301"; }, "3 files staged · on main",
       "8/50"},
  };
  // Each case starts from a fresh sample, so no change carries over. In the accented case the
  // meter expects 8 for eleven code points, so the three combining accents are not counted.
  for (const Case& c : cases) {
    CommitState s = sample();
    c.change(s);
    EXPECT_EQ(footer_text(s), c.footer) << c.name;
    EXPECT_EQ(subject_meter(s), c.meter) << c.name;
  }
}

TEST(CommitPanel, GitsWordsAfterAFailureScrollAndTheRunningLineReplacesTheHint) {
  appfix::Isolated env;
  CommitState c = sample();
  // Six short lines, more than the failure area of an 80 by 20 panel shows at once.
  c.failure = "line 1\nline 2\nline 3\nline 4\nline 5\nline 6";
  Drawn d = draw(c, 80, 20);
  auto has = [](const Drawn& d, const std::string& s) {
    for (const auto& r : d.rows)
      if (r.find(s) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has(d, " git commit failed · 6 lines · PgUp/PgDn or the wheel scroll")) << d.rows[13];
  EXPECT_TRUE(has(d, "line 1"));
  EXPECT_FALSE(has(d, "line 6")) << "more than fits: the rest is below";
  c.failure_scroll = std::numeric_limits<std::size_t>::max();  // the end, as a failure starts
  d = draw(c, 80, 20);
  EXPECT_TRUE(has(d, "line 6"));
  EXPECT_FALSE(has(d, "line 1"));
  EXPECT_EQ(d.failure_scroll, 2u) << "kept clamped, so one step up shows line 2";
  // 5 << 20 is 5 × 1,048,576 bytes, which the header shows as 5.0 MiB.
  c.failure_dropped = 5u << 20;
  d = draw(c, 80, 20);
  EXPECT_TRUE(has(d, " git commit failed · 6 lines · 5.0 MiB earlier not kept · PgUp/PgDn")) << d.rows[13];
  EXPECT_TRUE(has(d, "Ctrl+Enter commit"));

  // With the failure cleared and a commit running, the running line and its seconds take the place
  // of the key hint.
  c.failure.reset();
  c.running = true;
  c.running_seconds = 4;
  d = draw(c, 60, 20);
  EXPECT_TRUE(has(d, "Committing… (hooks running) 4s")) << d.rows[18];
  EXPECT_FALSE(has(d, "Ctrl+Enter commit"));
  EXPECT_FALSE(d.cursor) << "no cursor while the message is being committed";
}

// Lines git will drop are drawn as comments, only where it drops them (commit.cleanup=strip),
// with the comment character the user set.
TEST(CommitPanel, CommentLinesLookLikeCommentsOnlyWhereGitDropsThem) {
  appfix::Isolated env;
  struct Case {
    commit::Cleanup cleanup;
    const char* comment;
    bool body_is_comment;  // "# body" and "; body"
  };
  const Case cases[] = {
      {commit::Cleanup::Default, "#", false},
      {commit::Cleanup::Strip, "#", true},
      {commit::Cleanup::Strip, ";", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.comment);
    CommitState c = sample();
    c.rules.cleanup = k.cleanup;
    c.rules.comment = k.comment;
    // The body's first line starts with the comment character, so only its colour depends on the
    // cleanup mode.
    c.text = std::string("Subject\n\n") + k.comment + " body\nplain";
    Drawn d = draw(c, 40, 12);
    const Theme theme = Theme::dark();
    // Rows: title, meter, subject, rule, blank, comment, plain.
    ASSERT_EQ(d.rows[5], std::string(" ") + k.comment + " body");
    // Under Default cleanup git keeps the line, so it must not be muted. Under Strip it must be
    // muted, whichever comment character is set.
    EXPECT_EQ(d.first_fg[5] == theme.muted, k.body_is_comment);
    EXPECT_EQ(d.first_fg[6], theme.text) << "an ordinary line";
  }
}

}  // namespace
}  // namespace quor::ui::commit_panel
