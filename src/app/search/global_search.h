// The global content search as a feature: its state (GlobalSearchState: the query, the hits,
// the selection, the timers, the view of the hit list) and its operations (GlobalSearch: the
// palette, the query's debounce, the selection and the preview that follows it, opening a hit,
// and the installation of the search worker's chunks). The palette and the Search tab's
// sidebar show the same state.
//
// A search runs on the search worker 300 ms after the last edit of the query and streams its
// hits back in chunks, merged into a list kept sorted by path (component by component) and
// line. A newer query sets the old search's cancellation token; the old search's late chunks
// carry an older generation and are dropped.
//
//   type "foo" --300 ms--> cancel old token, new token, issue search_slot --> SearchChunk...
//                                                                         --> SearchDone
//
// The preview it shows is the Files tab's: a hit is previewed (Search tab) or shown in the
// Files tab through the context's Host, which also says what the preview marks now.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/clock.h"
#include "app/base/context.h"
#include "app/base/palette_view.h"
#include "app/search/search_protocol.h"
#include "core/channel.h"
#include "core/request_slot.h"

namespace quor {

struct GlobalSearchState {
  std::string query;
  std::size_t cursor = 0;            // byte offset in `query`
  std::vector<MatchHit> hits;        // sorted by path (component by component), then line
  std::string last_query;            // the query that produced `hits`
  std::optional<Instant> edited_at;  // the debounce runs from here
  std::optional<Instant> space_at;   // a Space typed into the empty palette query
  std::optional<Instant> follow_at;  // the preview follows the selection then
  CancelToken cancel = std::make_shared<std::atomic<bool>>(false);
  std::size_t selected = 0;
  // The hit list as the palette or the Search tab's sidebar last drew it; `view.rect` is the
  // palette's.
  PaletteView view;
  bool open = false;  // the palette
  bool truncated = false;
  bool input_focused = false;  // on the Search tab, keys go to the query
  RequestSlot search_slot;

  static constexpr std::size_t kMaxHits = 1000;
  static constexpr std::size_t kMaxHscroll = 250;

  // Moves the selection by `delta` hits, clamped to the list.
  void move_selection(std::ptrdiff_t delta);
  // The hit list scrolled sideways by `columns`, within 0 .. kMaxHscroll.
  void scroll_sideways(std::ptrdiff_t columns);
  const MatchHit* selected_hit() const { return selected < hits.size() ? &hits[selected] : nullptr; }
};

class GlobalSearch : public GlobalSearchState {
 public:
  // `tx`: the search worker's queue (owned by the task coordinator, which outlives the feature).
  GlobalSearch(Context& ctx, const Sender<SearchTask>& tx) : ctx_(&ctx), tx_(&tx) {}

  // Opens the palette, keeping the query, with the cursor at its end.
  void open_palette();
  void close_palette();
  // The query changed: the debounce starts again.
  void edited();
  // Inserts pasted text at the cursor (line breaks dropped, up to kMaxQueryBytes); when
  // anything was inserted the debounce starts again. False when nothing was inserted.
  bool insert_text(std::string_view text);
  // r: the same query is searched again (the last searched one is forgotten) unless it is empty.
  void search_again();
  // The Search tab's query input takes the keys (the sidebar gets the focus).
  void focus_input();

  // Moves the selection, and the preview follows it 100 ms later.
  void move_selection_by(std::ptrdiff_t delta);
  // Selects hit `index` when there is one.
  void select(std::size_t index);
  // The preview shows the selected hit, its line centred and its match marked.
  void navigate_to_selected();
  // Opens the selected hit's file in the Files tab at its line. A hit whose file is gone
  // prunes every such hit instead. Without a selected hit the palette just closes.
  void accept();
  // Ctrl+Enter in the palette: the palette closes and the Search tab shows the hits, its query
  // input focused and the preview on the selected hit.
  void show_in_tab();
  // On the Search tab with a hit selected: the preview is sent to that hit unless it already
  // marks its file and line. Called after each chunk of hits and on entering the tab.
  void sync_preview_if_stale();

  // Results of the search worker.
  void apply(result::SearchChunk&& r);
  void apply(result::SearchDone&& r);

  // The Search tab's row of the tab table (app/tabs.cpp): every tick whatever the tab (the
  // debounce of the query and the preview follow); while the tab is active (a stale preview
  // of the selected hit is read again); on entering it; the activity text.
  void every_tick(Instant now);
  void tick();
  void on_enter();
  std::optional<std::string> activity() const;

  Context& ctx() { return *ctx_; }
  const Context& ctx() const { return *ctx_; }

 private:
  void start_search();

  Context* ctx_;
  const Sender<SearchTask>* tx_;
};

namespace global_search {
// Sort order of the hits: path component by component, then line.
bool hit_before(const MatchHit& a, const MatchHit& b);
}  // namespace global_search

}  // namespace quor
