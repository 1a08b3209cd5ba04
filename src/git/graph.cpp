/*
 * Lays out the history graph and turns rows into drawable cells. LaneLayout::add walks commits
 * newest first, giving each a column, freeing the extra lanes that waited for it (joins) and
 * taking lanes for its further parents (splits), with `waiting_`, `busy_` and `free_` kept
 * consistent between pages. LaneBits and step_lanes replay those row changes as a busy-lane set.
 * LaneIndex caches such sets every kEvery rows, and lane_slice combines a row with the set before
 * it into cells and glyphs for the visible lanes.
 */
#include "git/graph.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace quor::git {

namespace {

using Kind = LaneCell::Kind;

// The lanes a row's connectors span: from the leftmost of its node, joins and splits to the
// rightmost. Joins are ascending, and so are splits (each takes the lowest free lane, and
// none is freed between them).
struct Span {
  std::size_t lo, hi;
};
// Uses only the ends of `joins` and `splits` because both are ascending; e.g. column 2, joins {4},
// splits {1, 5} gives lo 1, hi 5.
Span connector_span(const GraphRow& row) {
  std::size_t lo = row.column, hi = row.column;
  if (!row.joins.empty()) {
    lo = std::min<std::size_t>(lo, row.joins.front());
    hi = std::max<std::size_t>(hi, row.joins.back());
  }
  if (!row.splits.empty()) {
    lo = std::min<std::size_t>(lo, row.splits.front());
    hi = std::max<std::size_t>(hi, row.splits.back());
  }
  return {lo, hi};
}

std::string_view glyph(const LaneCell& cell, std::size_t lane, Span span) {
  switch (cell.kind) {
    // Only lanes strictly inside the span draw a connector; the ends hold the node, a join or a
    // split.
    case Kind::Empty: return lane > span.lo && lane < span.hi ? "─" : " ";
    case Kind::Pass: return "│";
    case Kind::CommitNode: return "●";
    case Kind::Join: return "┤";
    // A split left of the node curves one way, right of it the other: node 0, split lane 1 gives
    // "╮".
    case Kind::Split: return lane < cell.target ? "╭" : "╮";
  }
  return " ";
}

}  // namespace

void LaneBits::set(std::size_t lane) {
  // Growing only on set keeps the last word nonzero.
  if (lane / 64 >= words_.size()) words_.resize(lane / 64 + 1, 0);
  words_[lane / 64] |= std::uint64_t{1} << (lane % 64);
}

void LaneBits::reset(std::size_t lane) {
  if (lane / 64 < words_.size()) words_[lane / 64] &= ~(std::uint64_t{1} << (lane % 64));
  while (!words_.empty() && words_.back() == 0) words_.pop_back();
}

bool LaneBits::any(std::size_t from, std::size_t to) const {
  // Lanes past the stored words are never set, so the range is clamped to them.
  to = std::min(to, words_.size() * 64);
  while (from < to) {
    const std::size_t w = from / 64, bit = from % 64;
    std::uint64_t word = words_[w] >> bit;
    const std::size_t span = std::min<std::size_t>(64 - bit, to - from);
    // Shift drops lanes below `from`, the mask drops those at or past `to`: from 70, to 80 reads
    // word 1 from bit 6, span 10.
    if (span < 64) word &= (std::uint64_t{1} << span) - 1;
    if (word != 0) return true;
    from += span;
  }
  return false;
}

void step_lanes(LaneBits& busy, const GraphRow& row) {
  for (std::uint32_t j : row.joins) busy.reset(j);
  // Mirrors LaneLayout::add: a root commit's lane ends on its row, any other keeps waiting for the
  // first parent.
  if (row.commit.parents.empty()) busy.reset(row.column);
  else busy.set(row.column);
  for (std::uint32_t s : row.splits) busy.set(s);
}

// The ordered set yields the lowest free lane; with none free a new lane is appended.
std::uint32_t LaneLayout::take_free_lane() {
  if (!free_.empty()) {
    const std::uint32_t lane = *free_.begin();
    free_.erase(free_.begin());
    busy_[lane] = true;
    return lane;
  }
  busy_.push_back(true);
  return static_cast<std::uint32_t>(busy_.size() - 1);
}

void LaneLayout::free_lane(std::uint32_t lane) {
  // An already free lane is left alone.
  if (!busy_[lane]) return;
  busy_[lane] = false;
  free_.insert(lane);
}

std::vector<GraphRow> build_graph(std::vector<CommitInfo> commits) { return LaneLayout().add(std::move(commits)); }

std::vector<GraphRow> LaneLayout::add(std::vector<CommitInfo> commits) {
  std::vector<GraphRow> rows;
  rows.reserve(commits.size());
  for (CommitInfo& c : commits) {
    GraphRow row;
    // The lowest lane waiting for this commit is its column; the others end here.
    if (auto it = waiting_.find(c.id); it != waiting_.end()) {
      std::vector<std::uint32_t> lanes = std::move(it->second);
      waiting_.erase(it);
      std::sort(lanes.begin(), lanes.end());
      row.column = lanes.front();
      row.joins.assign(lanes.begin() + 1, lanes.end());
      // Joins are freed before splits take lanes, so a further parent may take a lane that ended
      // on this same row.
      for (std::uint32_t j : row.joins) free_lane(j);
    } else {
      // A tip not seen yet: the lowest free lane (busy from here on, or freed below).
      row.column = take_free_lane();
    }

    if (c.parents.empty()) {
      free_lane(row.column);
    } else {
      // Marked busy before the splits are taken, so no split can take the node's own lane.
      busy_[row.column] = true;
      free_.erase(row.column);
      waiting_[c.parents.front()].push_back(row.column);
    }
    row.splits.reserve(c.parents.size() > 1 ? c.parents.size() - 1 : 0);
    for (std::size_t p = 1; p < c.parents.size(); ++p) {
      const std::uint32_t lane = take_free_lane();
      waiting_[c.parents[p]].push_back(lane);
      row.splits.push_back(lane);
    }
    // Width is read before trimming, so it covers every lane this row touches.
    row.width = static_cast<std::uint32_t>(busy_.size());
    row.commit = std::move(c);
    rows.push_back(std::move(row));
    // Dropping trailing free lanes also removes them from `free_`, which must only hold lanes
    // below busy_.size().
    while (!busy_.empty() && !busy_.back()) {
      free_.erase(static_cast<std::uint32_t>(busy_.size() - 1));
      busy_.pop_back();
    }
  }
  return rows;
}

