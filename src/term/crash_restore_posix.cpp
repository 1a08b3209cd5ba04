#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>

#include "term/crash_restore.h"
#include "term/sequences.h"
#include "term/tty_state_posix.h"
#include "term/write_all.h"

namespace quor::term {
namespace {

// Set by the caller once start-up has written its sequences; taken by the first restore
// so that a terminate handler followed by SIGABRT, or two signals on two threads, restore
// only once.
std::atomic<bool> g_active{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used from a signal handler");
std::terminate_handler g_previous_terminate = nullptr;

// Every signal whose default action ends the process, except SIGPIPE (see the header) and
// SIGKILL/SIGSTOP, which cannot be caught.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT,   SIGTERM, SIGHUP,  SIGINT,
                                 SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};

constexpr std::string_view kParts[] = {
    seq::kKeyboardEnhancementPop, seq::kLeaveAltScreen, seq::kMouseCaptureOff,
    seq::kBracketedPasteOff,      seq::kShowCursor,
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

void on_terminate() {
  restore_terminal_now();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

void on_pipe(int) {}

void on_signal(int signo) {
  restore_terminal_now();
  // SA_RESETHAND has put the default action back; the re-raised signal is delivered as
  // soon as this handler returns and ends the process with this signal's status.
  ::raise(signo);
}

}  // namespace

std::string_view crash_restore_sequence() { return {kJoined.data, kJoined.size}; }

void set_terminal_active(bool active) { g_active.store(active, std::memory_order_release); }

void restore_terminal_now() {
  const int saved_errno = errno;
  detail::restore_saved_termios_signal_safe();
  if (g_active.exchange(false, std::memory_order_acq_rel)) {
    for (std::string_view p : kParts)
      if (!write_all(STDOUT_FILENO, p)) break;
  }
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
  struct sigaction pipe_sa {};
  pipe_sa.sa_handler = on_pipe;
  sigemptyset(&pipe_sa.sa_mask);
  pipe_sa.sa_flags = SA_RESTART;
  ::sigaction(SIGPIPE, &pipe_sa, nullptr);
}

}  // namespace quor::term
