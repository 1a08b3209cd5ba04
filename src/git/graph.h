// The lane layout of the history list: one row per commit, one cell per lane, built in one
// pass over the newest-first commit list with no look-ahead.
//
// A lane holds the id of the commit expected next in it. A commit takes the lowest lane
// waiting for it (or the lowest free one, or a new one); its lane then waits for its first
// parent, every further parent gets a lane of its own (Split), and other lanes that waited
// for the same commit end on its row (Join). Trailing free lanes are trimmed after each row,
// free lanes in the middle are reused.
//
//   ●╮     M   merge of A and B          cells: CommitNode, Split(target 0)
//   ●│     A                                    CommitNode, Pass
//   │●    B                                    Pass, CommitNode
//   ●┤     C   both lanes waited for C          CommitNode, Join(target 0)
//
// Drawing: each cell is one terminal column (`render_lane_chars`); a Join or Split also turns
// the free cells between it and the node into "─", while busy lanes keep their "│". Colours
// follow the lane position (`lane_color`), not the branch; the UI draws the node bold when
// the row is HEAD's commit and dim otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/log.h"

namespace quor::git {

struct LaneCell {
  enum class Kind : std::uint8_t { Empty = 0, Pass = 1, CommitNode = 2, Join = 3, Split = 4 };
  Kind kind = Kind::Empty;
  std::size_t target = 0;  // the row's column; meaningful for Join and Split

  friend bool operator==(const LaneCell&, const LaneCell&) = default;
};

struct GraphRow {
  std::vector<LaneCell> cells;  // lane 0 leftmost; rows may differ in width
  CommitInfo commit;
  std::size_t column = 0;  // the lane of the commit's node

  friend bool operator==(const GraphRow&, const GraphRow&) = default;
};

// The layout as a running state, for a history that arrives in pages: `add` lays out the next
// commits where the previous call stopped, so the rows of page after page are exactly those
// of one build over the whole list. The state is only what the lanes wait for (one id per
// lane, a handful even on wide histories), so it travels cheaply with a page request.
class LaneLayout {
 public:
  std::vector<GraphRow> add(std::vector<CommitInfo> commits);
  // The id each lane waits for, lane 0 first; no trailing free lanes.
  const std::vector<std::optional<std::string>>& lanes() const { return lanes_; }

  friend bool operator==(const LaneLayout&, const LaneLayout&) = default;

 private:
  std::vector<std::optional<std::string>> lanes_;
};

// One row per commit, same order: a fresh LaneLayout over the whole list. Takes the list by
// value: callers that no longer need it move it in and no commit is copied.
std::vector<GraphRow> build_graph(std::vector<CommitInfo> commits);

// One glyph (UTF-8, static storage) per cell, both passes applied.
std::vector<std::string_view> render_lane_chars(const std::vector<LaneCell>& cells);

// The terminal's named colours the lanes cycle through, in this order.
enum class LaneColor : std::uint8_t { Cyan, Magenta, Green, Yellow, Blue, Red };
LaneColor lane_color(std::size_t lane);

}  // namespace quor::git
