// State of the search features: the quick-open palette and the global content search (its
// palette and the Search tab share one state). The in-view find is app/find/find_state.h.
//
// Quick open keeps an index of every file under the root, built on the search worker the
// first time the palette opens and again on an opening after the file-system watcher marked
// it out of date. The palette opens at once: while the index is being built it says so,
// takes what the user types, and filters when the index lands. Each keystroke scores the
// whole index again (fuzzy::filter); the matched character positions are computed only for
// the rows that are drawn.
//
// The global search runs on the search worker, 300 ms after the last edit of the query, and
// streams its hits back in chunks that are merged into a list kept sorted by path (component
// by component) and line. A newer query sets the old search's cancellation token; the old
// search's late chunks carry an older generation and are dropped.
//
//   type "foo" --300 ms--> cancel old token, new token, issue search_slot --> SearchChunk...
//                                                                         --> SearchDone
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/clock.h"
#include "app/tasks.h"
#include "core/request_slot.h"
#include "search/fuzzy.h"
#include "tui/rect.h"

namespace quor {

class App;

// A query longer than this (in bytes) takes no more characters: a huge paste cannot make
// every keystroke score megabytes of query against the whole index.
inline constexpr std::size_t kMaxQueryBytes = 4096;

// Inserts pasted text at `cursor` the way typing it would, character by character, without
// its line breaks (both queries are one line), and no further once the query is full. False
// when nothing was inserted.
bool insert_pasted_text(std::string& query, std::size_t& cursor, std::string_view text);

// One row of the quick-open list: a candidate and its score (0 without a query). The
// matched positions are asked for the drawn rows only (quick_open::positions).
struct MatchEntry {
  std::uint32_t index = 0;  // into `candidates`
  std::uint32_t score = 0;
};

struct QuickOpenState {
  std::string query;
  std::size_t cursor = 0;  // byte offset in `query`
  std::vector<Candidate> candidates;  // sorted by path text, bytewise
  std::vector<MatchEntry> matches;    // in display order
  std::deque<std::string> recent;     // newest first
  std::optional<Instant> space_pressed_at;  // a Space typed into the empty query
  std::size_t selected = 0;
  std::size_t scroll = 0;
  std::optional<tui::Rect> panel_rect;  // where the pop-up was last drawn
  std::uint16_t list_height = 0;        // rows shown at the last draw (a page)
  bool open = false;
  // Set by the watcher: the index is built again at the next opening. True until the first.
  bool index_out_of_date = true;
  RequestSlot index_slot;

  // The parsed query of the last filter, and scratch space for the drawn rows' positions.
  fuzzy::Pattern pattern;
  fuzzy::Matcher matcher;

  // "quickopen.mru": tab-separated paths, newest first; empty pieces dropped.
  static QuickOpenState from_prefs();
};

struct GlobalSearchState {
  std::string query;
  std::size_t cursor = 0;  // byte offset in `query`
  std::vector<MatchHit> hits;  // sorted by path (component by component), then line
  std::string last_query;      // the query that produced `hits`
  std::optional<Instant> edited_at;  // the debounce runs from here
  std::optional<Instant> space_at;   // a Space typed into the empty palette query
  std::optional<Instant> follow_at;  // the preview follows the selection then
  CancelToken cancel = std::make_shared<std::atomic<bool>>(false);
  std::size_t selected = 0;
  std::size_t scroll = 0;
  std::size_t hscroll = 0;  // columns, at most kMaxHscroll
  std::optional<tui::Rect> palette_rect;  // where the palette was last drawn
  std::uint16_t list_height = 0;          // hit lines at the last draw (a page)
  bool open = false;  // the palette
  bool truncated = false;
  bool input_focused = false;  // on the Search tab, keys go to the query
  RequestSlot search_slot;

  static constexpr std::size_t kMaxHits = 1000;
  static constexpr std::size_t kMaxHscroll = 250;
};

// Results of the search worker.
void apply(App& app, result::SearchChunk&& r);
void apply(App& app, result::SearchDone&& r);
void apply(App& app, result::QuickOpenIndexBuilt&& r);

namespace quick_open {
// Opens the palette: asks for the index when it is out of date or empty (not while one is
// being built), keeps the query with the cursor at its end, selects the first row.
void begin(App& app);
void close(App& app);
// Lists the matches of the query (or, without one, the recent files then all others) and
// selects the first row.
void filter(QuickOpenState& s);
void move_selection(QuickOpenState& s, std::ptrdiff_t delta);
// Opens the selected file: recorded as the newest recent file, shown in the Files tab's
// tree and preview. Without a selected row the palette just closes.
void accept(App& app);
// Inserts text at the cursor (line breaks dropped, up to kMaxQueryBytes) and filters again.
// False when nothing was inserted.
bool insert_text(QuickOpenState& s, std::string_view text);
// The matched character positions of row `row` of `matches` (empty without a query).
std::vector<std::uint32_t> positions(QuickOpenState& s, std::size_t row);
// Whether a path can be kept in the one-line preference exactly as it is.
bool storable_path(std::string_view path);
}  // namespace quick_open

namespace global_search {
// Opens the palette, keeping the query, with the cursor at its end.
void open_palette(App& app);
void close_palette(App& app);
// The query changed: the debounce starts again.
void edited(App& app);
// Inserts one character at the cursor unless the query is full (kMaxQueryBytes).
bool insert_char(GlobalSearchState& s, char32_t ch);
// Inserts pasted text at the cursor (line breaks dropped, up to kMaxQueryBytes); when
// anything was inserted the debounce starts again. False when nothing was inserted.
bool insert_text(App& app, std::string_view text);
void move_selection(GlobalSearchState& s, std::ptrdiff_t delta);
// The same, and the preview follows the selection 100 ms later.
void move_selection_by(App& app, std::ptrdiff_t delta);
void select(App& app, std::size_t index);
void navigate_to_selected(App& app);
// Opens the selected hit's file in the Files tab at its line. A hit whose file is gone
// prunes every such hit instead. Without a selected hit the palette just closes.
void accept(App& app);
// Sort order of the hits: path component by component, then line.
bool hit_before(const MatchHit& a, const MatchHit& b);
}  // namespace global_search

namespace search_tab {
// Called once by App's constructor, after the repository is opened and the git preferences read.
void init(App& app);
// Every tick, whatever the active tab: the debounce of the query and the preview follow.
void every_tick(App& app, Instant now);
// While the tab is active: a stale preview of the selected hit is read again.
void tick(App& app, Instant now);
void on_enter(App& app);
std::optional<std::string> activity(const App& app);
}  // namespace search_tab

}  // namespace quor
