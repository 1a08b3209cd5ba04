#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "term/tty.h"
#include "term/tty_state_posix.h"

namespace quor::term {
namespace {

// Written only while raw mode is off (g_raw_fd < 0), on the thread entering it; read by
// the restore path, possibly from a signal handler on another thread. g_raw_fd publishes it:
// stored with release after g_saved is complete, loaded with acquire before g_saved is read.
struct termios g_saved;
std::atomic<int> g_raw_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

Error errno_error(const char* what) { return Error{std::string(what) + ": " + std::strerror(errno)}; }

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
  if (g_raw_fd.load(std::memory_order_acquire) >= 0) return {};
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
  g_raw_fd.store(fd, std::memory_order_release);
  return {};
}

Result<void> disable_raw_mode() {
  const int fd = g_raw_fd.load(std::memory_order_acquire);
  if (fd < 0) return {};
  while (::tcsetattr(fd, TCSANOW, &g_saved) != 0) {
    if (errno != EINTR) return errno_error("disable raw mode");
  }
  g_raw_fd.store(-1, std::memory_order_release);
  return {};
}

bool raw_mode_enabled() { return g_raw_fd.load(std::memory_order_acquire) >= 0; }

namespace detail {

void restore_saved_termios_signal_safe() noexcept {
  const int fd = g_raw_fd.exchange(-1, std::memory_order_acq_rel);
  if (fd < 0) return;
  const int saved_errno = errno;
  while (::tcsetattr(fd, TCSANOW, &g_saved) != 0 && errno == EINTR) {}
  errno = saved_errno;
}

}  // namespace detail
}  // namespace quor::term
