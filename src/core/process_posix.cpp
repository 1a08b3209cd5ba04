#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include "core/process.h"

extern char** environ;

namespace quor {

namespace {

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd = std::exchange(o.fd, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

bool make_pipe(Fd& r, Fd& w) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return false;
  r = Fd(p[0]);
  w = Fd(p[1]);
  return true;
}

// Resolves the program through PATH (posix_spawn takes a path).
std::string resolve(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    auto colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    if (dir.empty()) dir = ".";
    std::string candidate;
    candidate.reserve(dir.size() + 1 + program.size());
    candidate.append(dir).append("/").append(program);
    // A directory of that name is executable (searchable) too, but cannot be run.
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return {};
}

std::string errno_text(int e) { return std::strerror(e); }

// One captured stream: only its tail is kept. Trimming waits until twice the limit is held,
// so each byte is moved at most once on average.
struct Tail {
  std::string& text;
  std::size_t& dropped;
  std::size_t limit;

  void append(const char* data, std::size_t n) {
    text.append(data, n);
    if (limit > 0 && text.size() > 2 * limit) drop_front(text.size() - limit);
  }
  // At the end: within the limit, and starting at a line's start when something was dropped.
  void finish() {
    if (limit > 0 && text.size() > limit) drop_front(text.size() - limit);
    if (dropped == 0) return;
    const std::size_t nl = text.find('\n');
    drop_front(nl == std::string::npos ? 0 : nl + 1);
  }
  void drop_front(std::size_t n) {
    text.erase(0, n);
    dropped += n;
  }
};

// The terminal the caller runs on, when it has one: its standard input.
bool has_terminal() { return ::isatty(STDIN_FILENO) == 1; }

// Makes `group` the terminal's foreground group. The caller may be in a background group by
// then (it gave the terminal away), where SIGTTOU would stop it: blocked meanwhile.
void give_terminal(pid_t group) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::pthread_sigmask(SIG_BLOCK, &ttou, &old);
  while (::tcsetpgrp(STDIN_FILENO, group) != 0 && errno == EINTR) {}
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

Result<ProcessOutput> run_process(const ProcessSpec& command) {
  std::string exe = resolve(command.program);
  if (exe.empty()) return Error{errno_text(ENOENT)};

  std::vector<std::string> argv_s;
  argv_s.push_back(command.program);
  argv_s.insert(argv_s.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  argv.reserve(argv_s.size() + 1);
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_s;
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    bool replaced = false;
    for (const auto& [k, v] : command.env) {
      if (kv.size() > k.size() && kv.substr(0, k.size()) == k && kv[k.size()] == '=') replaced = true;
    }
    if (!replaced) env_s.emplace_back(kv);
  }
  for (const auto& [k, v] : command.env) env_s.push_back(std::string(k).append("=").append(v));
  std::vector<char*> envp;
  envp.reserve(env_s.size() + 1);
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string cwd = command.cwd.string();

  Fd out_r, out_w, err_r, err_w;
  if ((!command.output_to_terminal && !make_pipe(out_r, out_w)) || !make_pipe(err_r, err_w))
    return Error{errno_text(errno)};
  int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (devnull < 0) return Error{errno_text(errno)};
  Fd null_fd(devnull);

  // posix_spawn, not fork: fork copies the page tables of this whole process (a status cache
  // of a large tree, the mapped packs), a cost paid on every push and commit; posix_spawn
  // starts the child without copying them and reports a failed chdir or exec as its result.
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (int e = posix_spawn_file_actions_init(&actions); e != 0) return Error{errno_text(e)};
  if (int e = posix_spawnattr_init(&attr); e != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return Error{errno_text(e)};
  }
  short flags = 0;
  int setup = 0;
  // A group of its own on the terminal: the caller's stays out of what the terminal sends it.
  const bool own_foreground = command.on_terminal && !command.new_session && has_terminal();
  if (command.new_session) flags |= POSIX_SPAWN_SETSID;
  if (own_foreground) {
    flags |= POSIX_SPAWN_SETPGROUP;
    setup = setup ? setup : posix_spawnattr_setpgroup(&attr, 0);
  }
  if (command.on_terminal) {
    // An ignored signal stays ignored across exec: the caller ignores these while the child
    // has the terminal.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE}) sigaddset(&defaults, sig);
    sigemptyset(&none);
    flags |= POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    setup = setup ? setup : posix_spawnattr_setsigdefault(&attr, &defaults);
    setup = setup ? setup : posix_spawnattr_setsigmask(&attr, &none);
  } else {
    setup = setup ? setup : posix_spawn_file_actions_adddup2(&actions, null_fd.fd, 0);
  }
  setup = setup ? setup : posix_spawnattr_setflags(&attr, flags);
  if (out_w.fd >= 0) setup = setup ? setup : posix_spawn_file_actions_adddup2(&actions, out_w.fd, 1);
  setup = setup ? setup : posix_spawn_file_actions_adddup2(&actions, err_w.fd, 2);
  if (!cwd.empty()) setup = setup ? setup : posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  const int spawned = setup ? setup : posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) return Error{errno_text(spawned)};
  // Before the child reads the terminal, as a rule; should it get there first it is stopped
  // (SIGTTIN) and continued below once it has the terminal.
  if (own_foreground) give_terminal(pid);
  out_w.reset();
  err_w.reset();
  null_fd.reset();

