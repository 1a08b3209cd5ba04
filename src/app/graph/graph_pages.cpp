// The commit list beyond its first page: the next page near the end, "load all", the jumps to
// the ends and to a search hit, and the pages dropped when the tab is left.
#include <algorithm>
#include <iterator>
#include <limits>

#include "app/graph/graph_tab.h"
#include "core/memory.h"

namespace quor {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kPage = 500;
// "Load all" asks for bigger pages: fewer requests, each still short enough for the keys to be
// answered between them.
constexpr std::size_t kLoadAllPage = 5'000;
constexpr auto kPageRetry = 5s;

// `n` rounded up to whole pages.
std::size_t whole_pages(std::size_t n) { return (n + kPage - 1) / kPage * kPage; }

}  // namespace

void GraphTab::load_more_if_wanted(Instant now) {
  GitGraphState& g = git_graph;
  if (g.rows.empty() || g.complete || g.provisional || graph_slot.in_flight || page_slot.in_flight) return;
  if (page_slot.error && now < page_retry_at) return;
  const std::size_t n = g.rows.size();
  if (g.jump && g.jump->index >= n) {
    request_page(whole_pages(g.jump->index + 1 - n));
    return;
  }
  if (g.load_all) {
    request_page(kLoadAllPage);
    return;
  }
  // Within a page height of the end: the selection, or the window the wheel moved.
  const std::size_t height = std::max<std::size_t>(g.view.list.height, 1);
  if (g.selected + height >= n || g.view.list.scroll + 2 * height >= n) request_page(kPage);
}

void GraphTab::request_page(std::size_t limit) {
  const GitGraphState& g = git_graph;
  const Generation gen = page_slot.issue();
  tx_->send(task::LoadGraphPage{ctx_->root().string(), gen, g.rows.size(), limit, g.rows.back().commit.id, g.lanes,
                                history_options()});
}

void GraphTab::apply(result::GraphPageLoaded&& r) {
  if (!page_slot.accepts(r.generation)) return;
  if (r.error) {
    page_slot.settle_error(*r.error);
    page_slot.stale = false;  // asked again by load_more_if_wanted, after the pause
    page_retry_at = ctx_->now() + kPageRetry;
    return;
  }
  page_slot.settle_ok();
  GitGraphState& g = git_graph;
  if (r.moved) {
    // The history changed under the loaded rows: read them again, walking.
    g.head_known = false;
    graph_slot.stale = true;
    return;
  }
  if (g.rows.empty() || g.rows.size() != r.skip || g.rows.back().commit.id != r.after_id) return;
  g.rows.insert(g.rows.end(), std::make_move_iterator(r.rows.begin()), std::make_move_iterator(r.rows.end()));
  g.lanes = std::move(r.lanes);
  g.complete = r.complete;
  if (g.complete) g.load_all = false;
  try_jump();
}

void GraphTab::load_all_history() {
  GitGraphState& g = git_graph;
  if (g.complete) return;
  g.load_all = true;
  load_more_if_wanted(ctx_->now());
}

void GraphTab::select_first_row() {
  const GitGraphState& g = git_graph;
  if (g.rows.empty()) return;
  if (g.anchor) extend_graph_selection(std::numeric_limits<std::int32_t>::min());
  else move_graph_selection(std::numeric_limits<std::int32_t>::min());
}

void GraphTab::select_last_row() {
  const GitGraphState& g = git_graph;
  if (g.rows.empty()) return;
  if (g.anchor) extend_graph_selection(std::numeric_limits<std::int32_t>::max());
  else move_graph_selection(std::numeric_limits<std::int32_t>::max());
  load_more_if_wanted(ctx_->now());
}

// Selects the waiting search hit once the rows reach it (by id: the history may have moved it
// a little); gives up when the history ends before it.
void GraphTab::try_jump() {
  GitGraphState& g = git_graph;
  if (!g.jump) return;
  const std::size_t i = g.jump->index;
  std::optional<std::size_t> row;
  if (i < g.rows.size() && g.rows[i].commit.id == g.jump->oid) row = i;
  else if (i < g.rows.size() || g.complete) row = g.find_row_by_oid(g.jump->oid);
  else return;  // not loaded yet
  const std::string oid = std::move(g.jump->oid);
  g.jump.reset();
  if (row) focus_graph_commit(oid);
}

void GraphTab::drop_pages() {
  GitGraphState& g = git_graph;
  std::size_t keep = std::max(kPage, g.selected + 1);
  if (g.anchor) keep = std::max(keep, *g.anchor + 1);
  if (g.rows.size() <= keep) return;
  if (page_slot.in_flight) page_slot.advance();
  page_slot.settle_ok();
  g.load_all = false;
  g.jump.reset();
  g.rows.resize(keep);
  g.rows.shrink_to_fit();
  g.complete = false;
  // The lanes after the last kept row: laid out again over the kept commits (cheap, a page).
  std::vector<CommitInfo> kept;
  kept.reserve(g.rows.size());
  for (const GraphRow& row : g.rows) kept.push_back(row.commit);
  git::LaneLayout lanes;
  (void)lanes.add(std::move(kept));
  g.lanes = std::move(lanes);
  memory::release_free_memory();
}

}  // namespace quor
