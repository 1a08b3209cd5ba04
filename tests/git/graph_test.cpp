// Lane layout and lane glyphs on hand-made, newest-first commit lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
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

std::string joined(const std::vector<std::string_view>& glyphs) {
  std::string s;
  for (std::string_view g : glyphs) s += g;
  return s;
}

// Every row's cells, each drawn in full: the lines passing through come from the rows above.
std::vector<std::vector<LaneCell>> all_cells(const std::vector<GraphRow>& rows) {
  std::vector<std::vector<LaneCell>> out;
  LaneBits busy;
  for (const GraphRow& r : rows) {
    out.push_back(row_cells(r, busy));
    step_lanes(busy, r);
  }
  return out;
}

std::vector<std::string> drawn(const std::vector<GraphRow>& rows) {
  std::vector<std::string> out;
  for (const auto& cells : all_cells(rows)) out.push_back(joined(render_lane_chars(cells)));
  return out;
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
    const auto lines = drawn(rows);
    const auto cells = all_cells(rows);
    LaneBits busy;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(lines[i], k.rows[i]) << k.name << " row " << i;
      EXPECT_EQ(rows[i].column, k.columns[i]) << k.name << " row " << i;
      EXPECT_EQ(rows[i].commit, k.commits[i]) << k.name << " row " << i;
      EXPECT_EQ(cells[i][rows[i].column].kind, Kind::CommitNode) << k.name << " row " << i;
      // The glyphs of the cells and those of a slice of the whole row agree.
      const LaneSlice slice = lane_slice(rows[i], busy, 0, rows[i].width);
      EXPECT_EQ(joined(slice.glyphs), k.rows[i]) << k.name << " row " << i;
      EXPECT_FALSE(slice.more_left || slice.more_right) << k.name << " row " << i;
      step_lanes(busy, rows[i]);
    }
  }
}

TEST(BuildGraph, EmptyListGivesNoRows) { EXPECT_THAT(build_graph({}), IsEmpty()); }

