// Raw mode, crash restore, the background query and the input source against real
// pseudo-terminals and pipes, with the code under test in forked children where it
// changes process-wide state (signal handlers, the terminal's modes) or dies.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "term/background.h"
#include "term/crash_restore.h"
#include "term/input_source.h"
#include "term/job_control.h"
#include "term/output.h"
#include "term/sequences.h"
#include "term/tty.h"

namespace quor::term {
namespace {

using namespace std::chrono_literals;

struct PtyPair {
  int master = -1, slave = -1;
  PtyPair() {
    struct winsize ws {};
    ws.ws_col = 80;
    ws.ws_row = 24;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) ADD_FAILURE() << "openpty failed";
  }
  ~PtyPair() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
};

// Reads from fd until `pred(bytes)` or the deadline.
std::string read_until(int fd, const std::function<bool(const std::string&)>& pred, std::chrono::milliseconds timeout) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred(got)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    struct pollfd p {
      fd, POLLIN, 0
    };
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

bool contains(const std::string& hay, std::string_view needle) { return hay.find(needle) != std::string::npos; }

std::size_t count(const std::string& hay, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// Runs `body` in a child whose standard streams are the pty's slave; returns its pid.
pid_t spawn_on(const PtyPair& pty, const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    struct rlimit no_core {
      0, 0
    };
    setrlimit(RLIMIT_CORE, &no_core);
    dup2(pty.slave, 0);
    dup2(pty.slave, 1);
    dup2(pty.slave, 2);
    body();
    _exit(0);
  }
  return pid;
}

int wait_status(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return status;
}

TEST(RawMode, EntersAndRestoresTheExactModes) {
  PtyPair pty;
  struct termios before;
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  ASSERT_TRUE(enable_raw_mode(pty.slave));
  ASSERT_TRUE(enable_raw_mode(pty.slave));  // twice: must not save the raw modes as original
  struct termios raw;
  ASSERT_EQ(tcgetattr(pty.slave, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_TRUE(raw_mode_enabled());
  ASSERT_TRUE(disable_raw_mode());
  struct termios after;
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_FALSE(raw_mode_enabled());

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_FALSE(enable_raw_mode(fds[0]));  // not a terminal: an error, not a crash
  close(fds[0]);
  close(fds[1]);
}

TEST(TerminalSize, ReadsTheWindowSize) {
  PtyPair pty;
  auto s = terminal_size(pty.slave);
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, (Size{80, 24}));
  EXPECT_TRUE(is_terminal(pty.slave));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_FALSE(terminal_size(fds[1]));
  EXPECT_FALSE(is_terminal(fds[1]));
  close(fds[0]);
  close(fds[1]);
}

TEST(TerminalSize, OutputReportsHugeSizesCapped) {
  PtyPair pty;
  struct winsize ws {};
  ws.ws_col = 65535;
  ws.ws_row = 65535;
  ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &ws), 0);
  EXPECT_EQ(*terminal_size(pty.slave), (Size{65535, 65535}));
  EXPECT_EQ(*fd_output(pty.slave)->size(), (Size{65535, 16}));
  ws.ws_col = 120;
  ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &ws), 0);
  EXPECT_EQ(*fd_output(pty.slave)->size(), (Size{120, kMaxDrawnCells / 120}));
  ws.ws_col = 1100;
  ws.ws_row = 506;
  ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &ws), 0);
  EXPECT_EQ(*fd_output(pty.slave)->size(), (Size{1100, 506}));
}

// ---- crash restore ---------------------------------------------------------------

enum class Death { Segv, Bus, Fpe, Ill, Abrt, Term, Hup, Usr1, Usr2, Alrm, Vtalrm, Prof, Xcpu, Xfsz, Terminate };

