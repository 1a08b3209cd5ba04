// The search features on the UI thread's side of the worker: results, the query's debounce,
// the preview follow and the Search tab's row of the tab table.
#include <algorithm>
#include <iterator>
#include <utility>

#include "app/app.h"
#include "app/base/settle.h"
#include "app/tabs.h"

namespace quor {

using namespace std::chrono_literals;

namespace {

constexpr auto kDebounce = 300ms;

// The query settled: a new search replaces the old one, whose token is set so that it stops
// at its next check, and whose late results the new generation turns away.
void start_search(App& app) {
  GlobalSearchState& s = app.global_search;
  s.cancel->store(true);
  s.cancel = std::make_shared<std::atomic<bool>>(false);
  s.hits.clear();
  s.truncated = false;
  s.selected = 0;
  s.scroll = 0;
  s.hscroll = 0;
  s.last_query = s.query;
  if (!s.query.empty()) {
    const Generation g = s.search_slot.issue();
    app.tasks.search_all(g, s.cancel, app.root().string(), s.query);
  } else {
    // Nothing to search: the old search's results are refused, and nothing is in flight.
    s.search_slot.advance();
    s.search_slot.settle_ok();
    app.files.search_preview_target.reset();
  }
}

}  // namespace

void apply(App& app, result::SearchChunk&& r) {
  GlobalSearchState& s = app.global_search;
  if (!s.search_slot.accepts(r.generation) || r.hits.empty()) return;
  // A chunk holds one file's hits in line order; sorting it and merging keeps the whole list
  // in order at the cost of one pass.
  std::stable_sort(r.hits.begin(), r.hits.end(), global_search::hit_before);
  const auto middle = static_cast<std::ptrdiff_t>(s.hits.size());
  s.hits.insert(s.hits.end(), std::make_move_iterator(r.hits.begin()), std::make_move_iterator(r.hits.end()));
  std::inplace_merge(s.hits.begin(), s.hits.begin() + middle, s.hits.end(), global_search::hit_before);
  app.sync_search_preview_if_stale();
}

void apply(App& app, result::SearchDone&& r) {
  GlobalSearchState& s = app.global_search;
  if (!settle(s.search_slot, r)) {
    if (s.search_slot.accepts(r.generation)) s.search_slot.stale = false;  // an error is shown, not retried
    return;
  }
  s.truncated = r.truncated;
  if (s.hits.empty() && app.active_tab == Tab::Search) app.files.search_preview_target.reset();
}

void apply(App& app, result::QuickOpenIndexBuilt&& r) {
  QuickOpenState& s = app.quick_open;
  if (!settle(s.index_slot, r)) {
    // The next opening tries again.
    if (s.index_slot.accepts(r.generation)) s.index_out_of_date = true;
    return;
  }
  // The selection stays on its file when the index it was chosen from is replaced.
  std::optional<std::filesystem::path> chosen;
  if (s.selected < s.matches.size() && s.selected > 0) chosen = s.candidates[s.matches[s.selected].index].path;
  s.candidates = std::move(r.candidates);
  quick_open::filter(s);
  if (chosen) {
    for (std::size_t i = 0; i < s.matches.size(); ++i) {
      if (s.candidates[s.matches[i].index].path == *chosen) {
        s.selected = i;
        break;
      }
    }
  }
}

namespace search_tab {

void init(App& app) { app.quick_open = QuickOpenState::from_prefs(); }

void every_tick(App& app, Instant now) {
  GlobalSearchState& s = app.global_search;
  if (s.edited_at && now - *s.edited_at >= kDebounce) {
    s.edited_at.reset();
    if (s.query != s.last_query) start_search(app);
  }
  if (s.follow_at && now >= *s.follow_at) {
    s.follow_at.reset();
    global_search::navigate_to_selected(app);
  }
}

void tick(App& app, Instant now) {
  const GlobalSearchState& s = app.global_search;
  const RequestSlot& preview = app.files.preview_slot;
  if (!preview.idle_and_stale() || (preview.error && now < app.files.preview_retry_at)) return;
  if (s.selected < s.hits.size()) app.files.load_preview_for_path(s.hits[s.selected].path);
}

void on_enter(App& app) { app.sync_search_preview_if_stale(); }

std::optional<std::string> activity(const App& app) {
  if (app.global_search.search_slot.in_flight) return std::string("search scanning…");
  return describe_slot(app.files.preview_slot, "preview");
}

}  // namespace search_tab

}  // namespace quor
