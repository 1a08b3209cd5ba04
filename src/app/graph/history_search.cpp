// The whole-history search of the Graph tab: the palette's query, the search on the graph
// worker (started after a pause in typing, retired by the next query or by closing), the hits
// as they arrive, and the jump to a hit in the commit list.
#include <algorithm>
#include <iterator>

#include "app/graph/graph_tab.h"

namespace quor {

namespace {

using namespace std::chrono_literals;

// A query is searched once typing pauses this long: each search can read the whole history.
constexpr auto kTypingPause = 250ms;

// Retires the running search: its answers are dropped, and the worker stops at its next batch.
void retire_search(HistorySearchState& s) {
  if (s.slot.in_flight) s.slot.advance();
  s.slot.settle_ok();
  s.latest->store(s.slot.generation, std::memory_order_relaxed);
}

}  // namespace

void HistorySearchState::move_selection(std::ptrdiff_t delta) {
  if (hits.empty()) return;
  const auto last = static_cast<std::ptrdiff_t>(hits.size() - 1);
  selected =
      static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(selected) + delta, 0, last));
}

void HistorySearchState::select(std::size_t row) {
  if (row < hits.size()) selected = row;
}

void GraphTab::open_history_search() {
  if (!ctx_->has_repo()) return;
  HistorySearchState& s = history_search;
  s.open = true;
  s.cursor = s.query.size();
}

void GraphTab::close_history_search() {
  HistorySearchState& s = history_search;
  s.open = false;
  s.due.reset();
  retire_search(s);
}

void GraphTab::history_query_edited() {
  HistorySearchState& s = history_search;
  retire_search(s);
  s.hits.clear();
  s.selected = 0;
  s.scanned = 0;
  s.error.reset();
  s.searched.clear();
  if (s.query.empty()) {
    s.due.reset();
    return;
  }
  s.due = ctx_->now() + kTypingPause;
}

void GraphTab::cycle_history_scope() {
  HistorySearchState& s = history_search;
  using git::HistoryScope;
  switch (s.scope) {
    case HistoryScope::All: s.scope = HistoryScope::Author; break;
    case HistoryScope::Author: s.scope = HistoryScope::Message; break;
    case HistoryScope::Message: s.scope = HistoryScope::Id; break;
    case HistoryScope::Id: s.scope = HistoryScope::All; break;
  }
  history_query_edited();
}

void GraphTab::start_history_search() {
  HistorySearchState& s = history_search;
  s.due.reset();
  if (!ctx_->has_repo() || s.query.empty()) return;
  s.searched = s.query;
  const Generation gen = s.slot.issue();
  s.latest->store(gen, std::memory_order_relaxed);
  tx_->send(task::SearchHistory{ctx_->root().string(), gen, s.query, history_options(), s.latest, s.scope});
}

void GraphTab::jump_to_history_hit() {
  HistorySearchState& s = history_search;
  if (s.selected >= s.hits.size()) {
    if (s.due) start_history_search();  // Enter before the pause: search now
    return;
  }
  const git::HistoryHit& hit = s.hits[s.selected];
  git_graph.jump = GitGraphState::Jump{hit.index, hit.commit.id};
  close_history_search();
  try_jump();
  load_more_if_wanted(ctx_->now());
}

void GraphTab::apply(result::HistoryHits&& r) {
  HistorySearchState& s = history_search;
  if (!s.slot.accepts(r.generation) || !s.slot.in_flight) return;
  s.hits.insert(s.hits.end(), std::make_move_iterator(r.hits.begin()), std::make_move_iterator(r.hits.end()));
}

void GraphTab::apply(result::HistorySearchDone&& r) {
  HistorySearchState& s = history_search;
  if (!s.slot.accepts(r.generation) || !s.slot.in_flight) return;
  s.slot.settle_ok();
  s.error = std::move(r.error);
  s.scanned = r.searched;
}

void GraphTab::every_tick(Instant now) {
  HistorySearchState& s = history_search;
  if (s.due && now >= *s.due) start_history_search();
  // A long look far back does not keep its pages once the tab is left.
  if (ctx_->host().current_tab() != Tab::Graph) drop_pages();
}

}  // namespace quor
