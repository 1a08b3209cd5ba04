// Quick open as a feature: its state (QuickOpenState: the query, the file index, the matches
// in display order, the recent files, the selection and the palette's view) and its
// operations (QuickOpen: opening and closing the palette, the index request, accepting a
// file, the index's arrival).
//
// The index holds every file under the root, built on the search worker the first time the
// palette opens and again on an opening after the file-system watcher marked it out of date.
// The palette opens at once: while the index is being built it says so, takes what the user
// types, and filters when the index lands. Each keystroke scores the whole index again
// (fuzzy::filter); the matched character positions are computed only for the rows drawn.
//
//   Space p --> begin --(index out of date)--> tx: BuildQuickOpenIndex --> apply(QuickOpenIndexBuilt)
//   Enter   --> accept --> recent files, "quickopen.mru" --> ctx.host().show_file(path)
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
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
#include "search/fuzzy.h"

namespace quor {

// One row of the list: a candidate and its score (0 without a query). The matched positions
// are asked for the drawn rows only (QuickOpenState::positions).
struct MatchEntry {
  std::uint32_t index = 0;  // into `candidates`
  std::uint32_t score = 0;
};

struct QuickOpenState {
  std::string query;
  std::size_t cursor = 0;                   // byte offset in `query`
  std::vector<Candidate> candidates;        // sorted by path text, bytewise
  std::vector<MatchEntry> matches;          // in display order
  std::deque<std::string> recent;           // newest first
  std::optional<Instant> space_pressed_at;  // a Space typed into the empty query
  std::size_t selected = 0;
  PaletteView view;
  bool open = false;
  // Set by the watcher: the index is built again at the next opening. True until the first.
  bool index_out_of_date = true;
  RequestSlot index_slot;

  // The parsed query of the last filter.
  fuzzy::Pattern pattern;

  // Lists the matches of the query (or, without one, the recent files then all others) and
  // selects the first row.
  void filter();
  // Moves the selection by `delta` rows, clamped to the list.
  void move_selection(std::ptrdiff_t delta);
  // Selects row `row` when there is one.
  void select(std::size_t row);
  // Inserts text at the cursor (line breaks dropped, up to kMaxQueryBytes) and filters again.
  // False when nothing was inserted.
  bool insert_text(std::string_view text);
  // The matched character positions of row `row` of `matches` (empty without a query).
  std::vector<std::uint32_t> positions(std::size_t row) const;

  // "quickopen.mru": tab-separated paths, newest first; empty pieces dropped.
  static QuickOpenState from_prefs();

 private:
  // Scratch space of `positions`, kept between calls so a frame allocates it once.
  mutable fuzzy::Matcher matcher_;
};

class QuickOpen : public QuickOpenState {
 public:
  // `tx`: the search worker's queue (owned by the task coordinator, which outlives the feature).
  QuickOpen(Context& ctx, const Sender<SearchTask>& tx) : ctx_(&ctx), tx_(&tx) {}

  // Opens the palette: asks for the index when it is out of date or empty (not while one is
  // being built), keeps the query with the cursor at its end, selects the first row.
  void begin();
  void close();
  // Opens the selected file: recorded as the newest recent file, shown in the Files tab's
  // tree and preview. Without a selected row the palette just closes.
  void accept();

  // The index built by the search worker.
  void apply(result::QuickOpenIndexBuilt&& r);

  // Once at start: the recent files from the preferences.
  void init();
  // The watcher saw a change under the root: the index is built again at the next opening.
  void mark_stale() { index_out_of_date = true; }

  Context& ctx() { return *ctx_; }
  const Context& ctx() const { return *ctx_; }

 private:
  Context* ctx_;
  const Sender<SearchTask>* tx_;
};

namespace quick_open {
// Whether a path can be kept in the one-line preference exactly as it is.
bool storable_path(std::string_view path);
}  // namespace quick_open

}  // namespace quor
