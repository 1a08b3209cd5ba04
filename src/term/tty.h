// The controlling terminal's modes and size.
//
// Raw mode is process-wide state: the termios found when raw mode is first entered is kept
// in static storage so that the crash and signal restore (crash_restore.h) can put it back
// with nothing but tcsetattr. enable/disable pair up and may be repeated (the editor
// suspension leaves and re-enters raw mode); enabling twice does not overwrite the saved
// original with the raw settings.
#pragma once

#include <optional>

#include "core/result.h"
#include "term/output.h"

namespace quor::term {

inline constexpr int kStdin = 0;
inline constexpr int kStdout = 1;

bool is_terminal(int fd);

// Size of the terminal behind fd (TIOCGWINSZ); an error when fd is not a terminal or the
// terminal reports zero columns or rows.
Result<Size> terminal_size(int fd = kStdout);

// Raw mode on standard input: no echo, no line buffering, no signal keys (Ctrl+C arrives
// as a key), no input or output translation, reads return as soon as one byte is there.
Result<void> enable_raw_mode();
Result<void> disable_raw_mode();
bool raw_mode_enabled();

// The same on another terminal descriptor (tests drive a pseudo-terminal this way).
Result<void> enable_raw_mode(int fd);

}  // namespace quor::term
