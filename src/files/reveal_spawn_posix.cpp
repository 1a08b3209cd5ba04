/*
 * Starts a program found on PATH with its standard streams on /dev/null, no blocked signals and a
 * new session or process group, then returns without waiting for it. A detached thread reaps the
 * child so it does not linger as a zombie.
 */
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <system_error>
#include <thread>

#include "files/reveal_spawn.h"

extern char** environ;

namespace quor::files::detail {

Result<void> spawn_detached(const std::vector<std::string>& words) {
  if (words.empty()) return Error{"nothing to run"};
  // posix_spawnp takes non-const char*, so argv points into this copy, which must outlive the
  // spawn call.
  std::vector<std::string> copy = words;
  std::vector<char*> argv;
  argv.reserve(copy.size() + 1);
  for (std::string& w : copy) argv.push_back(w.data());
  // posix_spawnp requires argv to end in a null pointer.
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (int e = ::posix_spawn_file_actions_init(&actions); e != 0) return Error{std::strerror(e)};
  if (int e = ::posix_spawnattr_init(&attr); e != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    return Error{std::strerror(e)};
  }
  for (int fd : {0, 1, 2})
    ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  sigset_t none;
  // The child would otherwise inherit the calling thread's blocked signals.
  sigemptyset(&none);
  ::posix_spawnattr_setsigmask(&attr, &none);
  short flags = POSIX_SPAWN_SETSIGMASK;
#ifdef POSIX_SPAWN_SETSID
  flags |= POSIX_SPAWN_SETSID;
#else
  flags |= POSIX_SPAWN_SETPGROUP;  // without setsid: at least out of the terminal's process group
#endif
  ::posix_spawnattr_setflags(&attr, flags);
  pid_t pid = -1;
  const int e = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  // Only spawn failures are reported here; a program that starts and then fails is not seen.
  if (e != 0) return Error{words.front() + ": " + std::strerror(e)};
  try {
    std::thread([pid] {
      int status = 0;
      // Retries on EINTR so the child is reaped.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
  } catch (const std::system_error&) {
    // No thread for it: the child stays a zombie until this process ends; it did start.
  }
  return {};
}

}  // namespace quor::files::detail
