// Meaning of complete control sequences, separated from the framing in input_decoder.cpp:
// that file finds where a sequence starts and ends, this one says which event it is.
// nullopt means "a sequence we do not act on": the decoder drops it whole.
#pragma once

#include <optional>
#include <string_view>

#include "term/event.h"

namespace quor::term::detail {

struct CsiSequence {
  char prefix = 0;          // '<', '=', '>' or '?' right after "ESC [", else 0
  std::string_view params;  // parameter bytes after the prefix ("1;5", "100:68;2")
  std::string_view intermediates;
  char final = 0;
};

// A mouse motion report comes out as Moved, naming the button the report names (None when
// it names none or a wheel); the decoder turns it into a Drag when a button is held.
std::optional<Event> interpret_csi(const CsiSequence& s);
// "ESC O <params> <final>"; nullopt when the final is not a key this program knows.
std::optional<KeyEvent> interpret_ss3(std::string_view params, char final);
// Legacy X10 mouse report: the three bytes after "ESC [ M".
std::optional<MouseEvent> interpret_x10_mouse(unsigned char cb, unsigned char cx, unsigned char cy);

}  // namespace quor::term::detail
