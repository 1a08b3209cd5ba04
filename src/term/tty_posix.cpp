#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "term/tty.h"
#include "term/tty_state_posix.h"

namespace quor::term {
namespace {

// Written only on the main thread while raw mode is being entered; read by the restore
// path, possibly from a signal handler. g_raw_fd is set last, after g_saved is complete.
struct termios g_saved;
volatile std::sig_atomic_t g_raw_fd = -1;

Error errno_error(const char* what) {
  return Error{std::string(what) + ": " + std::strerror(errno)};
}

}  // namespace

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

Result<Size> terminal_size(int fd) {
  struct winsize ws {};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return errno_error("terminal size");
  if (ws.ws_col == 0 || ws.ws_row == 0) return Error{"terminal size: the terminal reports no size"};
  return Size{ws.ws_col, ws.ws_row};
}

Result<void> enable_raw_mode() { return enable_raw_mode(kStdin); }

Result<void> enable_raw_mode(int fd) {
  if (g_raw_fd >= 0) return {};
  struct termios orig;
  if (::tcgetattr(fd, &orig) != 0) return errno_error("enable raw mode");
  struct termios raw = orig;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_saved = orig;
  while (::tcsetattr(fd, TCSANOW, &raw) != 0) {
    if (errno != EINTR) return errno_error("enable raw mode");
  }
  g_raw_fd = fd;
  return {};
}

Result<void> disable_raw_mode() {
  const int fd = g_raw_fd;
  if (fd < 0) return {};
  while (::tcsetattr(fd, TCSANOW, &g_saved) != 0) {
    if (errno != EINTR) return errno_error("disable raw mode");
  }
  g_raw_fd = -1;
  return {};
}

bool raw_mode_enabled() { return g_raw_fd >= 0; }

namespace detail {

void restore_saved_termios_signal_safe() noexcept {
  const int fd = g_raw_fd;
  if (fd < 0) return;
  const int saved_errno = errno;
  while (::tcsetattr(fd, TCSANOW, &g_saved) != 0 && errno == EINTR) {
  }
  g_raw_fd = -1;
  errno = saved_errno;
}

}  // namespace detail
}  // namespace quor::term
