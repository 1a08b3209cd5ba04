#include "git/graph.h"

#include <optional>
#include <string>
#include <utility>

namespace quor::git {

namespace {

using Kind = LaneCell::Kind;
using Lanes = std::vector<std::optional<std::string>>;  // the id each lane waits for

std::size_t lowest_free(const Lanes& lanes) {
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    if (!lanes[i]) return i;
  }
  return lanes.size();
}

}  // namespace

std::vector<GraphRow> build_graph(std::vector<CommitInfo> commits) { return LaneLayout().add(std::move(commits)); }

std::vector<GraphRow> LaneLayout::add(std::vector<CommitInfo> commits) {
  std::vector<GraphRow> rows;
  rows.reserve(commits.size());
  Lanes& lanes = lanes_;
  std::vector<std::size_t> joins;
  for (CommitInfo& c : commits) {
    std::size_t column = lanes.size();
    for (std::size_t i = 0; i < lanes.size(); ++i) {
      if (lanes[i] && *lanes[i] == c.id) {
        column = i;
        break;
      }
    }
    if (column == lanes.size()) column = lowest_free(lanes);
    if (column == lanes.size()) lanes.emplace_back();

    joins.clear();
    for (std::size_t i = column + 1; i < lanes.size(); ++i) {
      if (lanes[i] && *lanes[i] == c.id) joins.push_back(i);
    }

    GraphRow row;
    row.column = column;
    row.cells.resize(lanes.size());
    for (std::size_t i = 0; i < lanes.size(); ++i) {
      row.cells[i].target = column;
      row.cells[i].kind = lanes[i] ? Kind::Pass : Kind::Empty;
    }
    row.cells[column].kind = Kind::CommitNode;
    for (std::size_t j : joins) {
      row.cells[j].kind = Kind::Join;
      lanes[j].reset();
    }

    if (c.parents.empty()) lanes[column].reset();
    else lanes[column] = c.parents.front();

    for (std::size_t p = 1; p < c.parents.size(); ++p) {
      std::size_t lane = lowest_free(lanes);
      if (lane == lanes.size()) lanes.emplace_back();
      lanes[lane] = c.parents[p];
      if (row.cells.size() <= lane) row.cells.resize(lane + 1, LaneCell{Kind::Empty, column});
      row.cells[lane] = LaneCell{Kind::Split, column};
    }

    row.commit = std::move(c);
    rows.push_back(std::move(row));
    while (!lanes.empty() && !lanes.back()) lanes.pop_back();
  }
  return rows;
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
  return kCycle[lane % 6];
}

}  // namespace quor::git
