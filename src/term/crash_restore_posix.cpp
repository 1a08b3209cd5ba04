#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>

#include "term/crash_restore.h"
#include "term/sequences.h"
#include "term/tty_state_posix.h"

namespace quor::term {
namespace {

// Set by the caller once start-up has written its sequences; cleared by the first restore
// so that a terminate handler followed by SIGABRT restores only once.
volatile std::sig_atomic_t g_active = 0;
std::terminate_handler g_previous_terminate = nullptr;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
                                 SIGTERM, SIGHUP, SIGINT, SIGQUIT};

constexpr std::string_view kParts[] = {
    seq::kKeyboardEnhancementPop, seq::kLeaveAltScreen, seq::kMouseCaptureOff,
    seq::kBracketedPasteOff, seq::kShowCursor,
};

constexpr auto kJoined = [] {
  struct Buf {
    char data[256]{};
    std::size_t size = 0;
  } b;
  for (std::string_view p : kParts)
    for (char c : p) b.data[b.size++] = c;
  return b;
}();

// write(2) of everything, retrying EINTR and short writes; false at the first failure.
bool write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

void on_terminate() {
  restore_terminal_now();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

void on_signal(int signo) {
  restore_terminal_now();
  // SA_RESETHAND has put the default action back; the re-raised signal is delivered as
  // soon as this handler returns and ends the process with this signal's status.
  ::raise(signo);
}

}  // namespace

std::string_view crash_restore_sequence() { return {kJoined.data, kJoined.size}; }

void set_terminal_active(bool active) { g_active = active ? 1 : 0; }
bool terminal_active() { return g_active != 0; }

void restore_terminal_now() {
  if (!g_active) return;
  g_active = 0;
  const int saved_errno = errno;
  detail::restore_saved_termios_signal_safe();
  for (std::string_view p : kParts)
    if (!write_all(STDOUT_FILENO, p)) break;
  errno = saved_errno;
}

void install_crash_restore() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  g_previous_terminate = std::set_terminate(on_terminate);
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  for (int s : kFatalSignals) {
    // A signal the parent chose to ignore (nohup's SIGHUP) stays ignored.
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &sa, nullptr);
  }
}

}  // namespace quor::term
