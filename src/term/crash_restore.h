// Putting the terminal back when the process dies abnormally.
//
// install_crash_restore() hooks std::terminate, the fatal signals (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT), the termination signals (SIGTERM, SIGHUP, SIGINT, SIGQUIT) and every
// other signal whose default action ends the process (SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
// SIGPROF, SIGXCPU, SIGXFSZ). Each hook restores the terminal and then lets the process die
// as it would have: the previous terminate handler runs (printing its report on the normal
// screen), a signal is re-raised with its default action, so the exit status is the
// signal's. A signal the parent set to be ignored stays ignored. Once the event loop runs,
// it takes SIGTERM, SIGHUP and SIGINT over (job_control.h) and ends through its normal exit.
//
// SIGPIPE does not end the process: a write to a closed pipe or socket fails with EPIPE
// and is reported as an error value like any other failed write. It gets an empty handler
// rather than SIG_IGN because an ignored disposition survives exec and would reach the
// programs started from here (git, the editor), which expect the default.
//
// Restoring: raw mode off (tcsetattr with the saved termios), then, if the caller has
// marked the terminal active (after its start-up sequence was written),
//   ESC[<1u  ESC[?1049l  <mouse capture off>  ESC[?2004l  ESC[?25h
// written with write(2) in this order, stopping at the first failed write. Only
// async-signal-safe calls are made. It happens at most once, so a crash before start-up
// or after a normal exit writes nothing.
//
// The signal may be delivered on any thread: the saved termios and the active flag reach
// the handler through lock-free atomics, the termios written before it is published.
#pragma once

#include <string_view>

namespace quor::term {

void install_crash_restore();
void set_terminal_active(bool active);

// The bytes the restore writes, in order (for tests and for callers that want to show
// them). Concatenation of the sequences in sequences.h.
std::string_view crash_restore_sequence();

// Restores now (what the hooks do); safe to call from a signal handler.
void restore_terminal_now();

}  // namespace quor::term
