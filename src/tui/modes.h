// Handing the terminal to something else and taking it back: the editor, and a job-control
// stop (Ctrl+Z). Both leave the same modes and enter them again the same way.
//
//   leave:  ESC[<1u (when the push was accepted)  ESC[?2004l  <mouse off>  cursor shown
//           ESC[?1049l (main screen)  cooked mode
//   enter:  raw mode  ESC[?1049h  ESC[?2004h  [<mouse on>]  [ESC[>5u]  cursor hidden
//           and the next frame drawn whole (whatever ran meanwhile drew over the screen)
#pragma once

#include "core/result.h"
#include "term/output.h"
#include "tui/terminal.h"

namespace quor::tui {

struct Handoff {
  term::Output& out;
  Terminal& screen;
  bool keyboard_flags_pushed = false;
};

// Every step is taken whatever an earlier one gave; the first error is returned.
Result<void> leave_modes(const Handoff& h);
// `mouse_capture`: mouse reports on (off in select mode).
Result<void> enter_modes(const Handoff& h, bool mouse_capture);

}  // namespace quor::tui
