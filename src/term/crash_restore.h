// Putting the terminal back when the process dies abnormally.
//
// install_crash_restore() hooks std::terminate, the fatal signals (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) and the termination signals (SIGTERM, SIGHUP, SIGINT, SIGQUIT). Each
// hook restores the terminal and then lets the process die as it would have: the previous
// terminate handler runs (printing its report on the normal screen), a signal is re-raised
// with its default action, so the exit status is the signal's.
//
// Restoring: raw mode off (tcsetattr with the saved termios), then
//   ESC[<1u  ESC[?1049l  <mouse capture off>  ESC[?2004l  ESC[?25h
// written with write(2) in this order, stopping at the first failed write. Only
// async-signal-safe calls are made. It happens at most once, and only while the caller
// has marked the terminal active (after its start-up sequence was written), so a crash
// before start-up or after a normal exit writes nothing.
#pragma once

#include <string_view>

namespace quor::term {

void install_crash_restore();
void set_terminal_active(bool active);
bool terminal_active();

// The bytes the restore writes, in order (for tests and for callers that want to show
// them). Concatenation of the sequences in sequences.h.
std::string_view crash_restore_sequence();

// Restores now if active (what the hooks do); safe to call from a signal handler.
void restore_terminal_now();

}  // namespace quor::term
