// Pushing: against a real bare repository used as the remote by path, against a local HTTP
// endpoint that asks for credentials, and through a stand-in `git` script that shows exactly
// what push_at runs and how it reads the outcome.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "app/app.h"
#include "app_test_support.h"
#include "appfix/app_fixture.h"
#include "core/channel.h"
#include "gitfix/git_fixture.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using apptest::PathGuard;

std::string trimmed_line(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// A repository whose main branch tracks origin/main in a bare repository, one commit ahead.
struct PushRepo : ::testing::Test {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  fs::path remote;
  appfix::ManualClock clock;

  void SetUp() override {
    repo.write("a.txt", "one\n");
    repo.commit_all("first");
    remote = repo.make_bare_remote("origin");
    repo.git("push", "-q", "-u", "origin", "main");
    repo.write("a.txt", "two\n");
    repo.commit_all("second");
  }
  std::string remote_main() { return trimmed_line(repo.run_git_in(remote, {"rev-parse", "main"}).out); }
  static bool finish(App& app) {
    return apptest::tick_until(
        app, [&] { return !app.git.pushing; }, 60s);
  }
};

TEST_F(PushRepo, ASuccessfulPushReportsClearsTheOldErrorAndMarksStatusAndGraphStale) {
  App app(Theme::dark(), AppOptions{repo.path(), clock.fn()});
  ASSERT_TRUE(appfix::settle(app));
  app.git.status.push_error = "an earlier failure";
  const std::uint64_t status_before = app.git.status_slot.generation;

  app.git.run_push(false);
  EXPECT_TRUE(app.git.pushing);
  app.git.run_push(true);  // while one runs: ignored
  ASSERT_TRUE(finish(app));

  ASSERT_EQ(app.toasts.size(), 1u);
  EXPECT_EQ(app.toasts[0].message, "Push succeeded");
  EXPECT_EQ(app.toasts[0].kind, Toast::Kind::Info);
  EXPECT_FALSE(app.git.status.push_error);
  EXPECT_FALSE(app.git.push_rx);
  // Asked again at once on the Files tab (its tree shows the markers; the answer may even
  // have landed within the same tick), or marked for later.
  EXPECT_TRUE(app.git.status_slot.stale || app.git.status_slot.generation != status_before);
  EXPECT_TRUE(app.graph.graph_slot.stale);
  EXPECT_EQ(remote_main(), repo.rev_parse("HEAD"));
}

TEST_F(PushRepo, ARejectedPushKeepsGitsMessageAndALeasedForcePushOverwrites) {
  repo.git("push", "-q");
  repo.git("reset", "-q", "--hard", "HEAD~1");
  repo.write("a.txt", "other\n");
  repo.commit_all("diverged");
  const std::string remote_before = remote_main();

  App app(Theme::dark(), AppOptions{repo.path(), clock.fn()});
  ASSERT_TRUE(appfix::settle(app));
  app.git.run_push(false);
  ASSERT_TRUE(finish(app));
  ASSERT_TRUE(app.git.status.push_error);
  const std::string err = *app.git.status.push_error;
  EXPECT_NE(err.find("rejected"), std::string::npos) << err;
  EXPECT_EQ(err, trimmed_line(err)) << "trimmed";
  EXPECT_NE(err.front(), ' ');
  ASSERT_EQ(app.toasts.size(), 1u);
  EXPECT_EQ(app.toasts[0].message, "Push failed: " + err);
  EXPECT_EQ(app.toasts[0].kind, Toast::Kind::Error);
  EXPECT_EQ(remote_main(), remote_before);

  app.git.run_push(true);
  ASSERT_TRUE(finish(app));
  ASSERT_EQ(app.toasts.size(), 2u);
  EXPECT_EQ(app.toasts[1].message, "Force push succeeded");
  EXPECT_FALSE(app.git.status.push_error);
  EXPECT_EQ(remote_main(), repo.rev_parse("HEAD"));
}

TEST(Push, APushThreadThatEndsWithoutAnswerIsReportedAndNothingRunsWithoutARepository) {
  appfix::Isolated env;
  gitfix::TempRepo dir(gitfix::TempRepo::Options{.init = false});
  appfix::ManualClock clock;
  App app(Theme::dark(), AppOptions{dir.path(), clock.fn()});
  app.git.run_push(false);
  EXPECT_FALSE(app.git.pushing);
  EXPECT_FALSE(app.git.push_rx);

  auto [tx, rx] = make_channel<PushOutcome>(1);
  app.git.push_rx.emplace(std::move(rx));
  app.git.pushing = true;
  app.tick();
  EXPECT_TRUE(app.git.pushing) << "nothing has arrived yet";
  tx.reset();
  app.tick();
  EXPECT_FALSE(app.git.pushing);
  EXPECT_FALSE(app.git.push_rx);
  ASSERT_EQ(app.toasts.size(), 1u);
  EXPECT_EQ(app.toasts[0].message, "Push worker crashed, please retry");
  EXPECT_EQ(app.toasts[0].kind, Toast::Kind::Error);
}

// Answers every HTTP request with 401 and a Basic challenge, so git wants a user name.
class ChallengingHttpServer {
 public:
  ChallengingHttpServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0) {
      ADD_FAILURE() << "cannot listen on the loopback interface";
      return;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~ChallengingHttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 2000) <= 0) break;
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      static const char reply[] =
          "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"quor\"\r\n"
          "Content-Length: 0\r\nConnection: close\r\n\r\n";
      ssize_t ignored = ::write(c, reply, sizeof reply - 1);
      (void)ignored;
      ::close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(Push, APushThatNeedsCredentialsFailsWithGitsMessageInsteadOfWaiting) {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  repo.write("a.txt", "one\n");
  repo.commit_all("first");
  ChallengingHttpServer server;
  repo.git("remote", "add", "origin", "http://127.0.0.1:" + std::to_string(server.port()) + "/r.git");
  repo.git("config", "branch.main.remote", "origin");
  repo.git("config", "branch.main.merge", "refs/heads/main");
  appfix::ManualClock clock;

  App app(Theme::dark(), AppOptions{repo.path(), clock.fn()});
  ASSERT_TRUE(appfix::settle(app));
  app.git.run_push(false);
  ASSERT_TRUE(apptest::tick_until(
      app, [&] { return !app.git.pushing; }, 60s))
      << "git is waiting for input";
  ASSERT_TRUE(app.git.status.push_error);
  EXPECT_NE(app.git.status.push_error->find("Username"), std::string::npos) << *app.git.status.push_error;
}

