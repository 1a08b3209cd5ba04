// The lane layout of the history list: one row per commit, built in one pass over the
// newest-first commit list with no look-ahead.
//
// A lane holds the id of the commit expected next in it. A commit takes the lowest lane
// waiting for it (or the lowest free one, or a new one); its lane then waits for its first
// parent, every further parent gets a lane of its own (Split), and other lanes that waited
// for the same commit end on its row (Join). Trailing free lanes are trimmed after each row,
// free lanes in the middle are reused.
//
//   ●╮     M   merge of A and B          column 0, splits {1}
//   ●│     A                             column 0          (lane 1 passes)
//   │●     B                             column 1          (lane 0 passes)
//   ●┤     C   both lanes waited for C   column 0, joins {1}
//
// A row stores only what happens on it: its node's lane, the lanes that end there and the
// lanes that start there. The lines that merely pass through are what the rows above left
// waiting, so a row costs what it changes, not the number of open lanes: a merge of 20,000
// parents opens 20,000 lanes once, and each of the thousands of rows below it stays small.
// The passing lanes of any row are recovered from the rows above it (LaneIndex keeps a
// snapshot of the busy lanes every few dozen rows), and only the lanes a screen shows are
// turned into cells (`lane_slice`).
//
// The running layout finds a commit's lanes by its id in a hash map and the lowest free lane
// in an ordered set, so laying out a commit costs its parents and joins, not the lanes open.
//
// Drawing: each cell is one terminal column; a Join or Split also turns the free cells
// between it and the node into "─", while busy lanes keep their "│". Colours follow the lane
// position (`lane_color`), not the branch; the UI draws the node bold when the row is HEAD's
// commit and dim otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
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
  CommitInfo commit;
  std::uint32_t column = 0;  // the lane of the commit's node
  std::uint32_t width = 0;   // the lanes this row spans (node, joins, splits and passing lines)
  // Lanes that end on this row, ascending. A lane can both end and start again on the same
  // row (a join whose lane a further parent takes): it is then drawn as the start.
  std::vector<std::uint32_t> joins;
  // Lanes that start on this row toward the second, third, ... parent, in parent order.
  std::vector<std::uint32_t> splits;

  friend bool operator==(const GraphRow&, const GraphRow&) = default;
};

// A set of lanes, one bit each.
class LaneBits {
 public:
  bool test(std::size_t lane) const { return lane / 64 < words_.size() && (words_[lane / 64] >> (lane % 64) & 1u); }
  void set(std::size_t lane);
  void reset(std::size_t lane);
  // Whether any lane in [from, to) is in the set.
  bool any(std::size_t from, std::size_t to) const;
  std::size_t capacity_words() const { return words_.size(); }

  friend bool operator==(const LaneBits&, const LaneBits&) = default;

 private:
  std::vector<std::uint64_t> words_;
};

// The lanes busy after `row`, given those busy before it.
void step_lanes(LaneBits& busy, const GraphRow& row);

// The layout as a running state, for a history that arrives in pages: `add` lays out the next
// commits where the previous call stopped, so the rows of page after page are exactly those
// of one build over the whole list. The state is what the lanes wait for, so it travels with
// a page request.
class LaneLayout {
 public:
  std::vector<GraphRow> add(std::vector<CommitInfo> commits);
  // Lanes open after the last row (the highest busy lane + 1).
  std::size_t width() const { return busy_.size(); }

  friend bool operator==(const LaneLayout&, const LaneLayout&) = default;

 private:
  std::uint32_t take_free_lane();
  void free_lane(std::uint32_t lane);

  // Commit id -> the lanes waiting for it, in the order they started waiting.
  std::unordered_map<std::string, std::vector<std::uint32_t>> waiting_;
  std::vector<bool> busy_;        // per lane; the last one is always busy
  std::set<std::uint32_t> free_;  // the free lanes below busy_.size()
};

// One row per commit, same order: a fresh LaneLayout over the whole list. Takes the list by
// value: callers that no longer need it move it in and no commit is copied.
std::vector<GraphRow> build_graph(std::vector<CommitInfo> commits);

// The busy lanes before any row of a list, found from snapshots taken every kEvery rows (built
// as far as asked, on first use). `reset` after the rows are replaced; rows appended below keep
// the snapshots valid. A snapshot whose row no longer holds the commit it was taken at is
// rebuilt, so a list replaced without a reset gives right answers, only slower once.
class LaneIndex {
 public:
  static constexpr std::size_t kEvery = 64;
  // The lanes busy just before `rows[index]` (index may equal rows.size(): after the last).
  LaneBits before(const std::vector<GraphRow>& rows, std::size_t index);
  void reset() {
    marks_.clear();
    mark_ids_.clear();
  }
  std::size_t snapshots() const { return marks_.size(); }

 private:
  std::vector<LaneBits> marks_;        // marks_[k]: before row k * kEvery
  std::vector<std::string> mark_ids_;  // the commit of that row ("" past the end)
};

// What a row draws in the lanes [first, first + count): one cell and one glyph per lane (both
// passes of the glyph rules applied; lanes beyond the row's width are Empty), and whether the
// row has something in the lanes folded away on either side.
struct LaneSlice {
  std::vector<LaneCell> cells;
  std::vector<std::string_view> glyphs;  // UTF-8, static storage
  bool more_left = false;                // a line, connector or the node left of `first`
  bool more_right = false;               // ... at or right of first + count
  bool node_left = false;                // the node itself is folded away on that side
  bool node_right = false;
};
LaneSlice lane_slice(const GraphRow& row, const LaneBits& busy_before, std::size_t first, std::size_t count);

// Every cell of a row (lane 0 to its width), for tests and tools; the screen asks for slices.
std::vector<LaneCell> row_cells(const GraphRow& row, const LaneBits& busy_before);

// One glyph (UTF-8, static storage) per cell, both passes applied.
std::vector<std::string_view> render_lane_chars(const std::vector<LaneCell>& cells);

// The terminal's named colours the lanes cycle through, in this order.
enum class LaneColor : std::uint8_t { Cyan, Magenta, Green, Yellow, Blue, Red };
LaneColor lane_color(std::size_t lane);

}  // namespace quor::git
