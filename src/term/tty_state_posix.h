// Shared between raw mode and the crash restore: the termios saved on entering raw mode,
// reachable from a signal handler.
#pragma once

namespace quor::term::detail {

// Puts the saved termios back if raw mode is on. Async-signal-safe (tcsetattr only).
void restore_saved_termios_signal_safe() noexcept;

}  // namespace quor::term::detail
