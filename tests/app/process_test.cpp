// run_process: the runner behind pushing. Real programs (sh, printf, env) in temp dirs.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app_test_support.h"
#include "core/process.h"
#include "gitfix/git_fixture.h"

namespace quor {
namespace {

namespace fs = std::filesystem;

// Whether the process `pid` has ended: gone, or a zombie that nobody has reaped yet.
bool process_ended(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Waits (30 s at most) for `pid` to end; whether it did.
bool wait_for_process_end(pid_t pid) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!process_ended(pid) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return process_ended(pid);
}

// A child that blocks on whichever pipe is not being read would stall a reader that drains
// one stream before the other; `timeout` turns such a stall into a failure, not a hang.
TEST(RunProcess, CapturesLargeOutputOnBothStreamsWithoutStalling) {
  ProcessSpec command;
  command.program = "timeout";
  command.args = {"60", "sh", "-c",
                  "yes e | head -c 1500000 >&2; yes o | head -c 2000000; yes e | head -c 1500000 >&2; exit 7"};
  command.output_limit = 8u << 20;
  auto r = run_process(command);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->exit_status, 7);
  EXPECT_EQ(r->out_dropped + r->err_dropped, 0u);
  EXPECT_EQ(r->out.size(), 2000000u);
  EXPECT_EQ(r->err.size(), 3000000u);
  EXPECT_EQ(std::count(r->out.begin(), r->out.end(), 'o'), 1000000);
  EXPECT_EQ(std::count(r->err.begin(), r->err.end(), 'e'), 1500000);
}

// A program that writes without end costs a bounded amount: the end of each stream is kept
// (from a line's start), and how much came before it is counted.
TEST(RunProcess, KeepsTheEndOfEachStreamAndCountsWhatWentBefore) {
  struct Case {
    std::size_t limit;
    const char* script;
    std::size_t err_total;  // bytes written to standard error
  };
  // seq 1 80000: lines "1\n" .. "80000\n", 468894 bytes.
  const Case cases[] = {
      {1000, "seq 1 80000 >&2; echo out", 468894},
      {1u << 20, "seq 1 80000 >&2; echo out", 468894},
      {64 * 1024, "i=0; while [ $i -lt 40 ]; do seq 1 80000; i=$((i+1)); done >&2; echo out", 40 * 468894},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ProcessSpec command;
    command.program = "timeout";
    command.args = {"60", "sh", "-c", c.script};
    command.output_limit = c.limit;
    auto r = run_process(command);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->out, "out\n");
    EXPECT_EQ(r->out_dropped, 0u);
    EXPECT_LE(r->err.size(), c.limit);
    EXPECT_EQ(r->err.size() + r->err_dropped, c.err_total);
    ASSERT_GE(r->err.size(), 6u);
    EXPECT_EQ(r->err.substr(r->err.size() - 6), "80000\n") << "the end is kept";
    if (r->err_dropped > 0) {
      // Whole lines: what is kept starts right after a line break of the full output.
      const std::size_t first_line = r->err.find('\n');
      const std::size_t n = std::stoul(r->err.substr(0, first_line));
      const std::size_t next = std::stoul(r->err.substr(first_line + 1));
      EXPECT_TRUE(next == n + 1 || (n == 80000 && next == 1)) << r->err.substr(0, 40);
    }
  }
}

// Ending a group on a timeout or a cancel does not stop at its leader: a process of the group
// that ignores TERM (a hook's trap) outlived the leader and, before, quor itself.
TEST(RunProcess, ACancelledGroupEndsWhatTrapsTermAfterItsLeaderHasGone) {
  gitfix::TempRepo dir(gitfix::TempRepo::Options{.init = false});
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(dir.path() / "trapped.pid") && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cancel = true;
  });
  ProcessSpec command;
  command.program = "sh";
  // The leader dies of TERM at once; the child it started ignores TERM and writes its pid once
  // the trap is set.
  command.args = {"-c",
                  "sh -c 'trap \"\" TERM; echo $$ > trapped.tmp; mv trapped.tmp trapped.pid; "
                  "while :; do sleep 1; done' & wait"};
  command.cwd = dir.path();
  command.new_session = true;
  command.cancel = &cancel;
  auto r = run_process(command);
  canceller.join();
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->cancelled);
  std::ifstream pid_file(dir.path() / "trapped.pid");
  pid_t trapped = 0;
  pid_file >> trapped;
  ASSERT_GT(trapped, 0);
  EXPECT_TRUE(wait_for_process_end(trapped)) << "pid " << trapped << " outlived the run";
  if (!process_ended(trapped)) ::kill(trapped, SIGKILL);
}