// A stand-in for git that records its arguments, directory, prompt setting and whether it
// could read anything, then behaves as `body` says.
struct FakeGit {
  gitfix::TempRepo dirs{gitfix::TempRepo::Options{.init = false}};
  fs::path bin = dirs.root() / "bin";
  fs::path work = dirs.path();

  explicit FakeGit(const std::string& body) {
    fs::create_directories(bin);
    std::ofstream f(bin / "git");
    f << "#!/bin/sh\n"
         "input=none\n"
         "if read -r line; then input=some; fi\n"
         "printf '%s|%s|%s|%s' \"$*\" \"$(pwd)\" \"$GIT_TERMINAL_PROMPT\" \"$input\" > call.log\n"
      << body << "\n";
    f.close();
    fs::permissions(bin / "git", fs::perms::owner_all);
  }
  std::string call() { return dirs.read("call.log"); }
};

TEST(PushAt, RunsGitPushInTheDirectoryAndReadsItsOutcome) {
  struct Case {
    const char* name;
    bool force;
    const char* body;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"success", false, "exit 0", std::nullopt},
      {"forced", true, "exit 0", std::nullopt},
      {"noise on success", false, "echo 'To origin' >&2; exit 0", std::nullopt},
      {"message trimmed", false, "printf '\\n  ! [rejected] main (fetch first)\\nerror: failed \\n\\n' >&2; exit 1",
       "! [rejected] main (fetch first)\nerror: failed"},
      {"white space only", false, "printf ' \\n\\t \\r\\n' >&2; exit 1", "push failed"},
      {"silent failure", false, "echo 'to stdout only'; exit 128", "push failed"},
      {"killed", false, "kill -9 $$", "push failed"},
      {"invalid UTF-8 replaced", false, "printf 'bad \\377 byte' >&2; exit 1", "bad \xEF\xBF\xBD byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeGit fake(c.body);
    PathGuard path(fake.bin.string());
    EXPECT_EQ(push_at(fake.work, c.force), c.error);
    const std::string args = c.force ? "push --force-with-lease" : "push";
    EXPECT_EQ(fake.call(), args + "|" + fake.work.string() + "|0|none");
  }
}

// In a process that has a controlling terminal (a new session on a fresh pseudo-terminal), the
// push child still has none: ssh and git cannot prompt over the interface. ssh is told to run
// in batch mode unless the user chose an ssh command; a user's GIT_SSH_COMMAND is kept.
TEST(PushAt, TheChildHasNoTerminalAndSshNeverPrompts) {
  FakeGit fake(
      "if [ \"$1\" = config ]; then exit 1; fi\n"
      "if (exec 3</dev/tty) 2>/dev/null; then t=tty; else t=none; fi\n"
      "printf '%s|%s' \"$t\" \"$GIT_SSH_COMMAND\" > probe.log\n"
      "exit 0");
  PathGuard path(fake.bin.string());
  auto run_with_terminal = [&](const char* user_ssh) -> std::string {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::setsid();
      int master = ::posix_openpt(O_RDWR | O_NOCTTY);
      if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) ::_exit(3);
      // Opened without O_NOCTTY by a session leader: it becomes the controlling terminal.
      int slave = ::open(::ptsname(master), O_RDWR);
      if (slave < 0 || ::open("/dev/tty", O_RDONLY) < 0) ::_exit(4);
      if (user_ssh) ::setenv("GIT_SSH_COMMAND", user_ssh, 1);
      else ::unsetenv("GIT_SSH_COMMAND");
      ::_exit(push_at(fake.work, false) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return fake.dirs.read("probe.log");
  };
  EXPECT_EQ(run_with_terminal(nullptr), "none|ssh -o BatchMode=yes");
  EXPECT_EQ(run_with_terminal("my-ssh -i key"), "none|my-ssh -i key");
}

// git's ssh connection sharing can leave a process holding the output pipes after git has
// ended; the push ends with git, not with that process.
TEST(PushAt, EndsWithGitEvenWhenSomethingItStartedKeepsItsPipesOpen) {
  FakeGit fake(
      "if [ \"$1\" = config ]; then exit 1; fi\n(/bin/sleep 20; /usr/bin/touch late) &\necho 'fatal: nope' >&2; exit "
      "1");
  PathGuard path(fake.bin.string());
  EXPECT_EQ(push_at(fake.work, false), "fatal: nope");
  EXPECT_FALSE(fs::exists(fake.work / "late")) << "the push waited for the process holding its pipes";
}

TEST(PushAt, WithoutGitOnThePathItGivesTheSystemsReason) {
  gitfix::TempRepo dirs(gitfix::TempRepo::Options{.init = false});
  PathGuard path(dirs.path().string());  // an empty directory
  EXPECT_EQ(push_at(dirs.path(), false), "failed to run git: No such file or directory");
}

}  // namespace
}  // namespace quor
