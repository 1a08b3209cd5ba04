// The small sums every tab's sideways keys and line-end keys make, so that Shift means the same
// step and End the same "as far as there is" in every panel, and the leader chord (Space, then
// f or p) that the dispatch and the palettes both recognise.
#pragma once

#include <chrono>
#include <cstddef>

#include "core/delays.h"
#include "term/event.h"
#include "ui/base/keymap.h"

namespace quor::ui {

// Columns a sideways key moves: Left negative, Right positive; 10 with Shift, else 1.
int sideways_columns(const term::KeyEvent& key);
// The horizontal offset of the line-end keys: Home the start, End as far as there is (the
// panel clamps it to the widest line it shows).
std::size_t line_end_offset(const term::KeyEvent& key);

// Space then one of these letters within the leader timeout (kLeaderTimeout unless the session
// set another: Context::delays) opens (or, typed into an open palette's empty query, closes) a
// palette.
inline constexpr std::chrono::milliseconds kLeaderTimeout = Delays{}.leader;
// f or p (either case), without modifiers other than Shift.
bool is_leader_letter(const term::KeyEvent& key);

}  // namespace quor::ui