void die(Death how) {
  switch (how) {
    case Death::Usr1: raise(SIGUSR1); break;
    case Death::Usr2: raise(SIGUSR2); break;
    case Death::Alrm: raise(SIGALRM); break;
    case Death::Vtalrm: raise(SIGVTALRM); break;
    case Death::Prof: raise(SIGPROF); break;
    case Death::Xcpu: raise(SIGXCPU); break;
    case Death::Xfsz: raise(SIGXFSZ); break;
    case Death::Segv: raise(SIGSEGV); break;
    case Death::Bus: raise(SIGBUS); break;
    case Death::Fpe: raise(SIGFPE); break;
    case Death::Ill: raise(SIGILL); break;
    case Death::Abrt: raise(SIGABRT); break;
    case Death::Term: raise(SIGTERM); break;
    case Death::Hup: raise(SIGHUP); break;
    case Death::Terminate: std::terminate();
  }
  _exit(0);  // not reached
}

struct CrashRun {
  std::string output;
  int status = 0;
  struct termios after {};
};

// A child on the pty enters raw mode, installs the restore, marks the terminal active if
// asked, prints READY and then dies as told.
CrashRun crash_child(Death how, bool active) {
  PtyPair pty;
  const pid_t pid = spawn_on(pty, [&] {
    if (!enable_raw_mode()) _exit(90);
    install_crash_restore();
    set_terminal_active(active);
    (void)!write(1, "READY", 5);
    die(how);
  });
  CrashRun run;
  run.output = read_until(
      pty.master, [](const std::string& s) { return contains(s, "READY"); }, 5s);
  run.status = wait_status(pid);
  run.output += read_until(
      pty.master, [](const std::string&) { return false; }, 100ms);
  tcgetattr(pty.slave, &run.after);
  return run;
}

TEST(CrashRestore, FatalSignalsRestoreThenDieWithTheSignal) {
  struct Case {
    Death how;
    int signo;
  };
  const Case cases[] = {{Death::Segv, SIGSEGV}, {Death::Bus, SIGBUS},       {Death::Fpe, SIGFPE},
                        {Death::Ill, SIGILL},   {Death::Abrt, SIGABRT},     {Death::Term, SIGTERM},
                        {Death::Hup, SIGHUP},   {Death::Usr1, SIGUSR1},     {Death::Usr2, SIGUSR2},
                        {Death::Alrm, SIGALRM}, {Death::Vtalrm, SIGVTALRM}, {Death::Prof, SIGPROF},
                        {Death::Xcpu, SIGXCPU}, {Death::Xfsz, SIGXFSZ}};
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signo));
    CrashRun run = crash_child(c.how, true);
    ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status;
    EXPECT_EQ(WTERMSIG(run.status), c.signo);
    // The bytes right after READY are the restore sequence, once, in order.
    const auto ready = run.output.find("READY");
    ASSERT_NE(ready, std::string::npos);
    EXPECT_EQ(run.output.substr(ready + 5, crash_restore_sequence().size()), crash_restore_sequence());
    EXPECT_EQ(count(run.output, seq::kLeaveAltScreen), 1u);
    // The terminal's modes are back (the pty starts in cooked mode with echo).
    EXPECT_NE(run.after.c_lflag & ICANON, 0u);
    EXPECT_NE(run.after.c_lflag & ECHO, 0u);
  }
}

TEST(CrashRestore, SequenceIsTheDocumentedOrder) {
  std::string want;
  want += "\033[<1u";
  want += "\033[?1049l";
  want += "\033[?1006l\033[?1015l\033[?1003l\033[?1002l\033[?1000l";
  want += "\033[?2004l";
  want += "\033[?25h";
  EXPECT_EQ(crash_restore_sequence(), want);
}