// The caller's own reason to stop (a stop signal it received) ends the program as a cancel does.
TEST(RunProcess, AStopRequestEndsTheProgram) {
  gitfix::TempRepo dir(gitfix::TempRepo::Options{.init = false});
  ProcessSpec command;
  command.program = "sh";
  command.args = {"-c", "touch started; sleep 40; touch survived"};
  command.cwd = dir.path();
  command.new_session = true;
  command.stop_requested = [&] { return fs::exists(dir.path() / "started"); };
  auto r = run_process(command);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->cancelled);
  EXPECT_FALSE(fs::exists(dir.path() / "survived"));
}

TEST(RunProcess, ArgumentsReachTheProgramLiterally) {
  gitfix::TempRepo dir(gitfix::TempRepo::Options{.init = false});
  ProcessSpec command;
  command.program = "printf";
  command.args = {"%s|", "a; touch x", "$(touch y)", "`touch z`", "*", "it's \"q\"", ""};
  command.cwd = dir.path();
  auto r = run_process(command);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->out, "a; touch x|$(touch y)|`touch z`|*|it's \"q\"||");
  EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing was run by a shell";
}

TEST(RunProcess, RunsInItsDirectoryWithItsEnvironmentAndNoInput) {
  gitfix::TempRepo dir(gitfix::TempRepo::Options{.init = false});
  ProcessSpec command;
  command.program = "timeout";
  command.args = {"60", "sh", "-c", "cat; printf '%s|%s|' \"$QUOR_PROBE\" \"$(pwd)\"; env | grep -c '^HOME='"};
  command.cwd = dir.path();
  command.env = {{"QUOR_PROBE", "set"}, {"HOME", "/nowhere"}};
  auto r = run_process(command);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->exit_status, 0);
  EXPECT_EQ(r->out, "set|" + dir.path().string() + "|1\n") << "stdin at end of file, HOME replaced once";
}

// A program given the terminal runs while its caller ignores Ctrl+C (so that Ctrl+C is the
// program's): an ignored signal would stay ignored across exec, and Ctrl+C could not end it.
TEST(RunProcess, OnTheTerminalTheProgramGetsTheSignalsItsCallerIgnores) {
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &before);
  ProcessSpec command;
  command.program = "sh";
  command.args = {"-c", "kill -INT $$; echo survived"};
  auto plain = run_process(command);
  command.on_terminal = true;
  auto on_terminal = run_process(command);
  ::sigaction(SIGINT, &before, nullptr);
  ASSERT_TRUE(plain) << plain.error().message;
  ASSERT_TRUE(on_terminal) << on_terminal.error().message;
  EXPECT_EQ(plain->out, "survived\n") << "off the terminal the caller's dispositions are kept";
  EXPECT_EQ(on_terminal->exit_status, -1) << on_terminal->out;
  EXPECT_EQ(on_terminal->out, "");
}

TEST(RunProcess, ExitStatusAndSignals) {
  ProcessSpec command;
  command.program = "sh";
  command.args = {"-c", "exit 3"};
  auto r = run_process(command);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->exit_status, 3);
  command.args = {"-c", "kill -9 $$"};
  r = run_process(command);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->exit_status, -1);
}

