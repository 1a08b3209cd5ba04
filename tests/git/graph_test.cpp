// Lane layout and lane glyphs on hand-made, newest-first commit lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "git/graph.h"
#include "git/repo.h"
#include "gitfix/git_fixture.h"
#include "gitfix/history_fixture.h"

namespace quor::git {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Kind = LaneCell::Kind;

CommitInfo C(std::string id, std::vector<std::string> parents = {}) {
  CommitInfo c;
  c.id = std::move(id);
  c.parents = std::move(parents);
  return c;
}

std::string drawn(const GraphRow& row) {
  std::string s;
  for (std::string_view g : render_lane_chars(row.cells)) s += g;
  return s;
}

struct Case {
  const char* name;
  std::vector<CommitInfo> commits;
  std::vector<std::string> rows;  // drawn lanes, one per commit
  std::vector<std::size_t> columns;
};

TEST(BuildGraph, Shapes) {
  const Case cases[] = {
      {"linear", {C("c", {"b"}), C("b", {"a"}), C("a")}, {"●", "●", "●"}, {0, 0, 0}},
      {"merge on top",
       {C("m", {"a", "b"}), C("a", {"r"}), C("b", {"r"}), C("r")},
       {"●╮", "●│", "│●", "●┤"},
       {0, 0, 1, 0}},
      {"two tips, one parent", {C("a", {"c"}), C("b", {"c"}), C("c")}, {"●", "│●", "●┤"}, {0, 1, 0}},
      {"join across a free lane",
       {C("x", {"c"}), C("y", {"w"}), C("z", {"c"}), C("w"), C("c")},
       {"●", "│●", "││●", "│●│", "●─┤"},
       {0, 1, 2, 1, 0}},
      {"octopus",
       {C("o", {"a", "b", "c"}), C("a", {"r"}), C("b", {"r"}), C("c", {"r"}), C("r")},
       {"●╮╮", "●││", "│●│", "││●", "●┤┤"},
       {0, 0, 1, 2, 0}},
      {"connector over a busy lane",
       {C("x", {"y"}), C("z", {"w"}), C("y", {"p", "q"}), C("p"), C("w"), C("q")},
       {"●", "│●", "●│╮", "●││", " ●│", "  ●"},
       {0, 1, 0, 0, 1, 2}},
      {"split to the left",
       {C("t1", {"q"}), C("t2", {"m"}), C("q"), C("m", {"p1", "p2"}), C("p1"), C("p2")},
       {"●", "│●", "●│", "╭●", "│●", "●"},
       {0, 1, 0, 1, 1, 0}},
      {"parents beyond the list run off the bottom", {C("a", {"x"}), C("b", {"y"})}, {"●", "│●"}, {0, 1}},
      {"a root frees its lane", {C("r1"), C("t", {"u"}), C("u")}, {"●", "●", "●"}, {0, 0, 0}},
  };
  for (const Case& k : cases) {
    auto rows = build_graph(k.commits);
    ASSERT_EQ(rows.size(), k.commits.size()) << k.name;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(drawn(rows[i]), k.rows[i]) << k.name << " row " << i;
      EXPECT_EQ(rows[i].column, k.columns[i]) << k.name << " row " << i;
      EXPECT_EQ(rows[i].commit, k.commits[i]) << k.name << " row " << i;
      EXPECT_EQ(rows[i].cells[rows[i].column].kind, Kind::CommitNode) << k.name << " row " << i;
    }
  }
}

TEST(BuildGraph, EmptyListGivesNoRows) { EXPECT_THAT(build_graph({}), IsEmpty()); }

TEST(BuildGraph, JoinAndSplitCellsPointAtTheNode) {
  // Two children wait for m in lanes 0 and 1; m's second parent takes lane 1, freed by the
  // join on the same row, so that cell is a Split, not a Join.
  auto rows = build_graph({C("a", {"m"}), C("b", {"m"}), C("m", {"p", "q"}), C("p"), C("q")});
  EXPECT_THAT(rows[2].cells, ElementsAre(LaneCell{Kind::CommitNode, 0}, LaneCell{Kind::Split, 0}));
  EXPECT_EQ(drawn(rows[2]), "●╮");

  auto gap = build_graph({C("x", {"c"}), C("y", {"w"}), C("z", {"c"}), C("w"), C("c")});
  EXPECT_THAT(gap[4].cells,
              ElementsAre(LaneCell{Kind::CommitNode, 0}, LaneCell{Kind::Empty, 0}, LaneCell{Kind::Join, 0}));
}