  ProcessOutput result;
  for (Fd* f : {&out_r, &err_r})
    if (f->fd >= 0) ::fcntl(f->fd, F_SETFL, ::fcntl(f->fd, F_GETFL) | O_NONBLOCK);
      // The child's end wakes the poll at once through a pidfd where the kernel has them (its pipes
      // may close before it can be reaped, or stay open in a process it started); otherwise the
      // short polls below notice it.
#ifdef SYS_pidfd_open
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  Fd pidfd;
#endif
  pollfd fds[3] = {{out_r.fd, POLLIN, 0}, {err_r.fd, POLLIN, 0}, {pidfd.fd, POLLIN, 0}};
  Tail sinks[2] = {{result.out, result.out_dropped, command.output_limit},
                   {result.err, result.err_dropped, command.output_limit}};
  char buf[8192];
  // Reads what is there now; false once both pipes have closed.
  auto drain = [&] {
    for (int i = 0; i < 2; ++i) {
      while (fds[i].fd >= 0) {
        ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
        if (got > 0) {
          sinks[i].append(buf, static_cast<std::size_t>(got));
          if (i == 1 && command.output_to_terminal) (void)!::write(STDERR_FILENO, buf, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
          continue;
        } else {
          if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) fds[i].fd = -1;
          break;
        }
      }
    }
    return fds[0].fd >= 0 || fds[1].fd >= 0;
  };

  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  int status = 0;
  bool term_sent = false;
  Clock::time_point term_sent_at{};
  // The whole group when the child leads one, so what it started ends too.
  const bool leads_group = command.new_session || own_foreground;
  const pid_t target = leads_group ? -pid : pid;
  while (true) {
    // Short polls: the child's end is noticed by its pid, whatever holds its pipes.
    ::poll(fds, 3, 50);
    drain();
    // Looked at without reaping: until it is reaped, the leader's id names its group and no
    // other process.
    siginfo_t info{};
    const int stop_flag = own_foreground ? WSTOPPED : 0;
    const int w = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT | stop_flag);
    if (w < 0 && errno != EINTR) break;  // not ours to wait for any more
    if (w == 0 && info.si_pid == pid) {
      if (info.si_code == CLD_STOPPED) {
        // Stopped for reading a terminal it did not have yet, or by Ctrl+Z, which has no shell
        // to go back to here: it gets the terminal and goes on.
        siginfo_t taken{};
        (void)::waitid(P_PID, static_cast<id_t>(pid), &taken, WSTOPPED | WNOHANG);
        give_terminal(pid);
        ::kill(-pid, SIGCONT);
        continue;
      }
      // Ended on the way out: what it left in its group ends now, whatever traps it set.
      if (term_sent && leads_group) ::kill(-pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
      break;
    }
    const auto now = Clock::now();
    if (!term_sent) {
      if (command.timeout && now - started > *command.timeout) result.timed_out = true;
      else if (command.cancel && command.cancel->load(std::memory_order_relaxed)) result.cancelled = true;
      else if (command.stop_requested && command.stop_requested()) result.cancelled = true;
    }
    if (result.timed_out || result.cancelled) {
      if (!term_sent) {
        ::kill(target, SIGTERM);
        // A stopped group would hold the TERM until continued.
        if (leads_group) ::kill(target, SIGCONT);
        term_sent = true;
        term_sent_at = now;
      } else if (now - term_sent_at > std::chrono::seconds(2)) {
        ::kill(target, SIGKILL);
      }
    }
  }
  drain();  // what the child wrote just before it ended
  if (own_foreground) give_terminal(::getpgrp());
  for (Tail& t : sinks) t.finish();

  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace quor