TEST(CrashRestore, TerminateRestoresOnceBeforeThePreviousHandlerReports) {
  CrashRun run = crash_child(Death::Terminate, true);
  ASSERT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(WTERMSIG(run.status), SIGABRT);
  const auto seq_at = run.output.find(crash_restore_sequence());
  ASSERT_NE(seq_at, std::string::npos);
  // The default handler's report comes after, on the restored screen; the abort it ends
  // with must not write the sequence a second time.
  const auto report = run.output.find("terminate called");
  ASSERT_NE(report, std::string::npos) << run.output;
  EXPECT_GT(report, seq_at);
  EXPECT_EQ(count(run.output, seq::kLeaveAltScreen), 1u);
}

TEST(CrashRestore, InactiveTerminalGetsItsModesButNoSequences) {
  CrashRun run = crash_child(Death::Segv, false);
  ASSERT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
  EXPECT_FALSE(contains(run.output, seq::kLeaveAltScreen));
  EXPECT_NE(run.after.c_lflag & ICANON, 0u);
}

TEST(CrashRestore, BrokenPipeIsAnErrorNotDeathAndProgramsStartedLaterGetTheDefault) {
  // In a child: a write to a pipe nobody reads comes back as an error value; a program
  // started afterwards still dies of SIGPIPE as usual (nothing ignored leaks through exec).
  const pid_t pid = fork();
  if (pid == 0) {
    install_crash_restore();
    int fds[2];
    if (pipe(fds) != 0) _exit(90);
    close(fds[0]);
    auto out = fd_output(fds[1]);
    if (!out->write("x")) _exit(91);
    auto r = out->flush();
    if (r || !contains(r.error().message, strerror(EPIPE))) _exit(92);
    const pid_t sh = fork();
    if (sh == 0) {
      execl("/bin/sh", "sh", "-c", "kill -s PIPE $$; exit 7", static_cast<char*>(nullptr));
      _exit(93);
    }
    const int st = wait_status(sh);
    _exit(WIFSIGNALED(st) && WTERMSIG(st) == SIGPIPE ? 0 : 94);
  }
  const int status = wait_status(pid);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CrashRestore, SigtermFromOutside) {
  PtyPair pty;
  const pid_t pid = spawn_on(pty, [] {
    if (!enable_raw_mode()) _exit(90);
    install_crash_restore();
    set_terminal_active(true);
    (void)!write(1, "READY", 5);
    for (;;) pause();
  });
  std::string out = read_until(
      pty.master, [](const std::string& s) { return contains(s, "READY"); }, 5s);
  ASSERT_TRUE(contains(out, "READY"));
  kill(pid, SIGTERM);
  const int status = wait_status(pid);
  out += read_until(
      pty.master, [](const std::string&) { return false; }, 100ms);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(contains(out, crash_restore_sequence()));
}

TEST(LoopSignals, AStopWaitsForTheLoopASecondEndsAtOnceAndAnIgnoredOneStaysIgnored) {
  PtyPair pty;
  const pid_t pid = spawn_on(pty, [] {
    signal(SIGHUP, SIG_IGN);  // as under nohup
    if (!enable_raw_mode()) _exit(90);
    install_crash_restore();
    install_loop_signals();
    set_terminal_active(true);
    raise(SIGHUP);
    if (stop_signal() != 0) _exit(91);
    raise(SIGTERM);  // noted; the process goes on to its normal exit
    if (stop_signal() != SIGTERM) _exit(92);
    raise(SIGTSTP);  // noted; the loop suspends
    if (!take_suspend_request() || take_suspend_request()) _exit(93);
    (void)!write(1, "READY", 5);
    raise(SIGINT);  // a second stop while the first waits: restore and die of it
    _exit(94);
  });
  std::string out = read_until(
      pty.master, [](const std::string& s) { return contains(s, "READY"); }, 5s);
  const int status = wait_status(pid);
  out += read_until(
      pty.master, [](const std::string&) { return false; }, 100ms);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  const auto ready = out.find("READY");
  ASSERT_NE(ready, std::string::npos) << out;
  EXPECT_EQ(out.substr(ready + 5), crash_restore_sequence());
  struct termios after {};
  tcgetattr(pty.slave, &after);
  EXPECT_NE(after.c_lflag & ICANON, 0u);
}