LaneBits LaneIndex::before(const std::vector<GraphRow>& rows, std::size_t index) {
  index = std::min(index, rows.size());
  if (index == 0) return {};
  // Mark 0 is the empty set before row 0; a different first commit means a different list, so all
  // marks are dropped.
  if (marks_.empty() || mark_ids_.front() != rows.front().commit.id) {
    reset();
    marks_.emplace_back();
    mark_ids_.push_back(rows.front().commit.id);
  }
  // Marks below the rows' end only: a shorter list (pages dropped) leaves marks past it.
  const std::size_t usable = (rows.size() - 1) / kEvery + 1;
  if (marks_.size() > usable) {
    marks_.resize(usable);
    mark_ids_.resize(usable);
  }
  std::size_t m = std::min(index / kEvery, marks_.size() - 1);
  // A mark whose row now holds another commit is stale; the replay restarts from row 0.
  if (mark_ids_[m] != rows[m * kEvery].commit.id) {
    reset();
    marks_.emplace_back();
    mark_ids_.push_back(rows.front().commit.id);
    m = 0;
  }
  LaneBits bits = marks_[m];
  for (std::size_t r = m * kEvery; r < index; ++r) {
    step_lanes(bits, rows[r]);
    const std::size_t next = r + 1;
    // A snapshot is added only when it is the next missing one and its row exists.
    if (next % kEvery == 0 && next / kEvery == marks_.size() && next < rows.size()) {
      marks_.push_back(bits);
      mark_ids_.push_back(rows[next].commit.id);
    }
  }
  return bits;
}

LaneSlice lane_slice(const GraphRow& row, const LaneBits& busy_before, std::size_t first, std::size_t count) {
  LaneSlice out;
  out.cells.resize(count);
  const std::size_t end = first + count;
  // Lanes at or past the row's width keep the default Empty.
  for (std::size_t k = first; k < end && k < row.width; ++k) {
    LaneCell& cell = out.cells[k - first];
    cell.target = row.column;
    cell.kind = busy_before.test(k) ? Kind::Pass : Kind::Empty;
  }
  auto put = [&](std::size_t lane, Kind kind) {
    if (lane >= first && lane < end) out.cells[lane - first].kind = kind;
  };
  for (std::uint32_t j : row.joins) put(j, Kind::Join);
  for (std::uint32_t s : row.splits) put(s, Kind::Split);
  // Splits are put after joins and the node last, so on a shared lane the later kind wins.
  put(row.column, Kind::CommitNode);

  const Span span = connector_span(row);
  out.glyphs.reserve(count);
  for (std::size_t k = 0; k < count; ++k) out.glyphs.push_back(glyph(out.cells[k], first + k, span));
  out.node_left = row.column < first;
  out.node_right = row.column >= end;
  // Something is folded away on a side when the connector span or a passing lane reaches past that
  // edge.
  out.more_left = span.lo < first || busy_before.any(0, first);
  out.more_right = span.hi >= end || busy_before.any(end, row.width);
  return out;
}

std::vector<LaneCell> row_cells(const GraphRow& row, const LaneBits& busy_before) {
  return lane_slice(row, busy_before, 0, row.width).cells;
}

std::vector<std::string_view> render_lane_chars(const std::vector<LaneCell>& cells) {
  std::vector<std::string_view> out;
  out.reserve(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    switch (cells[i].kind) {
      case Kind::Empty: out.emplace_back(" "); break;
      case Kind::Pass: out.emplace_back("│"); break;
      case Kind::CommitNode: out.emplace_back("●"); break;
      case Kind::Join: out.emplace_back("┤"); break;
      case Kind::Split: out.emplace_back(i < cells[i].target ? "╭" : "╮"); break;
    }
  }
  // Second pass: Empty cells between each join or split and its target become "─".
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].kind != Kind::Join && cells[i].kind != Kind::Split) continue;
    const std::size_t t = cells[i].target;
    const std::size_t lo = i < t ? i : t;
    const std::size_t hi = i < t ? t : i;
    for (std::size_t k = lo + 1; k < hi && k < cells.size(); ++k) {
      if (cells[k].kind == Kind::Empty) out[k] = "─";
    }
  }
  return out;
}

LaneColor lane_color(std::size_t lane) {
  static constexpr LaneColor kCycle[] = {LaneColor::Cyan,   LaneColor::Magenta, LaneColor::Green,
                                         LaneColor::Yellow, LaneColor::Blue,    LaneColor::Red};
  // E.g. lane 7 gives 7 % 6 = 1, Magenta.
  return kCycle[lane % 6];
}

}  // namespace quor::git
