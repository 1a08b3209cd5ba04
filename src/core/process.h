// Running a program to completion with its output captured.
//
// Used for `git push` and `git commit`: the program is started directly (no shell), so nothing in the
// arguments is ever interpreted; standard input is the null device; standard output and
// standard error are read together, so neither pipe can fill up and stall the child.
//
// The wait is for the process, not for its pipes: a grandchild that keeps a pipe open (an ssh
// connection master left running) cannot hold the caller once the program itself has ended.
// With `new_session` the child runs in a session of its own, without a controlling terminal,
// so nothing it starts can read from or prompt on the user's terminal. With a timeout, the
// child's process group is ended (TERM, then KILL) when it runs too long or is cancelled, and
// whatever the group still holds once its leader has gone (a hook that traps TERM) is killed
// before the leader is reaped, so the group's id cannot name anyone else by then.
//
// Output is kept as a tail: the last `output_limit` bytes of each stream, with the count of
// what was dropped before them, so a program that writes without end costs a bounded amount.
//
// `on_terminal` runs the child in a process group of its own made the terminal's foreground
// group while it runs (the terminal's Ctrl+C and Ctrl+Z reach it, not the caller), so ending
// it on a timeout, a cancel or the caller's stop ends what it started too (a signing agent, an
// editor), and the caller's group gets the terminal back afterwards.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace quor {

struct ProcessSpec {
  std::string program;                                   // looked up in PATH unless it contains a "/"
  std::vector<std::string> args;                         // without the program name
  std::filesystem::path cwd;                             // empty: the current directory
  std::vector<std::pair<std::string, std::string>> env;  // added to (or replacing in) the inherited environment
  bool new_session = false;                              // setsid(): no controlling terminal, its own process group
  // Standard input stays the caller's (the user's terminal) and SIGINT, SIGQUIT and SIGPIPE
  // have their default actions in the child, for a program run in the foreground while the
  // caller ignores the terminal's signals (a passphrase prompt, Ctrl+C ending it).
  bool on_terminal = false;
  std::optional<std::chrono::milliseconds> timeout;
  // Set from another thread to end the program early, as a timeout does (its group with it
  // when it has a session of its own). Must outlive the call.
  const std::atomic<bool>* cancel = nullptr;
  // Asked between polls, as `cancel` is read: true ends the program the same way (the caller
  // was asked to stop, e.g. by a signal).
  std::function<bool()> stop_requested;
  // Of each stream, the last this many bytes are kept (0: all of it).
  std::size_t output_limit = std::size_t{1} << 20;
  // Standard output goes where the caller's goes (not captured), and standard error is shown
  // there as it comes as well as captured: for a program that runs an editor on the terminal.
  bool output_to_terminal = false;
};

struct ProcessOutput {
  int exit_status = -1;  // the exit code, or -1 when the process was killed by a signal
  bool timed_out = false;
  bool cancelled = false;  // ended because `cancel` was set
  std::string out;
  std::string err;
  // Bytes dropped from the start of each stream to keep it within `output_limit`.
  std::size_t out_dropped = 0;
  std::size_t err_dropped = 0;
};

// Runs the program and waits for it. An Error (the system's reason, e.g. "No such file or
// directory") when it cannot be started; otherwise its status and output, whatever the status.
Result<ProcessOutput> run_process(const ProcessSpec& command);

}  // namespace quor
