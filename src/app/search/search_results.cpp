// The global search on the UI thread's side of the worker: its chunks and end, the query's
// debounce, the preview follow and the Search tab's row of the tab table.
#include <algorithm>
#include <iterator>
#include <utility>

#include "app/base/settle.h"
#include "app/search/global_search.h"

namespace quor {

using namespace std::chrono_literals;

namespace {

constexpr auto kDebounce = 300ms;

}  // namespace

// The query settled: a new search replaces the old one, whose token is set so that it stops
// at its next check, and whose late results the new generation turns away.
void GlobalSearch::start_search() {
  cancel->store(true);
  cancel = std::make_shared<std::atomic<bool>>(false);
  hits.clear();
  truncated = false;
  selected = 0;
  view.list.scroll = 0;
  view.hscroll = 0;
  last_query = query;
  if (!query.empty()) {
    const Generation g = search_slot.issue();
    tx_->send(GlobalSearchTask{ctx_->root().string(), query, cancel, g});
  } else {
    // Nothing to search: the old search's results are refused, and nothing is in flight.
    search_slot.advance();
    search_slot.settle_ok();
    ctx_->host().forget_preview_hit();
  }
}

void GlobalSearch::apply(result::SearchChunk&& r) {
  if (!search_slot.accepts(r.generation) || r.hits.empty()) return;
  // A chunk holds one file's hits in line order; sorting it and merging keeps the whole list
  // in order at the cost of one pass.
  std::stable_sort(r.hits.begin(), r.hits.end(), global_search::hit_before);
  const auto middle = static_cast<std::ptrdiff_t>(hits.size());
  hits.insert(hits.end(), std::make_move_iterator(r.hits.begin()), std::make_move_iterator(r.hits.end()));
  std::inplace_merge(hits.begin(), hits.begin() + middle, hits.end(), global_search::hit_before);
  sync_preview_if_stale();
}

void GlobalSearch::apply(result::SearchDone&& r) {
  if (!settle(search_slot, r)) {
    if (search_slot.accepts(r.generation)) search_slot.stale = false;  // an error is shown, not retried
    return;
  }
  truncated = r.truncated;
  if (hits.empty() && ctx_->host().current_tab() == Tab::Search) ctx_->host().forget_preview_hit();
}

void GlobalSearch::every_tick(Instant now) {
  if (edited_at && now - *edited_at >= kDebounce) {
    edited_at.reset();
    if (query != last_query) start_search();
  }
  if (follow_at && now >= *follow_at) {
    follow_at.reset();
    navigate_to_selected();
  }
}

void GlobalSearch::tick() {
  if (const MatchHit* h = selected_hit()) ctx_->host().reload_preview_if_stale(h->path);
}

void GlobalSearch::on_enter() { sync_preview_if_stale(); }

std::optional<std::string> GlobalSearch::activity() const {
  if (search_slot.in_flight) return std::string("search scanning…");
  return std::nullopt;
}

}  // namespace quor