TEST(BuildGraph, JoinAndSplitCellsPointAtTheNode) {
  // Two children wait for m in lanes 0 and 1; m's second parent takes lane 1, freed by the
  // join on the same row, so that cell is a Split, not a Join.
  auto rows = build_graph({C("a", {"m"}), C("b", {"m"}), C("m", {"p", "q"}), C("p"), C("q")});
  EXPECT_THAT(all_cells(rows)[2], ElementsAre(LaneCell{Kind::CommitNode, 0}, LaneCell{Kind::Split, 0}));
  EXPECT_EQ(drawn(rows)[2], "●╮");

  auto gap = build_graph({C("x", {"c"}), C("y", {"w"}), C("z", {"c"}), C("w"), C("c")});
  EXPECT_THAT(all_cells(gap)[4],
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
    EXPECT_EQ(rows[i].width, i + 1);
    EXPECT_EQ(rows[i].column, i);
  }
  EXPECT_EQ(drawn(rows)[9], "●┤┤┤┤┤┤┤┤");
  EXPECT_EQ(drawn(rows)[10], "●");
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
    widest = std::max<std::size_t>(widest, r.width);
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

// The layout as first written: every row holds one cell per open lane, lanes found by a scan.
// Slow on wide histories, and plain enough to check the compact rows against.
std::vector<std::vector<LaneCell>> reference_cells(const std::vector<CommitInfo>& commits) {
  std::vector<std::optional<std::string>> lanes;
  std::vector<std::vector<LaneCell>> out;
  auto lowest_free = [&] {
    std::size_t i = 0;
    while (i < lanes.size() && lanes[i]) ++i;
    return i;
  };
  for (const CommitInfo& c : commits) {
    std::size_t column = lanes.size();
    for (std::size_t i = 0; i < lanes.size() && column == lanes.size(); ++i)
      if (lanes[i] == c.id) column = i;
    if (column == lanes.size()) column = lowest_free();
    if (column == lanes.size()) lanes.emplace_back();
    std::vector<LaneCell> cells(lanes.size());
    for (std::size_t i = 0; i < lanes.size(); ++i) cells[i] = {lanes[i] ? Kind::Pass : Kind::Empty, column};
    cells[column].kind = Kind::CommitNode;
    for (std::size_t i = column + 1; i < lanes.size(); ++i)
      if (lanes[i] == c.id) {
        cells[i].kind = Kind::Join;
        lanes[i].reset();
      }
    if (c.parents.empty()) lanes[column].reset();
    else lanes[column] = c.parents.front();
    for (std::size_t p = 1; p < c.parents.size(); ++p) {
      const std::size_t lane = lowest_free();
      if (lane == lanes.size()) lanes.emplace_back();
      lanes[lane] = c.parents[p];
      if (cells.size() <= lane) cells.resize(lane + 1, LaneCell{Kind::Empty, column});
      cells[lane] = {Kind::Split, column};
    }
    out.push_back(std::move(cells));
    while (!lanes.empty() && !lanes.back()) lanes.pop_back();
  }
  return out;
}

// Many branches open at once and merged late, in a shuffled order: dozens of lanes, joins across
// free lanes, splits into freed lanes.
std::vector<CommitInfo> wide_history(std::size_t branches, std::size_t depth) {
  std::vector<CommitInfo> out;
  std::vector<std::string> parents;
  for (std::size_t b = 0; b < branches; ++b) parents.push_back("b" + std::to_string(b) + "_0");
  out.push_back(C("merge", parents));
  for (std::size_t d = 0; d < depth; ++d)
    for (std::size_t k = 0; k < branches; ++k) {
      const std::size_t b = (k * 7 + d) % branches;
      std::vector<std::string> ps{"b" + std::to_string(b) + "_" + std::to_string(d + 1)};
      if (d % 3 == 1 && b % 4 == 0)
        ps.push_back("b" + std::to_string((b + 5) % branches) + "_" + std::to_string(d + 2));
      out.push_back(C("b" + std::to_string(b) + "_" + std::to_string(d), ps));
    }
  for (std::size_t b = 0; b < branches; ++b)
    out.push_back(C("b" + std::to_string(b) + "_" + std::to_string(depth), {"base"}));
  out.push_back(C("base"));
  return out;
}

TEST(LaneLayout, CompactRowsDrawWhatFullRowsDrew) {
  gitfix::TempRepo fixture;
  fixture.fast_import(gitfix::tangled_history(1500));
  auto repo = open_repo(fixture.path());
  ASSERT_TRUE(repo) << repo.error().message;
  auto tangled = repo->list_commits(SIZE_MAX);
  ASSERT_TRUE(tangled);
  for (const auto& commits : {*tangled, wide_history(40, 12), wide_history(7, 30)}) {
    const auto expected = reference_cells(commits);
    const auto rows = build_graph(commits);
    ASSERT_EQ(rows.size(), expected.size());
    std::size_t widest = 0;
    LaneBits busy;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      ASSERT_EQ(rows[i].width, expected[i].size()) << "row " << i;
      ASSERT_EQ(row_cells(rows[i], busy), expected[i]) << "row " << i;
      widest = std::max(widest, expected[i].size());
      // Any window of the row: the same cells and glyphs as the whole row's, and the folded
      // sides marked exactly when they hold something.
      const auto glyphs = render_lane_chars(expected[i]);
      for (const std::size_t first : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{17}})
        for (const std::size_t count : {std::size_t{1}, std::size_t{4}, std::size_t{9}}) {
          const LaneSlice slice = lane_slice(rows[i], busy, first, count);
          ASSERT_EQ(slice.cells.size(), count);
          bool left = false, right = false;
          for (std::size_t k = 0; k < glyphs.size(); ++k) {
            if (k < first) left |= glyphs[k] != " ";
            else if (k >= first + count) right |= glyphs[k] != " ";
            else {
              ASSERT_EQ(slice.cells[k - first].kind, expected[i][k].kind) << "row " << i << " lane " << k;
              ASSERT_EQ(slice.glyphs[k - first], glyphs[k]) << "row " << i << " lane " << k;
            }
          }
          for (std::size_t k = std::max(first, glyphs.size()); k < first + count; ++k)
            ASSERT_EQ(slice.glyphs[k - first], " ");
          EXPECT_EQ(slice.more_left, left) << "row " << i << " window " << first << "+" << count;
          EXPECT_EQ(slice.more_right, right) << "row " << i << " window " << first << "+" << count;
          EXPECT_EQ(slice.node_left, rows[i].column < first);
          EXPECT_EQ(slice.node_right, rows[i].column >= first + count);
        }
      step_lanes(busy, rows[i]);
    }
    EXPECT_GE(widest, 5u);
  }
}