TEST(CrashRestore, StopsAtTheFirstFailedWrite) {
  // Standard output is a pipe whose reader has gone: the first write fails (SIGPIPE is
  // ignored here) and nothing else is attempted; the process still dies with its signal.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    struct rlimit no_core {
      0, 0
    };
    setrlimit(RLIMIT_CORE, &no_core);
    signal(SIGPIPE, SIG_IGN);
    close(fds[0]);
    dup2(fds[1], 1);
    install_crash_restore();
    set_terminal_active(true);
    raise(SIGSEGV);
    _exit(0);
  }
  close(fds[0]);
  close(fds[1]);
  const int status = wait_status(pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}

// ---- background query ------------------------------------------------------------

struct QueryRun {
  std::string query;   // what the child wrote to the terminal
  std::string answer;  // "light", "dark" or "none", then what was left in its input
  int status = 0;
};

// The child asks; this side plays the terminal and answers with `reply` (or not at all).
QueryRun query_child(const std::string& reply, std::chrono::milliseconds timeout) {
  PtyPair pty;
  int result[2];
  if (pipe(result) != 0) ADD_FAILURE();
  const pid_t pid = spawn_on(pty, [&] {
    close(result[0]);
    auto light = query_background_is_light(timeout);
    std::string a = !light ? "none" : *light ? "light" : "dark";
    // Anything still waiting in the input would reach the decoder as bogus keys.
    int fl = fcntl(0, F_GETFL);
    fcntl(0, F_SETFL, fl | O_NONBLOCK);
    char left[256];
    const ssize_t n = read(0, left, sizeof left);
    a += "|";
    if (n > 0) a.append(left, static_cast<std::size_t>(n));
    struct termios t;
    tcgetattr(0, &t);
    a += (t.c_lflag & ICANON) && (t.c_lflag & ECHO) ? "|cooked" : "|raw";
    (void)!write(result[1], a.data(), a.size());
    _exit(0);
  });
  close(result[1]);
  QueryRun run;
  run.query = read_until(
      pty.master, [](const std::string& s) { return contains(s, "\033[c"); }, 5s);
  if (!reply.empty()) (void)!write(pty.master, reply.data(), reply.size());
  run.answer = read_until(
      result[0], [](const std::string& s) { return contains(s, "ed") || contains(s, "|raw"); }, 5s);
  close(result[0]);
  run.status = wait_status(pid);
  return run;
}

TEST(BackgroundQuery, AsksAndReadsTheReplyOnAPty) {
  struct Case {
    const char* name;
    std::string reply;
    std::string answer;
  };
  const Case cases[] = {
      {"light", "\033]11;rgb:ffff/ffff/ffff\033\\\033[?62;22c", "light||cooked"},
      {"dark", "\033]11;rgb:1e1e/1e1e/2828\a\033[?62;22c", "dark||cooked"},
      // A terminal that does not know OSC 11 answers only the sentinel: no answer, and
      // no need to sit out the timeout.
      {"sentinel only", "\033[?1;2c", "none||cooked"},
      {"silent terminal", "", "none||cooked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QueryRun run = query_child(c.reply, 300ms);
    EXPECT_EQ(run.query, "\033]11;?\033\\\033[c");
    EXPECT_EQ(run.answer, c.answer);
    EXPECT_TRUE(WIFEXITED(run.status));
  }
}

// ---- output ----------------------------------------------------------------------

TEST(FdOutput, BuffersUntilFlushAndSurvivesANonBlockingFullPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  auto out = fd_output(fds[1]);
  const std::string frame(1 << 20, 'x');  // far more than the pipe holds
  ASSERT_TRUE(out->write(frame));
  ASSERT_TRUE(out->write("END"));
  struct pollfd p {
    fds[0], POLLIN, 0
  };
  EXPECT_EQ(poll(&p, 1, 0), 0) << "nothing may reach the terminal before flush";

  std::string got;
  std::thread reader([&] {
    got = read_until(
        fds[0], [](const std::string& s) { return s.size() >= (1u << 20) + 3; }, 10s);
  });
  auto r = out->flush();
  reader.join();
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
  EXPECT_EQ(got.size(), frame.size() + 3);
  EXPECT_EQ(got.substr(got.size() - 3), "END");
  close(fds[0]);
  close(fds[1]);
}

TEST(FdOutput, WriteErrorOfAHungUpTerminalIsReported) {
  PtyPair pty;
  auto out = fd_output(pty.slave);
  close(pty.master);  // hang up: writes to the slave now fail with EIO
  pty.master = -1;
  ASSERT_TRUE(out->write("frame"));
  auto r = out->flush();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("write to terminal"), std::string::npos);
}

