// The real binary in a pseudo-terminal against terminal-level faults: a paste that never
// ends, signals that end the process, a terminal reporting an absurd size.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <string>

#include "gitfix/git_fixture.h"
#include "pty/pty_session.h"

namespace quor {
namespace {

using namespace std::chrono_literals;

struct FaultsRepo {
  gitfix::TempRepo repo;
  std::string home = (repo.root() / "home").string();
  FaultsRepo() {
    repo.write("src/main.cpp", "int main() {\n  return 0;\n}\n");
    repo.commit_all("first");
    repo.write("src/main.cpp", "int main() {\n  return 1;\n}\n");
  }
};

std::unique_ptr<pty::PtySession> start(const FaultsRepo& r, pty::Options o = {},
                                       const std::vector<std::string>& env = {}) {
  o.program = o.program.empty() ? QUOR_BINARY : o.program;
  o.cwd = r.repo.path().string();
  o.env = pty::clean_env(r.home, env);
  std::string error;
  auto s = pty::PtySession::start(o, &error);
  EXPECT_TRUE(s) << error;
  return s;
}

// Signals that end the process by default may dump core; no test should leave cores behind.
struct NoCoreFiles {
  struct rlimit saved {};
  NoCoreFiles() {
    getrlimit(RLIMIT_CORE, &saved);
    struct rlimit none = saved;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &none);
  }
  ~NoCoreFiles() { setrlimit(RLIMIT_CORE, &saved); }
};

TEST(TerminalFaults, UnterminatedPasteDoesNotMakeTheProgramDeaf) {
  FaultsRepo r;
  auto s = start(r);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->wait_for_text("1:Files"));
  // The start marker and some text, then nothing: the terminal never sends the end marker.
  s->send("\x1b[200~half a paste");
  // Plain keys after it stay paste text (a pause proves nothing about the bytes after it), but
  // once input has been quiet long enough, a key no paste carries (an arrow) ends the paste and
  // what follows is typed again: the "3" switches to the Git tab. Bytes sent before the pause
  // are the paste's body, so each try waits on the screen for longer than the paste's idle
  // time, and the second try at the latest gets through.
  bool switched = false;
  for (int attempt = 0; attempt < 5 && !switched; ++attempt) {
    s->send("\x1b[B3");
    switched = s->wait_for_text("Changes", 2500ms);
  }
  ASSERT_TRUE(switched) << s->screen_text();
  s->send("q");
  auto st = s->wait_exit();
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->success()) << st->describe();
}

TEST(TerminalFaults, EverySignalThatEndsTheProgramRestoresTheTerminal) {
  NoCoreFiles no_cores;
  FaultsRepo r;
  for (int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ}) {
    SCOPED_TRACE(strsignal(sig));
    auto s = start(r, {.cols = 80, .rows = 24});
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->wait_for_text("1:Files"));
    ASSERT_TRUE(s->alt_screen());
    ASSERT_EQ(s->mouse_mode(), 3);
    const std::size_t before = s->raw_output().size();
    s->kill(sig);
    auto st = s->wait_exit();
    ASSERT_TRUE(st);
    EXPECT_FALSE(st->exited) << st->describe();
    EXPECT_EQ(st->signal, sig) << st->describe();
    EXPECT_FALSE(s->alt_screen());
    EXPECT_EQ(s->mouse_mode(), 0);
    EXPECT_NE(s->raw_output().find("\033[?2004l", before), std::string::npos);
  }
}

TEST(TerminalFaults, BrokenPipeSignalIsIgnored) {
  FaultsRepo r;
  auto s = start(r, {.cols = 80, .rows = 24});
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->wait_for_text("1:Files"));
  s->kill(SIGPIPE);
  s->send("3");
  ASSERT_TRUE(s->wait_for_text("Changes")) << "the program did not survive SIGPIPE";
  s->send("q");
  auto st = s->wait_exit();
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->success()) << st->describe();
}

// Every absolute cursor move "ESC [ row ; col H" in the output, as the largest row and column.
std::pair<int, int> furthest_move(const std::string& out) {
  int rows = 0, cols = 0;
  for (std::size_t p = out.find("\033["); p != std::string::npos; p = out.find("\033[", p + 2)) {
    int row = 0, col = 0;
    std::size_t q = p + 2;
    while (q < out.size() && std::isdigit(static_cast<unsigned char>(out[q]))) row = row * 10 + (out[q++] - '0');
    if (q >= out.size() || out[q] != ';') continue;
    ++q;
    while (q < out.size() && std::isdigit(static_cast<unsigned char>(out[q]))) col = col * 10 + (out[q++] - '0');
    if (q < out.size() && out[q] == 'H') {
      rows = std::max(rows, row);
      cols = std::max(cols, col);
    }
  }
  return {rows, cols};
}

