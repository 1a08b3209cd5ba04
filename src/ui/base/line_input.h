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
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace quor::ui::line_input
