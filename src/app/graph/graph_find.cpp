// The in-view find's targets of the Graph tab: the commits' summaries and the detail's rows.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/graph/commit_detail_rows.h"
#include "app/graph/graph_tab.h"

namespace quor {

namespace {

// Moving through the matches selects each commit, which ends a range and loads its detail.
class CommitListFind final : public FindTarget {
 public:
  explicit CommitListFind(GraphTab& graph) : graph_(graph) {}

  void for_each_row(const RowEmit& emit) const override {
    const auto& rows = graph_.git_graph.rows;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (!emit(i, rows[i].commit.summary)) return;
  }

  FindSpot spot() const override {
    const GitGraphState& g = graph_.git_graph;
    return {g.selected, Saved{g.selected_oid, g.view.list.scroll, graph_.commit_detail.view.scroll}};
  }

  void show_row(std::size_t row) override {
    GitGraphState& g = graph_.git_graph;
    if (row >= g.rows.size()) return;
    g.selected = row;
    g.selected_oid = g.rows[row].commit.id;
    g.anchor.reset();
    graph_.commit_detail.range.reset();
    graph_.commit_detail.view.scroll = 0;
    graph_.load_commit_detail();
  }

  // The graph reloads every few seconds and may have put other commits at the saved rows: the
  // selection goes back by commit id, by row when the commit is gone. Putting a different
  // commit back selects that one commit: a range the find's moves ended stays ended.
  void restore(const FindSpot& spot) override {
    const Saved* saved = std::any_cast<Saved>(&spot.state);
    if (!saved) return;
    GitGraphState& g = graph_.git_graph;
    std::optional<std::size_t> sel;
    if (saved->oid) sel = g.find_row_by_oid(*saved->oid);
    if (!sel && spot.row < g.rows.size()) sel = spot.row;
    if (sel && (*sel != g.selected || g.selected_oid != g.rows[*sel].commit.id)) {
      g.selected = *sel;
      g.selected_oid = g.rows[*sel].commit.id;
      g.anchor.reset();
      graph_.commit_detail.range.reset();
      graph_.load_commit_detail();
      graph_.commit_detail.view.scroll = saved->detail_scroll;
    }
    g.view.list.scroll = saved->scroll;
  }

 private:
  struct Saved {
    std::optional<std::string> oid;
    std::size_t scroll = 0;
    std::size_t detail_scroll = 0;
  };
  GraphTab& graph_;
};

// The rows as the detail panel plans them, with nothing cut: the find needs no frame drawn.
class DetailFind final : public FindTarget {
 public:
  explicit DetailFind(GraphTab& graph) : graph_(graph) {}

  void for_each_row(const RowEmit& emit) const override {
    commit_detail::for_each_row(graph_, commit_detail::kUnlimited, emit);
  }

  FindSpot spot() const override { return {graph_.commit_detail.view.scroll, {}}; }

  void show_row(std::size_t row) override {
    CommitDetailView& v = graph_.commit_detail.view;
    v.scroll = centred_first_row(row, v.height);
  }

  void restore(const FindSpot& spot) override { graph_.commit_detail.view.scroll = spot.row; }

 private:
  GraphTab& graph_;
};

}  // namespace

std::unique_ptr<FindTarget> GraphTab::find_target(FindView view) {
  switch (view) {
    case FindView::CommitList: return std::make_unique<CommitListFind>(*this);
    case FindView::CommitDetail: return std::make_unique<DetailFind>(*this);
    default: return nullptr;
  }
}

}  // namespace quor