// ---- input source ----------------------------------------------------------------

struct Pipe {
  int r = -1, w = -1;
  Pipe() {
    int fds[2];
    if (pipe(fds) == 0) {
      r = fds[0];
      w = fds[1];
    }
  }
  ~Pipe() {
    if (r >= 0) close(r);
    if (w >= 0) close(w);
  }
  void send(std::string_view s) const { (void)!write(w, s.data(), s.size()); }
};

TEST(InputSource, DecodesWhatArrivesAndTimesOutALoneEsc) {
  Pipe in;
  PtyPair pty;
  auto src = open_input({in.r, pty.slave, {}});
  ASSERT_TRUE(src) << src.error().message;
  auto& s = **src;

  auto none = s.poll(0ms);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  in.send("a\x1b[1;5A");
  ASSERT_TRUE(*s.poll(1000ms));
  EXPECT_EQ(*s.read(), Event(KeyEvent::character('a')));
  EXPECT_EQ(*s.read(), Event(KeyEvent::key(KeyCode::Up, Mods::Control)));
  EXPECT_FALSE(*s.poll(0ms));

  // Input that is already there is ready without waiting.
  in.send("z");
  ASSERT_TRUE(*s.poll(0ms));
  EXPECT_EQ(*s.read(), Event(KeyEvent::character('z')));

  // A lone Esc: a poll longer than the Esc timeout wakes with it.
  in.send("\x1b");
  auto ready = s.poll(2000ms);
  ASSERT_TRUE(ready);
  ASSERT_TRUE(*ready);
  EXPECT_EQ(*s.read(), Event(KeyEvent::key(KeyCode::Esc)));

  // A second source cannot be opened while this one owns the resize signal.
  EXPECT_FALSE(open_input({in.r, pty.slave, {}}));
}

TEST(InputSource, WindowChangeBecomesOneResize) {
  Pipe in;
  PtyPair pty;
  auto src = open_input({in.r, pty.slave, {}});
  ASSERT_TRUE(src);
  struct winsize ws {};
  ws.ws_col = 132;
  ws.ws_row = 43;
  ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &ws), 0);
  raise(SIGWINCH);
  raise(SIGWINCH);
  ASSERT_TRUE(*(*src)->poll(1000ms));
  EXPECT_EQ(*(*src)->read(), Event(Resize{132, 43}));
  EXPECT_FALSE(*(*src)->poll(0ms));
}

TEST(InputSource, EndOfInputIsAnError) {
  Pipe in;
  PtyPair pty;
  auto src = open_input({in.r, pty.slave, {}});
  ASSERT_TRUE(src);
  in.send("q");
  close(in.w);
  in.w = -1;
  ASSERT_TRUE(*(*src)->poll(1000ms));
  EXPECT_EQ(*(*src)->read(), Event(KeyEvent::character('q')));
  auto r = (*src)->poll(1000ms);
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE((*src)->read().ok());
}

}  // namespace
}  // namespace quor::term
