// The one line input: the editing keys every single-line text input of the program answers
// the same way (quick open, global search, the in-view find, the tree's create and rename
// box; the commit message editor builds on it line by line).
//
//   Backspace / Delete         the character before / at the cursor (Ctrl or Alt: the word)
//   ← / →                      a character (Ctrl or Alt: a word)
//   Home / End, Ctrl+A / E     the start / end
//   Alt+B / Alt+F              a word back / forward
//   Ctrl+W / Alt+D             the word before / after the cursor
//   Ctrl+U                     the whole text
//   other characters           inserted (control characters and other Ctrl / Alt chords are
//                              not text)
//
// Enter, Esc and Ctrl+C are reported, not acted on: what they mean (run, close, quit) is the
// input's own. Keys the line does not know (↑, ↓, Ctrl+J, …) are left to the input that owns it.
// An owner says what it does with each report once, as `Reactions`, and `handle` runs them:
//
//   if (line_input::handle(q.query, q.cursor, key, {.edited = [&] { q.filter(); }})) return;
//   // not the line's: Enter, Esc, Ctrl+C and ↑ / ↓ go to the palette's own keys
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "term/event.h"

namespace quor::ui::line_input {

enum class Outcome : std::uint8_t {
  NotMine,    // not an editing key: the owner may give it a meaning
  Moved,      // the cursor moved (or nothing changed)
  Edited,     // the text changed
  Submit,     // Enter
  Cancel,     // Esc
  Interrupt,  // Ctrl+C
};

inline constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// Applies `key` to the text and its byte cursor. A character that would take the text past
// `max_bytes` is not inserted.
Outcome edit(std::string& text, std::size_t& cursor, const term::KeyEvent& key, std::size_t max_bytes = kNoLimit);

// What the input that owns a line does with what the line reports. A reaction left empty
// leaves that key to the owner (see `react`).
struct Reactions {
  std::function<void()> edited = {};     // the text changed
  std::function<void()> submit = {};     // Enter
  std::function<void()> cancel = {};     // Esc
  std::function<void()> interrupt = {};  // Ctrl+C
};

// Runs the reaction to `o`. True when the key is dealt with: an edit or a move (the line's own
// whether or not `edited` is given), or Enter, Esc or Ctrl+C with a reaction; false for a key the
// line does not know and for Enter, Esc or Ctrl+C without one, which the owner's keys then have.
bool react(Outcome o, const Reactions& on);

// `edit`, then `react` to what it reports.
bool handle(std::string& text, std::size_t& cursor, const term::KeyEvent& key, const Reactions& on,
            std::size_t max_bytes = kNoLimit);

}  // namespace quor::ui::line_input
