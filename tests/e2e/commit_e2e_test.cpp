// Committing in the real binary through a pty: the panel opened with c on the Git tab, the
// message typed, Ctrl+S; hooks passing and failing, amend, an empty message, the editor route
// and a draft that outlives the program. Each commit is compared with
// `git log -1 --format=%B%n%an%n%P`.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "gitfix/git_fixture.h"
#include "pty/pty_session.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: the suite runs on two busy cores.
constexpr auto kWait = std::chrono::milliseconds(30000);

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void hook(gitfix::TempRepo& repo, const std::string& name, const std::string& body) {
  repo.write(".git/hooks/" + name, "#!/bin/sh\n" + body + "\n");
  fs::permissions(repo.path() / ".git/hooks" / name, fs::perms::owner_all);
}

struct CommitE2e : ::testing::Test {
  gitfix::TempRepo repo;
  std::string first;
  std::unique_ptr<pty::PtySession> s;

  void SetUp() override {
    repo.write("a.txt", "one\n");
    repo.commit_all("first");
    first = repo.rev_parse("HEAD");
    repo.write("a.txt", "two\n");
    repo.git("add", "a.txt");
  }
  void start(const std::vector<std::string>& extra_env = {}) {
    std::string error;
    s = pty::PtySession::start({.program = QUOR_BINARY,
                                .cwd = repo.path().string(),
                                .env = pty::clean_env((repo.root() / "home").string(), extra_env),
                                .cols = 140,
                                .rows = 40},
                               &error);
    ASSERT_TRUE(s) << error;
    ASSERT_TRUE(s->wait_for_text("a.txt", kWait)) << s->screen_text();
    s->send("3");
    ASSERT_TRUE(s->wait_for_text("Staged", kWait)) << s->screen_text();
  }
  void open_panel() {
    s->send("c");
    ASSERT_TRUE(s->wait_for_text("Ctrl+Enter commit", kWait)) << s->screen_text();
  }
  // Typed, then a pause so that Ctrl+S comes in an input batch of its own.
  void type(const std::string& text) {
    s->send(text);
    std::this_thread::sleep_for(300ms);
  }
  bool committed(const std::string& subject) {
    return s->wait_until([&] { return repo.git("log", "-1", "--format=%s") == subject + "\n"; }, kWait);
  }
  std::string last_commit() { return repo.git("log", "-1", "--format=%B%n%an%n%P"); }
};

TEST_F(CommitE2e, AHookThatPassesCommitsAndOneThatFailsShowsItsWordsAndKeepsTheDraft) {
  hook(repo, "pre-commit", "if grep -q bad a.txt; then echo 'lint: bad word in a.txt' >&2; exit 1; fi");
  start();
  open_panel();
  type("Make it two\r\rBecause two is better.");
  s->send("\x13");  // Ctrl+S
  ASSERT_TRUE(committed("Make it two")) << s->screen_text();
  EXPECT_EQ(last_commit(), "Make it two\n\nBecause two is better.\n\nQuor Test\n" + first + "\n");
  ASSERT_TRUE(s->wait_for_text("Committed ", kWait)) << s->screen_text();

  const std::string head = repo.rev_parse("HEAD");
  repo.write("a.txt", "bad\n");
  repo.git("add", "a.txt");
  s->send("r");
  ASSERT_TRUE(s->wait_for_text("Staged", kWait)) << s->screen_text();
  open_panel();
  type("Try bad");
  s->send("\x13");
  ASSERT_TRUE(s->wait_for_text("lint: bad word in a.txt", kWait)) << s->screen_text();
  EXPECT_EQ(repo.rev_parse("HEAD"), head);
  s->send("\x1b");
  ASSERT_TRUE(s->wait_until([&] { return read_file(repo.path() / ".git/quor/COMMIT_DRAFT") == "Try bad"; }, kWait))
      << s->screen_text();
}

TEST_F(CommitE2e, AmendRewordsHeadAndAnEmptyMessageIsRefused) {
  start();
  open_panel();
  s->send("\x13");
  ASSERT_TRUE(s->wait_for_text("The commit message is empty", kWait)) << s->screen_text();
  EXPECT_EQ(repo.rev_parse("HEAD"), first);

  s->send(
      "\x1b"
      "a");  // Alt+A
  ASSERT_TRUE(s->wait_for_text("amending HEAD", kWait)) << s->screen_text();
  type(
      "\x1b[A"
      "\x15"
      "first, amended");  // ↑ to HEAD's subject, Ctrl+U clears it
  s->send("\x13");
  ASSERT_TRUE(committed("first, amended")) << s->screen_text();
  EXPECT_EQ(last_commit(), "first, amended\n\nQuor Test\n\n");
  EXPECT_EQ(repo.git("show", "HEAD:a.txt"), "two\n");
}

TEST_F(CommitE2e, TheEditorRouteCommitsWhatTheEditorLeaves) {
  repo.write("../editor.sh", "#!/bin/sh\nprintf 'Written in the editor\\n\\n# a comment\\nBody.\\n' > \"$1\"\n");
  fs::permissions(repo.root() / "editor.sh", fs::perms::owner_all);
  start({"EDITOR=" + (repo.root() / "editor.sh").string(), "VISUAL="});
  s->send("C");
  ASSERT_TRUE(committed("Written in the editor")) << s->screen_text();
  EXPECT_EQ(last_commit(), "Written in the editor\n\nBody.\n\nQuor Test\n" + first + "\n");
}

TEST_F(CommitE2e, ADraftSurvivesARestart) {
  start();
  open_panel();
  type("Half written\rsecond line");
  s->send("\x1b");
  ASSERT_TRUE(s->wait_until([&] { return fs::exists(repo.path() / ".git/quor/COMMIT_DRAFT"); }, kWait));
  s->send("q");
  ASSERT_TRUE(s->wait_exit(kWait));
  s.reset();

  start();
  open_panel();
  ASSERT_TRUE(s->wait_for_text("second line", kWait)) << s->screen_text();
  EXPECT_TRUE(s->wait_for_text("Half written", kWait)) << s->screen_text();
}

}  // namespace
}  // namespace quor
