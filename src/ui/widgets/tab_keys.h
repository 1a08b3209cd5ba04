// Key tables as data: a tab (or a panel) lists the bindings it answers and the function each
// runs; the dispatch walks the table in order and the first binding the key is one of wins.
// What a binding's keys are stays in ui/chrome/keymap.h, the table the help overlay draws.
//
//   constexpr TabKey kKeys[] = {{Binding::Up, up}, {Binding::Refresh, refresh}};
//   bool handle_key(const term::KeyEvent& key, App& app) { return run_tab_key(kKeys, key, app); }
//
// Also here: the small sums every tab's sideways keys and line-end keys make, so that Shift
// means the same step and End the same "as far as there is" in every panel, and the leader
// chord (Space, then f or p) that the dispatch and the palettes both recognise.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>

#include "term/event.h"
#include "ui/base/keymap.h"

namespace quor {
class App;
}

namespace quor::ui {

struct TabKey {
  keymap::Binding binding;
  // Gets the key itself, for bindings whose chords differ in what they do (Left / Right).
  void (*run)(App& app, const term::KeyEvent& key);
};

// Runs the first row whose binding the key is one of; false when none is.
bool run_tab_key(std::span<const TabKey> table, const term::KeyEvent& key, App& app);

// Columns a sideways key moves: Left negative, Right positive; 10 with Shift, else 1.
int sideways_columns(const term::KeyEvent& key);
// The horizontal offset of the line-end keys: Home the start, End as far as there is (the
// panel clamps it to the widest line it shows).
std::size_t line_end_offset(const term::KeyEvent& key);

// Space then one of these letters within kLeaderTimeout opens (or, typed into an open
// palette's empty query, closes) a palette.
inline constexpr std::chrono::milliseconds kLeaderTimeout{800};
// f or p (either case), without modifiers other than Shift.
bool is_leader_letter(const term::KeyEvent& key);

}  // namespace quor::ui