TEST(TerminalFaults, HugeTerminalSizeIsDrawnWithinTheCellBoundAndKeepsRunning) {
  // The terminal claims 65535 x 65535 (set from inside, so the emulator keeps a small
  // screen). The program must neither run out of memory nor draw past its bound: every
  // column, and as many rows as 2^20 cells hold (16).
  FaultsRepo r;
  auto s = start(r, {.program = "/bin/sh",
                     .args = {"-c", "stty cols 65535 rows 65535 && exec \"$0\"", QUOR_BINARY},
                     .cols = 100,
                     .rows = 30});
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->wait_for_output("Files")) << s->raw_output().substr(0, 200);
  std::size_t mark = s->raw_output().size();
  s->send("3");
  ASSERT_TRUE(s->wait_for_output("Changes", pty::kPatient, mark));
  ASSERT_TRUE(s->running());
  const auto [rows, cols] = furthest_move(s->raw_output());
  EXPECT_GT(cols, 100);  // it did draw a screen larger than the emulator's
  EXPECT_LE(cols, 65535);
  EXPECT_LE(rows, 16);
  s->send("q");
  auto st = s->wait_exit();
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->success()) << st->describe();
}

TEST(TerminalFaults, AWideAndTallTerminalIsDrawnWhole) {
  FaultsRepo r;
  auto s = start(r, {.cols = 1100, .rows = 506});
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->wait_for_text("1:Files"));
  // The tab hint ends at the right edge, the status line is the last row.
  ASSERT_TRUE(s->wait_until([&] { return s->row_text(505).find("q:quit") != std::string::npos; })) << s->row_text(505);
  int last = 1099;
  while (last > 0 && s->cell(last, 1).text == " ") --last;
  EXPECT_GE(last, 1090) << s->row_text(1);
  s->send("q");
  auto st = s->wait_exit();
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->success()) << st->describe();
}

TEST(TerminalFaults, CtrlJAsALineFeedMovesDownInQuickOpen) {
  // Terminals and tmux send Ctrl+J as a bare line feed; Enter is a carriage return.
  FaultsRepo r;
  r.repo.write("alpha.txt", "a\n");
  r.repo.write("beta.txt", "b\n");
  auto s = start(r, {.cols = 80, .rows = 24});
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->wait_for_text("1:Files"));
  s->send(" p");
  ASSERT_TRUE(s->wait_for_text("1 / 3")) << s->screen_text();
  s->send("\n");
  ASSERT_TRUE(s->wait_for_text("2 / 3")) << s->screen_text();
  s->send("\n");
  ASSERT_TRUE(s->wait_for_text("3 / 3")) << s->screen_text();
  EXPECT_NE(s->screen_text().find("Quick Open"), std::string::npos) << "the palette is still open";
  s->send(pty::keys::kEsc);
  ASSERT_TRUE(s->wait_until([&] { return s->screen_text().find("Quick Open") == std::string::npos; }));
  s->send("q");
  auto st = s->wait_exit();
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->success()) << st->describe();
}

TEST(TerminalFaults, UnansweredBackgroundQueryFallsBackToColorfgbg) {
  // The emulator here answers the device attributes request but not the background query, as
  // rxvt-unicode does; its COLORFGBG then picks the palette of the title row. Without one (ssh
  // and sudo drop it) the background is unknown, perhaps light: the dark palette then paints
  // its own background behind the body, so that its light text never lands on a light one.
  FaultsRepo r;
  const struct {
    const char* colorfgbg;
    pty::Color title_bg, body_bg;
  } cases[] = {
      {"COLORFGBG=0;15", pty::Color::rgb(0xf6, 0xf8, 0xfa), pty::Color{}},
      {"COLORFGBG=15;0", pty::Color::rgb(30, 30, 40), pty::Color{}},
      {"COLORFGBG=", pty::Color::rgb(30, 30, 40), pty::Color::rgb(0x18, 0x18, 0x1f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colorfgbg);
    auto s = start(r, {.cols = 80, .rows = 24}, {c.colorfgbg});
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->wait_for_text("1:Files"));
    EXPECT_EQ(s->cell(79, 0).bg, c.title_bg) << pty::describe(s->cell(79, 0).bg);
    EXPECT_EQ(s->cell(60, 12).bg, c.body_bg) << pty::describe(s->cell(60, 12).bg);
    s->send("q");
    ASSERT_TRUE(s->wait_exit());
  }
}

}  // namespace
}  // namespace quor
