// A repository whose git folder holds a FIFO, or a link to /dev/zero, where the commit panel's
// files belong (COMMIT_DRAFT, MERGE_MSG, COMMIT_EDITMSG): the real binary shows its first
// screen, opens the commit panel (which reads the draft and the merge message), and quits
// cleanly. Reading any of them the ordinary way hangs the program with the alternate screen on
// (a FIFO without a writer) or reads without end (/dev/zero).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "gitfix/git_fixture.h"
#include "pty/pty_session.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kRepoFilesWait = std::chrono::milliseconds(30000);

TEST(RepoFilesE2e, AFifoOrADevZeroLinkWhereAMessageBelongsNeitherHangsNorBloatsQuor) {
  struct Case {
    const char* file;  // under .git
    bool fifo;         // else a link to /dev/zero
  };
  const Case cases[] = {
      {"quor/COMMIT_DRAFT", true}, {"quor/COMMIT_DRAFT", false}, {"MERGE_MSG", true},
      {"MERGE_MSG", false},        {"COMMIT_EDITMSG", true},     {"COMMIT_EDITMSG", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.fifo ? " as a FIFO" : " as a link to /dev/zero"));
    gitfix::TempRepo repo;
    repo.write("a.txt", "one\n");
    repo.commit_all("first");
    repo.write("a.txt", "two\n");
    repo.git("add", "a.txt");
    // A merge in progress, so that the panel asks for MERGE_MSG.
    repo.write(".git/MERGE_HEAD", repo.rev_parse("HEAD"));
    const fs::path at = repo.path() / ".git" / c.file;
    fs::create_directories(at.parent_path());
    fs::remove(at);  // git leaves a COMMIT_EDITMSG of its own
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    } else {
      fs::create_symlink("/dev/zero", at);
    }

    std::string error;
    auto s = pty::PtySession::start({.program = QUOR_BINARY,
                                     .cwd = repo.path().string(),
                                     .env = pty::clean_env((repo.root() / "home").string()),
                                     .cols = 120,
                                     .rows = 30},
                                    &error);
    ASSERT_TRUE(s) << error;
    ASSERT_TRUE(s->wait_for_text("a.txt", kRepoFilesWait)) << s->screen_text();
    s->send("3");
    ASSERT_TRUE(s->wait_for_text("Staged", kRepoFilesWait)) << s->screen_text();
    s->send("c");
    ASSERT_TRUE(s->wait_for_text("Ctrl+Enter commit", kRepoFilesWait)) << s->screen_text();
    s->send("\x1b");
    ASSERT_TRUE(
        s->wait_until([&] { return s->screen_text().find("Ctrl+Enter commit") == std::string::npos; }, kRepoFilesWait))
        << s->screen_text();
    s->send("q");
    const auto st = s->wait_exit(30s);
    ASSERT_TRUE(st) << "still running: " << s->screen_text();
    EXPECT_TRUE(st->success()) << "exit code " << st->code;
    // What was there is left as it was.
    EXPECT_EQ(c.fifo, fs::is_fifo(fs::symlink_status(at)));
    EXPECT_EQ(!c.fifo, fs::is_symlink(fs::symlink_status(at)));
  }
}

}  // namespace
}  // namespace quor