TEST(BuildGraph, ManyParallelBranchesShareOneRootAndLanesAreTrimmedAfter) {
  std::vector<CommitInfo> commits;
  commits.reserve(11);
  for (int i = 0; i < 9; ++i) commits.push_back(C("tip" + std::to_string(i), {"root"}));
  commits.push_back(C("root"));
  commits.push_back(C("after"));  // unrelated root below: back to one lane
  auto rows = build_graph(commits);
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(rows[i].cells.size(), i + 1);
    EXPECT_EQ(rows[i].column, i);
  }
  EXPECT_EQ(drawn(rows[9]), "●┤┤┤┤┤┤┤┤");
  EXPECT_EQ(drawn(rows[10]), "●");
}

// A history shown page by page must look exactly as if it had been laid out in one pass: the
// lanes a page leaves open continue on the next. Checked on a real 5,000-commit history with
// forks, merges, octopus merges, several roots and clock skew, cut into pages of several sizes.
TEST(LaneLayout, PagesContinueExactlyAsOneLongLayout) {
  gitfix::TempRepo fixture;
  fixture.fast_import(gitfix::tangled_history(5000));
  auto repo = open_repo(fixture.path());
  ASSERT_TRUE(repo) << repo.error().message;
  auto all = repo->list_commits(SIZE_MAX);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 5000u);
  const std::vector<GraphRow> whole = build_graph(*all);
  std::size_t widest = 0, merges = 0;
  for (const GraphRow& r : whole) {
    widest = std::max(widest, r.cells.size());
    merges += r.commit.parents.size() > 1;
  }
  ASSERT_GE(widest, 5u) << "the fixture should need many lanes";
  ASSERT_GE(merges, 100u);

  for (const std::size_t page :
       {std::size_t{500}, std::size_t{1}, std::size_t{7}, std::size_t{499}, std::size_t{1234}}) {
    LaneLayout layout;
    std::vector<GraphRow> paged;
    for (std::size_t at = 0; at < all->size(); at += page) {
      const std::size_t end = std::min(all->size(), at + page);
      auto rows = layout.add(std::vector<CommitInfo>(all->begin() + static_cast<std::ptrdiff_t>(at),
                                                     all->begin() + static_cast<std::ptrdiff_t>(end)));
      // A copy of the state continues the same way (a page request carries it).
      LaneLayout copy = layout;
      EXPECT_EQ(copy, layout);
      paged.insert(paged.end(), rows.begin(), rows.end());
    }
    ASSERT_EQ(paged.size(), whole.size()) << "page " << page;
    for (std::size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(paged[i], whole[i]) << "page " << page << " row " << i;
  }

  // The repository's own pages continue the same order.
  HistoryOptions none;
  LaneLayout layout;
  for (std::size_t at = 0; at < 1500; at += 500) {
    auto page = repo->list_commits(at, 500, none);
    ASSERT_TRUE(page);
    auto rows = layout.add(std::move(*page));
    ASSERT_EQ(rows.size(), 500u);
    for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i], whole[at + i]) << at + i;
  }
}

TEST(LaneGlyphs, ConnectorsFillOnlyFreeCellsBetweenNodeAndEnd) {
  using L = LaneCell;
  struct GlyphCase {
    std::vector<LaneCell> cells;
    const char* drawn;
  };
  const GlyphCase cases[] = {
      {{L{Kind::CommitNode, 0}, L{Kind::Empty, 0}, L{Kind::Empty, 0}, L{Kind::Split, 0}}, "●──╮"},
      {{L{Kind::Split, 3}, L{Kind::Pass, 3}, L{Kind::Empty, 3}, L{Kind::CommitNode, 3}}, "╭│─●"},
      {{L{Kind::CommitNode, 0}, L{Kind::Pass, 0}, L{Kind::Empty, 0}, L{Kind::Join, 0}, L{Kind::Empty, 0}}, "●│─┤ "},
      {{}, ""},
  };
  for (const GlyphCase& k : cases) {
    std::string s;
    for (std::string_view g : render_lane_chars(k.cells)) s += g;
    EXPECT_EQ(s, k.drawn);
    EXPECT_EQ(render_lane_chars(k.cells).size(), k.cells.size());
  }
}

TEST(LaneGlyphs, ColoursRepeatEverySixLanes) {
  EXPECT_EQ(lane_color(0), LaneColor::Cyan);
  EXPECT_EQ(lane_color(5), LaneColor::Red);
  EXPECT_EQ(lane_color(8), lane_color(2));
  EXPECT_EQ(lane_color(8), LaneColor::Green);
  EXPECT_EQ(lane_color(static_cast<std::size_t>(-1)), lane_color(static_cast<std::size_t>(-1) % 6));
}

}  // namespace
}  // namespace quor::git
