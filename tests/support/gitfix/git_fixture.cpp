/*
 * Runs the git command-line program in throwaway directories with a pinned environment and
 * collects its output for tests. The constructor makes the temporary directory and can initialize
 * a repository in it. Every git call then goes through run_git_in, which spawns git with a fixed
 * environment, drains stdout and stderr through pipes and waits for the exit code. clock_ advances
 * one step per spawn, so commit dates depend only on the order of calls. The file helpers work on
 * paths under the working tree, and the destructor runs the process-wide hook before deleting
 * everything.
 */
#include "gitfix/git_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>

extern char** environ;

namespace quor::gitfix {
namespace fs = std::filesystem;

namespace {

// Creates a unique directory under TMPDIR, or under /tmp when TMPDIR is unset or empty. On failure
// it records a test failure and returns an empty path, and the destructor then skips removal.
fs::path make_temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/quor-gitfix-XXXXXX";
  // mkdtemp rewrites the trailing XXXXXX in place, so tmpl then holds the path it created.
  if (!::mkdtemp(tmpl.data())) {
    ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
    return {};
  }
  // Canonical, so tests can compare it with paths libgit2 reports (/tmp may be a link).
  std::error_code ec;
  fs::path p = fs::canonical(tmpl, ec);
  // If canonicalization fails, the path as given still names the directory just created.
  return ec ? fs::path(tmpl) : p;
}

// Turns a step count into a git date in raw "@seconds +0000" form, one minute per step: minutes 3
// gives the base plus 180 seconds.
std::string iso_time(int minutes) {
  std::time_t t = 1704067200 + static_cast<std::time_t>(minutes) * 60;  // 2024-01-01T00:00Z
  char buf[40];
  std::snprintf(buf, sizeof buf, "@%lld +0000", static_cast<long long>(t));
  return buf;
}

// Returns the whole "PATH=..." entry so git is found the way the test process finds it. It is the
// only variable taken from the parent, with a fixed list used when there is none.
std::string find_path_env() {
  for (char** e = environ; e && *e; ++e) {
    if (std::strncmp(*e, "PATH=", 5) == 0) return *e;
  }
  return "PATH=/usr/local/bin:/usr/bin:/bin";
}

// Reads stdout and stderr of a child together so neither pipe can fill up and stall it.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  // Index 0 is stdout and 1 is stderr; sinks uses the same order so each ready descriptor appends
  // to its own string.
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = 2;
  char buf[8192];
  while (open_count > 0) {
    // Blocks with no timeout until a pipe is readable or closed; an interrupted poll is retried.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A finished slot holds -1 and is skipped. POLLHUP and POLLERR are handled too, so the end
      // of a pipe is read as 0 bytes and the pipe gets closed.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      // A read interrupted by a signal neither appends nor closes, so the next poll tries it
      // again.
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // The loop ends once both pipes have reached end of file or failed.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

// Builds the command line shown in failure messages by joining with spaces, without quoting:
// {"commit","-m","x"} gives "git commit -m x".
std::string describe(const std::vector<std::string>& args) {
  std::string s = "git";
  for (const auto& a : args) s += " " + a;
  return s;
}

}  // namespace

TempRepo::TempRepo() : TempRepo(Options{}) {}

// root/repo holds the working tree or bare repository and root/home is git's HOME; both exist
// before any git command runs.
TempRepo::TempRepo(Options options) {
  root_ = make_temp_dir();
  repo_ = root_ / "repo";
  fs::create_directories(root_ / "home");
  fs::create_directories(repo_);
  if (!options.init) return;
  if (options.bare) {
    // git runs with -C repo_, so "." initializes repo_ itself.
    git("init", "-q", "--bare", ".");
    return;
  }
  git("init", "-q", ".");
  // In the repository's own config too, for in-process readers that do not see our env.
  git("config", "core.autocrlf", "false");
  git("config", "user.name", "Quor Test");
  git("config", "user.email", "test@quor.invalid");
}

namespace {
// Process-wide hook read by every TempRepo destructor; atomic so one thread can set it while
// another reads it.
std::atomic<void (*)()> before_removal{nullptr};
}  // namespace

void set_before_removal(void (*hook)()) { before_removal.store(hook); }

TempRepo::~TempRepo() {
  if (root_.empty()) return;
  if (auto hook = before_removal.load()) hook();
  std::error_code ec;
  // Make everything writable first: git leaves read-only object files behind.
  for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Links are skipped so the entries themselves are changed and not their targets. The
    // error_code is shared by iteration and the permission change, so the first error of either
    // ends the loop, and removal is still tried.
    if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // The error is not checked, so a failed cleanup does not fail the test.
  fs::remove_all(root_, ec);
}

GitRun TempRepo::run_git(const std::vector<std::string>& args) { return run_git_in(repo_, args); }

GitRun TempRepo::run_git_in(const fs::path& dir, const std::vector<std::string>& args, const fs::path& input) {
  GitRun run;
  // Every spawn takes the next step, even one that never starts git. The constructor's init and
  // three config calls use steps 0 to 3.
  const std::string date = iso_time(clock_++);
  // git sees only these variables. GIT_CONFIG_COUNT must equal the number of KEY/VALUE pairs below
  // (four, indices 0 to 3).
  std::vector<std::string> env = {
      find_path_env(),
      "HOME=" + (root_ / "home").string(),
      "XDG_CONFIG_HOME=" + (root_ / "home" / ".config").string(),
      "GIT_CONFIG_NOSYSTEM=1",
      "GIT_CONFIG_GLOBAL=/dev/null",
      "GIT_CONFIG_COUNT=4",
      "GIT_CONFIG_KEY_0=init.defaultBranch",
      "GIT_CONFIG_VALUE_0=main",
      "GIT_CONFIG_KEY_1=core.autocrlf",
      "GIT_CONFIG_VALUE_1=false",
      "GIT_CONFIG_KEY_2=advice.detachedHead",
      "GIT_CONFIG_VALUE_2=false",
      "GIT_CONFIG_KEY_3=protocol.file.allow",
      "GIT_CONFIG_VALUE_3=always",
      "GIT_AUTHOR_NAME=Quor Test",
      "GIT_AUTHOR_EMAIL=test@quor.invalid",
      "GIT_AUTHOR_DATE=" + date,
      "GIT_COMMITTER_NAME=Quor Test",
      "GIT_COMMITTER_EMAIL=test@quor.invalid",
      "GIT_COMMITTER_DATE=" + date,
      "GIT_TERMINAL_PROMPT=0",
      "LC_ALL=C",
      "TZ=UTC",
  };
  // -C makes git act in dir whatever this process's working directory is.
  std::vector<std::string> argv_s = {"git", "-C", dir.string()};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  // argv and envp point into argv_s and env, which must stay alive and unchanged until
  // posix_spawnp returns.
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  // The pipes are close-on-exec, so the child keeps only the copies made by the dup2 actions and
  // nothing else holds the write ends open. A failure here returns exit_code -1 with empty output.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return run;
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return run;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Standard input is the given file or /dev/null, so git never waits on the test's terminal.
  const std::string input_path = input.empty() ? std::string("/dev/null") : input.string();
  posix_spawn_file_actions_addopen(&fa, 0, input_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, "git", &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // The parent's write ends are already closed, so draining sees end of file when git exits. On a
  // failed spawn the read ends are closed too and the reason goes into err.
  if (rc != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    run.err = std::string("cannot start git: ") + std::strerror(rc);
    return run;
  }
  // Both pipes are drained to the end before waitpid, so a git writing more than a pipe holds
  // cannot block against the wait.
  drain(out_pipe[0], err_pipe[0], run.out, run.err);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  // A child ended by a signal reports -1, the same value as a failed start.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The stream reaches git through a file in root_ used as standard input. The inner block closes
// the ofstream so all bytes are flushed before git reads them.
void TempRepo::fast_import(std::string_view stream) {
  const fs::path file = root_ / "fast-import.stream";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(stream.data(), static_cast<std::streamsize>(stream.size()));
  }
  const GitRun run = run_git_in(repo_, {"fast-import", "--quiet"}, file);
  if (run.exit_code != 0) ADD_FAILURE() << "git fast-import exited with " << run.exit_code << ":\n" << run.err;
  // The file is removed whether or not the import succeeded.
  fs::remove(file);
}

// A failure is recorded but stdout is still returned, so the test goes on with whatever git
// printed.
std::string TempRepo::git_args(const std::vector<std::string>& args) {
  GitRun run = run_git(args);
  if (run.exit_code != 0) { ADD_FAILURE() << describe(args) << " exited with " << run.exit_code << ":\n" << run.err; }
  return run.out;
}

void TempRepo::write(std::string_view rel, std::string_view content) {
  fs::path p = repo_ / fs::path(std::string(rel));
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  // trunc replaces earlier content; binary keeps line endings byte for byte.
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!f) ADD_FAILURE() << "cannot write " << p;
}

std::string TempRepo::read(std::string_view rel) const {
  fs::path p = repo_ / fs::path(std::string(rel));
  std::ifstream f(p, std::ios::binary);
  if (!f) {
    ADD_FAILURE() << "cannot read " << p;
    return {};
  }
  std::ostringstream ss;
  // Copies the whole stream buffer, so NUL bytes and CRs come back unchanged.
  ss << f.rdbuf();
  return ss.str();
}

bool TempRepo::exists(std::string_view rel) const {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling symbolic link counts as existing.
  return fs::symlink_status(repo_ / fs::path(std::string(rel)), ec).type() != fs::file_type::not_found;
}

void TempRepo::remove(std::string_view rel) {
  std::error_code ec;
  // remove_all handles files, links and directories alike, and a path that is not there is no
  // error.
  fs::remove_all(repo_ / fs::path(std::string(rel)), ec);
  if (ec) ADD_FAILURE() << "cannot remove " << rel << ": " << ec.message();
}

void TempRepo::symlink(std::string_view target, std::string_view rel) {
  fs::path p = repo_ / fs::path(std::string(rel));
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  fs::create_symlink(fs::path(std::string(target)), p, ec);
  if (ec) ADD_FAILURE() << "cannot create link " << p << ": " << ec.message();
}

std::string TempRepo::commit_all(std::string_view message) {
  // --allow-empty makes a commit even when nothing is staged, so each call moves HEAD to a new id.
  git("add", "-A");
  git("commit", "-q", "--allow-empty", "-m", message);
  return rev_parse("HEAD");
}

std::string TempRepo::rev_parse(std::string_view rev) {
  // --verify makes git fail, and a test failure be recorded, unless rev names one object. The
  // trailing newline is then stripped.
  std::string out = git("rev-parse", "--verify", rev);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

fs::path TempRepo::make_bare_remote(std::string_view name) {
  fs::path remote = root_ / (std::string(name) + ".git");
  // The remote is made in root_, beside repo_ and outside the working tree, and is added by its
  // absolute path.
  GitRun run = run_git_in(root_, {"init", "-q", "--bare", remote.string()});
  if (run.exit_code != 0) ADD_FAILURE() << "git init --bare failed: " << run.err;
  git("remote", "add", name, remote.string());
  return remote;
}

}  // namespace quor::gitfix
