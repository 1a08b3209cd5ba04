// The real binary's command line and start-up checks: what it prints where, and its exit
// statuses, with and without a terminal; a terminal that cannot address the screen; a
// terminal that answers no query; starting in a directory given on the command line.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "gitfix/git_fixture.h"
#include "pty/pty_session.h"

namespace quor {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kEnterAltScreen = "\033[?1049h";

struct Captured {
  int status = -1;  // the exit code; -1 when it did not exit normally
  std::string out, err;
};

// Runs the binary with standard input from /dev/null and its two outputs captured; a child
// still running after the (generous) deadline is killed and reported as not exited.
Captured run_captured(const std::vector<std::string>& args, const std::string& cwd,
                      const std::vector<std::string>& env) {
  Captured c;
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    ADD_FAILURE() << "pipe";
    return c;
  }
  std::vector<char*> argv{const_cast<char*>(QUOR_BINARY)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execve(QUOR_BINARY, argv.data(), envp.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&c.out, &c.err};
  int open_fds = 2;
  while (open_fds > 0 && std::chrono::steady_clock::now() < deadline) {
    if (poll(fds, 2, 1000) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  if (open_fds > 0) {
    ADD_FAILURE() << "the program did not finish";
    kill(pid, SIGKILL);
    for (auto& f : fds)
      if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) c.status = WEXITSTATUS(status);
  return c;
}

// A folder, a file and a repository beside each other.
struct Place {
  gitfix::TempRepo repo;
  std::string root = repo.root().string();
  std::string home = (repo.root() / "home").string();
  Place() {
    repo.write("marker_in_repo.txt", "here\n");
    repo.commit_all("first");
    std::filesystem::create_directories(repo.root() / "home");
    std::filesystem::create_directories(repo.root() / "-dashed");
    std::ofstream(repo.root() / "plain.txt") << "x";
  }
};

TEST(CommandLineEndToEnd, ArgumentsDecideStatusAndOutputWithoutATerminal) {
  Place p;
  const std::string usage_hint = " (see quor --help)\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out_regex;  // the whole of standard output
    std::string err;        // the whole of standard error
  } cases[] = {
      {{"--version"},
       0,
       R"(quor [0-9]+\.[0-9]+\.[0-9]+( \([0-9a-f]{7,}(-dirty)?\))?\nlibgit2 [0-9]+\.[0-9]+\.[0-9]+\n)",
       ""},
      {{"--help"}, 0, R"(Usage: quor \[DIR\]\n(.|\n)*man quor\n)", ""},
      {{"-h"}, 0, R"(Usage: quor \[DIR\]\n(.|\n)*)", ""},
      {{"repo", "--version"}, 0, R"(quor [0-9](.|\n)*)", ""},
      {{"-x"}, 2, "", "quor: unknown option \"-x\"" + usage_hint},
      {{"--verbose", "repo"}, 2, "", "quor: unknown option \"--verbose\"" + usage_hint},
      {{"repo", "home"}, 2, "", "quor: too many arguments: \"home\" (one directory at most)" + usage_hint},
      {{""}, 2, "", "quor: the directory name is empty" + usage_hint},
      {{"missing"}, 2, "", "quor: cannot start in \"missing\": No such file or directory" + usage_hint},
      {{"plain.txt"}, 2, "", "quor: cannot start in \"plain.txt\": Not a directory" + usage_hint},
      {{"-dashed"}, 2, "", "quor: unknown option \"-dashed\"" + usage_hint},
      // A usable directory still needs a terminal: the unchanged error, status 1.
      {{}, 1, "", "quor: standard input and output must be a terminal\n"},
      {{"repo"}, 1, "", "quor: standard input and output must be a terminal\n"},
      {{"--", "-dashed"}, 1, "", "quor: standard input and output must be a terminal\n"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    const Captured got = run_captured(c.args, p.root, pty::clean_env(p.home));
    EXPECT_EQ(got.status, c.status);
    EXPECT_TRUE(std::regex_match(got.out, std::regex(c.out_regex))) << got.out;
    EXPECT_EQ(got.err, c.err);
  }
}

TEST(CommandLineEndToEnd, MessagesFollowTheInterfaceLanguage) {
  Place p;
  const Captured err = run_captured({"-x"}, p.root, pty::clean_env(p.home, {"QUOR_LANG=zh_CN.UTF-8"}));
  EXPECT_EQ(err.status, 2);
  EXPECT_EQ(err.err, "quor: 未知选项 \"-x\"（参见 quor --help）\n");
  const Captured help = run_captured({"--help"}, p.root, pty::clean_env(p.home, {"QUOR_LANG=zh_CN.UTF-8"}));
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("用法: quor [目录]\n")) << help.out;
}

std::unique_ptr<pty::PtySession> start(pty::Options o, const std::string& cwd, std::vector<std::string> env) {
  if (o.program.empty()) o.program = QUOR_BINARY;
  o.cwd = cwd;
  o.env = std::move(env);
  std::string error;
  auto s = pty::PtySession::start(o, &error);
  EXPECT_TRUE(s) << error;
  return s;
}

// One of the two standard streams redirected, the other (and standard error) still the
// terminal: refused as before, with nothing written to the terminal but the line.
TEST(CommandLineEndToEnd, EitherStreamRedirectedIsRefusedWithStatusOne) {
  Place p;
  for (const char* redirect : {"exec \"$0\" < /dev/null", "exec \"$0\" > /dev/null"}) {
    SCOPED_TRACE(redirect);
    auto s = start({.program = "/bin/sh", .args = {"-c", redirect, QUOR_BINARY}}, p.root, pty::clean_env(p.home));
    ASSERT_TRUE(s);
    const auto st = s->wait_exit(30s);
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->exited && st->code == 1) << st->describe();
    EXPECT_EQ(s->raw_output(), "quor: standard input and output must be a terminal\r\n");
  }
}

// A terminal that cannot address the screen gets one clear line, not escape sequences.
TEST(CommandLineEndToEnd, DumbOrUnnamedTerminalIsRefusedBeforeAnythingIsDrawn) {
  Place p;
  const struct {
    std::optional<std::string> term;  // nullopt: unset
    std::string line;
  } cases[] = {
      {"dumb", "quor: this terminal (TERM=dumb) cannot show a full-screen program; run quor in a terminal emulator"},
      {"", "quor: TERM is not set, so the kind of terminal is unknown; set it (for example TERM=xterm-256color)"},
      {std::nullopt,
       "quor: TERM is not set, so the kind of terminal is unknown; set it (for example TERM=xterm-256color)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term ? "TERM=" + *c.term : "TERM unset");
    std::vector<std::string> env = pty::clean_env(p.home);
    std::erase_if(env, [](const std::string& e) { return e.starts_with("TERM="); });
    if (c.term) env.push_back("TERM=" + *c.term);
    auto s = start({.cols = 200}, p.repo.path().string(), env);
    ASSERT_TRUE(s);
    const auto st = s->wait_exit(30s);
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->exited && st->code == 1) << st->describe();
    EXPECT_EQ(s->raw_output(), c.line + "\r\n");
  }
}

// Every start-up question to the terminal has a deadline: one that never answers (a serial
// line, a multiplexer that swallows them) gets the full screen all the same, and keys work.
TEST(CommandLineEndToEnd, TerminalThatAnswersNoQueryStillStartsAndDraws) {
  Place p;
  auto s = start({.answer_queries = false}, p.repo.path().string(), pty::clean_env(p.home));
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->wait_for_text("1:Files", 20s)) << s->screen_text();
  ASSERT_TRUE(s->wait_for_text("marker_in_repo.txt", 20s)) << s->screen_text();
  // The questions were asked and left unanswered; the program did not wait on them forever.
  EXPECT_NE(s->raw_output().find("\033]11;?"), std::string::npos);
  s->send("3");
  ASSERT_TRUE(s->wait_for_text("Changes", 20s)) << s->screen_text();
  s->send("q");
  const auto st = s->wait_exit(30s);
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->success()) << st->describe();
}

TEST(CommandLineEndToEnd, StartsInTheDirectoryGivenOnTheCommandLine) {
  Place p;
  // Relative to where it is started, and after "--".
  for (const std::vector<std::string>& args : {std::vector<std::string>{"repo"}, {"--", p.repo.path().string()}}) {
    SCOPED_TRACE(args.back());
    auto s = start({.args = args}, p.root, pty::clean_env(p.home));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->wait_for_output(kEnterAltScreen, 20s));
    ASSERT_TRUE(s->wait_for_text("marker_in_repo.txt", 20s)) << s->screen_text();
    EXPECT_EQ(s->screen_text().find("plain.txt"), std::string::npos) << s->screen_text();
    s->send("q");
    const auto st = s->wait_exit(30s);
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->success()) << st->describe();
  }
}

}  // namespace
}  // namespace quor