// A merge of thousands of parents opens thousands of lanes at once; the rows below it store
// only what changes on them (no cell per open lane), and a screen's slice is as wide as asked.
TEST(LaneLayout, RowsCostWhatChangesOnThemNotTheLanesOpen) {
  constexpr std::size_t kParents = 5000;
  std::vector<CommitInfo> commits;
  std::vector<std::string> parents;
  for (std::size_t p = 0; p < kParents; ++p) parents.push_back("p" + std::to_string(p));
  commits.push_back(C("octopus", parents));
  for (std::size_t p = 0; p < kParents; ++p) commits.push_back(C("p" + std::to_string(p), {"base"}));
  commits.push_back(C("base"));
  const auto rows = build_graph(commits);
  ASSERT_EQ(rows.size(), kParents + 2);
  EXPECT_EQ(rows[0].width, kParents);
  EXPECT_EQ(rows[0].splits.size(), kParents - 1);
  std::size_t stored = 0;
  for (std::size_t i = 1; i + 1 < rows.size(); ++i) stored += rows[i].joins.size() + rows[i].splits.size();
  EXPECT_EQ(stored, 0u) << "a parent's row opens and closes nothing: its lane goes on to the base";
  EXPECT_EQ(rows.back().joins.size(), kParents - 1);

  LaneIndex index;
  const LaneBits busy = index.before(rows, kParents / 2);
  const LaneSlice slice = lane_slice(rows[kParents / 2], busy, 100, 6);
  EXPECT_EQ(slice.cells.size(), 6u);
  EXPECT_EQ(joined(slice.glyphs), "││││││");
  EXPECT_TRUE(slice.node_right);
  EXPECT_TRUE(slice.more_left && slice.more_right);
  EXPECT_LE(index.snapshots(), kParents / LaneIndex::kEvery + 1);
}

TEST(LaneIndex, RandomAccessMatchesTheRowsInOrderAndSurvivesAReplacedList) {
  const auto commits = wide_history(23, 20);
  auto rows = build_graph(commits);
  std::vector<LaneBits> in_order;
  LaneBits busy;
  for (const GraphRow& r : rows) {
    in_order.push_back(busy);
    step_lanes(busy, r);
  }
  in_order.push_back(busy);
  LaneIndex index;
  for (const std::size_t i : {std::size_t{300}, std::size_t{5}, std::size_t{64}, std::size_t{63}, rows.size(),
                              std::size_t{129}, std::size_t{0}, std::size_t{200}})
    ASSERT_EQ(index.before(rows, i), in_order[i]) << i;

  // Fewer rows (the pages beyond the first dropped), then other rows in their place without a
  // reset: still the right lanes.
  rows.resize(100);
  EXPECT_EQ(index.before(rows, 100), in_order[100]);
  rows = build_graph(wide_history(9, 40));
  LaneBits fresh;
  for (std::size_t i = 0; i < 250; ++i) step_lanes(fresh, rows[i]);
  EXPECT_EQ(index.before(rows, 250), fresh);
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
