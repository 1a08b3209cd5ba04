/*
 * Builds the escape batches that give the terminal away and take it back, sends each batch in one
 * flushed write, and still runs every remaining step after a failure while keeping the first
 * error.
 */
#include "tui/modes.h"

#include <string>

#include "term/sequences.h"
#include "term/tty.h"

namespace quor::tui {

namespace {

// A failed write is returned as it is, without trying to flush.
Result<void> write_flush(term::Output& out, std::string_view bytes) {
  if (auto r = out.write(bytes); !r) return r;
  return out.flush();
}

}  // namespace

Result<void> leave_modes(const Handoff& h) {
  std::string s;
  if (h.keyboard_flags_pushed) s += term::seq::kKeyboardEnhancementPop;
  s += term::seq::kBracketedPasteOff;
  s += term::seq::kMouseCaptureOff;
  s += term::seq::kLeaveAltScreen;
  Result<void> r = write_flush(h.out, s);
  if (auto c = h.screen.show_cursor(); r && !c) r = c;
  if (auto m = term::disable_raw_mode(); r && !m) r = m;
  return r;
}

Result<void> enter_modes(const Handoff& h, bool mouse_capture) {
  // Raw mode goes on before the bytes are written, and a later step's error replaces r only while
  // r still holds success.
  Result<void> r = term::enable_raw_mode();
  std::string s;
  s += term::seq::kEnterAltScreen;
  s += term::seq::kBracketedPasteOn;
  if (mouse_capture) s += term::seq::kMouseCaptureOn;
  if (h.keyboard_flags_pushed) s += term::seq::kKeyboardEnhancementPush;
  if (auto w = write_flush(h.out, s); r && !w) r = w;
  if (auto c = h.screen.hide_cursor(); r && !c) r = c;
  h.screen.clear();
  return r;
}

}  // namespace quor::tui
