#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "term/crash_restore.h"
#include "term/job_control.h"

namespace quor::term {
namespace {

std::atomic<int> g_stop{0};
std::atomic<bool> g_suspend{false};
std::atomic<bool> g_continued{false};
std::atomic<bool> g_tstp_ignored{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "used from signal handlers");

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT};

void set_default(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
}

void unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void on_stop(int sig) {
  int none = 0;
  if (g_stop.compare_exchange_strong(none, sig)) return;
  // Asked twice: the loop has not got round to it, so do not wait for it any longer. The
  // signal is blocked while this handler runs and is delivered, with its default action,
  // as soon as it returns.
  restore_terminal_now();
  set_default(sig);
  ::raise(sig);
}

void on_tstp(int) { g_suspend.store(true); }
void on_cont(int) { g_continued.store(true); }

void install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(sig, &sa, nullptr);
}

bool ignored(int sig) {
  struct sigaction old {};
  return ::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

}  // namespace

void install_loop_signals() {
  for (int sig : kStopSignals)
    if (!ignored(sig)) install(sig, on_stop);
  if (ignored(SIGTSTP)) {
    g_tstp_ignored.store(true);
  } else {
    install(SIGTSTP, on_tstp);
  }
  install(SIGCONT, on_cont);
}

int stop_signal() { return g_stop.load(); }

void request_suspend() {
  if (!g_tstp_ignored.load()) g_suspend.store(true);
}

bool take_suspend_request() { return g_suspend.exchange(false); }
bool take_continued() { return g_continued.exchange(false); }

void stop_process() {
  if (g_tstp_ignored.load()) return;
  struct sigaction dfl {
  }, ours{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTSTP, &dfl, &ours);
  unblock(SIGTSTP);
  // Delivered to this thread before raise() returns: the whole process stops here and goes
  // on from here when continued.
  ::raise(SIGTSTP);
  ::sigaction(SIGTSTP, &ours, nullptr);
}

void end_by_signal(int sig) {
  set_default(sig);
  unblock(sig);
  ::raise(sig);
  std::_Exit(128 + sig);
}

}  // namespace quor::term
