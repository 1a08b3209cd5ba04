// Signals in the real binary: SIGTERM, SIGHUP and SIGINT end it through its normal exit (a
// copy under way cancelled and cleaned up, the terminal restored); Ctrl+Z and SIGTSTP hand the
// terminal back to a real shell, and fg (after SIGSTOP too) takes it again.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "e2e_helpers.h"
#include "gitfix/git_fixture.h"
#include "pty/pty_session.h"
#include "term/sequences.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace keys = pty::keys;

using e2efix::row_with;

bool has_copy_in_progress(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(".quor-copy-", 0) == 0) return true;
  return false;
}

// Everything the program writes to hand the terminal back, in order.
std::string leave_sequence() {
  std::string s;
  s += term::seq::kKeyboardEnhancementPop;
  s += term::seq::kBracketedPasteOff;
  s += term::seq::kMouseCaptureOff;
  s += term::seq::kLeaveAltScreen;
  return s;
}

TEST(Signals, StopSignalsEndThroughTheNormalExitAndRemoveAHalfBuiltCopy) {
  // The copied file is this process's own page map: a regular file that reads on for hundreds
  // of gigabytes, so the copy is certainly still running when the signal comes.
  if (!fs::exists("/proc/self/pagemap")) GTEST_SKIP() << "no /proc/self/pagemap";
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    gitfix::TempRepo repo;
    repo.write("docs/guide.md", "guide\n");
    repo.commit_all("first");
    std::string error;
    auto s = pty::PtySession::start({.program = QUOR_BINARY,
                                     .cwd = repo.path().string(),
                                     .env = pty::clean_env((repo.root() / "home").string()),
                                     .cols = 100,
                                     .rows = 24},
                                    &error);
    ASSERT_TRUE(s) << error;
    ASSERT_TRUE(s->wait_for_text("docs"));
    s->send(keys::paste("/proc/self/pagemap"));
    ASSERT_TRUE(s->wait_for_text("Placing pagemap")) << s->screen_text();
    const int docs = row_with(*s, "docs");
    ASSERT_GE(docs, 0);
    s->send(keys::mouse_click(keys::Button::Left, 4, docs));
    ASSERT_TRUE(s->wait_until([&] { return has_copy_in_progress(repo.path() / "docs"); }, 10s)) << s->screen_text();

    s->kill(sig);
    auto st = s->wait_exit(20s);
    ASSERT_TRUE(st);
    EXPECT_FALSE(st->exited) << st->describe();
    EXPECT_EQ(st->signal, sig) << st->describe();
    EXPECT_FALSE(s->alt_screen());
    EXPECT_EQ(s->mouse_mode(), 0);
    EXPECT_FALSE(s->bracketed_paste());
    EXPECT_EQ(s->keyboard_flags_depth(), 0);
    EXPECT_FALSE(s->raw_mode());
    EXPECT_FALSE(has_copy_in_progress(repo.path() / "docs")) << "the half-built copy is left behind";
  }
}

TEST(Signals, CtrlZAndSigtstpHandTheTerminalToTheShellAndFgTakesItBack) {
  gitfix::TempRepo repo;
  repo.write("a.txt", "a\n");
  repo.commit_all("first");
  repo.write("a.txt", "b\n");
  std::string error;
  auto sh = pty::PtySession::start({.program = "/bin/bash",
                                    .args = {"--norc", "--noprofile", "-i"},
                                    .cwd = repo.path().string(),
                                    .env = pty::clean_env((repo.root() / "home").string(), {"PS1=$ "}),
                                    .cols = 100,
                                    .rows = 24},
                                   &error);
  ASSERT_TRUE(sh) << error;
  ASSERT_TRUE(sh->wait_for_text("$", 10s)) << sh->screen_text();

  // SIGSTOP cannot be caught: the modes stay on while stopped, and the shell's line editor
  // switches bracketed paste off on the way back; continued, the program sets them all again.
  enum class Way { CtrlZ, Sigtstp, Sigstop };
  const struct {
    const char* how;
    Way way;
  } ways[] = {{"Ctrl+Z typed", Way::CtrlZ}, {"SIGTSTP to the job", Way::Sigtstp}, {"SIGSTOP to the job", Way::Sigstop}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    sh->send(std::string("'") + QUOR_BINARY + "'\r");
    auto running = [&] { return sh->alt_screen() && sh->mouse_mode() == 3 && row_with(*sh, "1:Files") >= 0; };
    ASSERT_TRUE(sh->wait_until(running, 10s)) << sh->screen_text();
    EXPECT_TRUE(sh->raw_mode());
    EXPECT_TRUE(sh->bracketed_paste());
    EXPECT_EQ(sh->keyboard_flags_depth(), 1);

    std::size_t mark = sh->raw_output().size();
    if (way.way == Way::CtrlZ) {
      sh->send(keys::ctrl('z'));
    } else {
      ASSERT_TRUE(sh->kill_foreground(way.way == Way::Sigtstp ? SIGTSTP : SIGSTOP));
    }
    ASSERT_TRUE(sh->wait_for_text("Stopped", 10s)) << sh->screen_text();
    if (way.way != Way::Sigstop) {
      EXPECT_FALSE(sh->alt_screen());
      EXPECT_EQ(sh->mouse_mode(), 0);
      EXPECT_EQ(sh->keyboard_flags_depth(), 0);
      EXPECT_NE(sh->raw_output().find(leave_sequence(), mark), std::string::npos) << "the modes were not left";
    }

    mark = sh->raw_output().size();
    sh->send("fg\r");
    // The alternate screen comes back cleared and is drawn whole.
    ASSERT_TRUE(sh->wait_for_output(term::seq::kClearScreen, 10s, mark));
    ASSERT_TRUE(sh->wait_until(running, 10s)) << sh->screen_text();
    EXPECT_TRUE(sh->raw_mode());
    EXPECT_TRUE(sh->bracketed_paste());
    EXPECT_EQ(sh->keyboard_flags_depth(), 1);
    // A key acts at once, with no Enter: the input is raw again.
    sh->send("3");
    ASSERT_TRUE(sh->wait_for_text("Changes")) << sh->screen_text();
    sh->send("q");
    ASSERT_TRUE(sh->wait_until([&] { return !sh->alt_screen(); })) << sh->screen_text();
  }
  sh->send("exit\r");
  auto st = sh->wait_exit(10s);
  ASSERT_TRUE(st);
}

}  // namespace
}  // namespace quor
