// The signals the event loop answers itself instead of dying of them.
//
//   SIGTERM, SIGHUP, SIGINT   a request to stop: the loop ends through its normal exit (the
//                             terminal restored, a running copy cancelled and its hidden
//                             half-built entry removed), and the process then ends by the
//                             same signal (end_by_signal), so its parent sees what happened.
//                             A second one while the first is still waiting ends the process
//                             at once, restoring the terminal as the crash hook does: a loop
//                             stuck somewhere can still be stopped.
//   SIGTSTP                   a request to suspend (Ctrl+Z from a shell, kill -TSTP): the loop
//                             leaves the terminal's modes, stops the process (stop_process)
//                             and enters the modes again when it is continued.
//   SIGCONT                   noted: after a stop the loop did not arrange (SIGSTOP cannot be
//                             caught) the shell may have reset the terminal, so the loop
//                             enters the modes again and redraws in full.
//
// Until install_loop_signals() the first three belong to the crash hook (crash_restore.h),
// which restores the terminal and dies. The handlers only set lock-free flags, since a signal
// may land on any thread; the loop looks at them between ticks, at most a poll timeout
// later. A signal the parent set to be ignored (nohup's SIGHUP) stays ignored; with SIGTSTP
// ignored (no job control above us), a suspend request does nothing.
//
//   install_loop_signals();
//   while (stop_signal() == 0) {
//     if (take_suspend_request()) { leave modes; stop_process(); enter modes; }
//     ...
//   }
//   restore the terminal, finish the copy; if (int s = stop_signal()) end_by_signal(s);
#pragma once

namespace quor::term {

void install_loop_signals();

// The first of SIGTERM, SIGHUP or SIGINT received since install_loop_signals(); 0 when none.
int stop_signal();

// Ctrl+Z typed while raw mode has turned the terminal's own suspend key off: the same request
// as SIGTSTP. Does nothing when SIGTSTP was ignored at installation.
void request_suspend();
// Whether a suspend was requested since the last call.
bool take_suspend_request();
// Whether the process was continued (SIGCONT) since the last call.
bool take_continued();

// Stops the whole process as SIGTSTP's default action does, and returns once it is continued;
// at once when the process group has no shell to hand the terminal back to (an orphaned
// group, where the system discards the stop) or when SIGTSTP was ignored at installation.
void stop_process();

// Ends the process with `sig`'s default action (restoring nothing); exits with 128 + sig
// should the signal not end it.
[[noreturn]] void end_by_signal(int sig);

}  // namespace quor::term