// A program that runs too long is ended, with what it started in its own session, and the
// result says so.
TEST(RunProcess, ATimeoutEndsTheProgramAndItsGroup) {
  gitfix::TempRepo dir(gitfix::TempRepo::Options{.init = false});
  ProcessSpec command;
  command.program = "sh";
  // The background child names itself before the program says it started.
  command.args = {"-c",
                  "sh -c 'echo $$ > child.tmp && mv child.tmp child.pid; sleep 1; touch child-survived' & "
                  "while [ ! -e child.pid ]; do sleep 0.01; done; echo started; sleep 30; touch parent-survived"};
  command.cwd = dir.path();
  command.new_session = true;
  command.timeout = std::chrono::milliseconds(300);
  auto r = run_process(command);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->timed_out);
  EXPECT_EQ(r->exit_status, -1);
  ASSERT_EQ(r->out, "started\n");
  // Once the child has ended it can write nothing more (the program itself was waited for).
  std::ifstream pid_file(dir.path() / "child.pid");
  pid_t child = 0;
  pid_file >> child;
  ASSERT_GT(child, 0);
  ASSERT_TRUE(wait_for_process_end(child)) << "the background child outlived the timeout";
  EXPECT_FALSE(fs::exists(dir.path() / "child-survived"));
  EXPECT_FALSE(fs::exists(dir.path() / "parent-survived"));
}

TEST(RunProcess, ACancelEndsTheProgramAndItsGroupWhileItRuns) {
  gitfix::TempRepo dir(gitfix::TempRepo::Options{.init = false});
  std::atomic<bool> cancel{false};
  // Set once the program is surely running: the flag is read during the wait, not only before it.
  std::thread canceller([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(dir.path() / "started") && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cancel = true;
  });
  ProcessSpec command;
  command.program = "sh";
  command.args = {"-c", "touch started; sleep 40; touch parent-survived"};
  command.cwd = dir.path();
  command.new_session = true;
  command.cancel = &cancel;
  auto r = run_process(command);
  canceller.join();
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->cancelled);
  EXPECT_FALSE(r->timed_out);
  EXPECT_EQ(r->exit_status, -1);
  EXPECT_FALSE(fs::exists(dir.path() / "parent-survived"));
}

TEST(RunProcess, AProgramThatCannotStartGivesTheSystemsReason) {
  gitfix::TempRepo dir(gitfix::TempRepo::Options{.init = false});
  const fs::path plain = dir.path() / "not-executable";
  std::ofstream(plain) << "#!/bin/sh\nexit 0\n";
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);

  struct Case {
    std::string program;
    fs::path cwd;
    std::string reason;
  };
  const Case cases[] = {
      {"quor-no-such-program", {}, "No such file or directory"},
      {(dir.path() / "missing").string(), {}, "No such file or directory"},
      {plain.string(), {}, "Permission denied"},
      {"sh", dir.path() / "no-such-dir", "No such file or directory"},
  };
  for (const auto& c : cases) {
    ProcessSpec command;
    command.program = c.program;
    command.cwd = c.cwd;
    auto r = run_process(command);
    ASSERT_FALSE(r) << c.program;
    EXPECT_EQ(r.error().message, c.reason) << c.program;
  }
}

// The search through PATH passes over anything that cannot be run, as a shell would: a
// directory that happens to carry the program's name (a "git" folder in a directory listed
// in PATH) must not hide the real program further on.
TEST(RunProcess, PathLookupSkipsADirectoryOfTheSameName) {
  gitfix::TempRepo dirs(gitfix::TempRepo::Options{.init = false});
  const fs::path first = dirs.root() / "first";
  const fs::path second = dirs.root() / "second";
  fs::create_directories(first / "quor-probe");
  fs::create_directories(second);
  std::ofstream(second / "quor-probe") << "#!/bin/sh\nprintf ran\n";
  fs::permissions(second / "quor-probe", fs::perms::owner_all);

  apptest::PathGuard path(first.string() + ":" + second.string());
  ProcessSpec command;
  command.program = "quor-probe";
  auto r = run_process(command);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->out, "ran");
}

}  // namespace
}  // namespace quor
