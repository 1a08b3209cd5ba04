// The real binary in a pseudo-terminal: start and exit sequences, keys, mouse, select mode,
// signals, sizes and the Chinese interface, as a user's terminal would see them.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>

#include "e2e_helpers.h"
#include "gitfix/git_fixture.h"
#include "pty/pty_session.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
namespace keys = pty::keys;

constexpr std::string_view kMouseOn = "\033[?1000h\033[?1002h\033[?1003h\033[?1015h\033[?1006h";
constexpr std::string_view kMouseOff = "\033[?1006l\033[?1015l\033[?1003l\033[?1002l\033[?1000l";

// A repository with a committed file changed, a staged file and an untracked one.
struct Repo {
  gitfix::TempRepo repo;
  std::string home = (repo.root() / "home").string();
  Repo() {
    repo.write("src/main.cpp", "int main() {\n  return 0;\n}\n");
    repo.write("README.md", "# title\n");
    repo.commit_all("first");
    repo.write("src/main.cpp", "int main() {\n  return 1;\n}\n");
    repo.write("notes.txt", "one\ntwo\n");
  }
};

std::unique_ptr<pty::PtySession> start(const std::string& cwd, const std::string& home, std::uint16_t cols = 120,
                                       std::uint16_t rows = 40, std::vector<std::string> extra_env = {}) {
  std::string error;
  auto s = pty::PtySession::start(
      {.program = QUOR_BINARY, .cwd = cwd, .env = pty::clean_env(home, extra_env), .cols = cols, .rows = rows}, &error);
  EXPECT_TRUE(s) << error;
  return s;
}

std::size_t find_after(const std::string& s, std::string_view what, std::size_t from) {
  std::size_t p = s.find(what, from);
  return p == std::string::npos ? std::string::npos : p + what.size();
}

TEST(EndToEnd, StartAndExitSequencesInARepository) {
  Repo r;
  auto s = start(r.repo.path().string(), r.home);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->wait_for_text(" quor  repo  ⌥ main"));
  EXPECT_TRUE(s->alt_screen());
  EXPECT_EQ(s->mouse_mode(), 3);
  const std::string& out = s->raw_output();
  std::size_t p = find_after(out, "\033[?1049h", 0);
  ASSERT_NE(p, std::string::npos);
  p = find_after(out, kMouseOn, p);
  ASSERT_NE(p, std::string::npos);
  p = find_after(out, "\033[?2004h", p);
  ASSERT_NE(p, std::string::npos);
  EXPECT_NE(find_after(out, "\033[>5u", p), std::string::npos);

  std::size_t before_quit = s->raw_output().size();
  s->send("q");
  auto st = s->wait_exit();
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->success()) << st->describe();
  const std::string tail = s->raw_output().substr(before_quit);
  std::size_t q = find_after(tail, "\033[<1u", 0);
  ASSERT_NE(q, std::string::npos) << tail;
  q = find_after(tail, "\033[?1049l", q);
  ASSERT_NE(q, std::string::npos);
  q = find_after(tail, kMouseOff, q);
  ASSERT_NE(q, std::string::npos);
  EXPECT_NE(find_after(tail, "\033[?2004l", q), std::string::npos);
  EXPECT_FALSE(s->alt_screen());
  EXPECT_EQ(s->mouse_mode(), 0);
  EXPECT_TRUE(s->cursor().visible);
}

TEST(EndToEnd, OutsideARepositoryCtrlCQuits) {
  gitfix::TempRepo dir(gitfix::TempRepo::Options{.init = false});
  auto s = start(dir.path().string(), (dir.root() / "home").string(), 80, 24);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->wait_for_text("  Not a git repository")) << s->screen_text();
  s->send("3");
  ASSERT_TRUE(s->wait_for_text("Run `git init`")) << s->screen_text();
  s->send(keys::ctrl('c'));
  auto st = s->wait_exit();
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->success()) << st->describe();
}

TEST(EndToEnd, NotATerminalFailsWithoutTouchingIt) {
  int out_pipe[2], err_pipe[2];
  ASSERT_EQ(pipe(out_pipe), 0);
  ASSERT_EQ(pipe(err_pipe), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    execl(QUOR_BINARY, QUOR_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  auto slurp = [](int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return s;
  };
  std::string out = slurp(out_pipe[0]);
  std::string err = slurp(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "quor: standard input and output must be a terminal\n");
}

TEST(EndToEnd, TabsByKeyAndClickHelpAndSelectMode) {
  Repo r;
  // Tall enough for the whole help, its last rows included.
  auto s = start(r.repo.path().string(), r.home, 120, 58);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->wait_for_text("1:Files"));
  // Click on the Git label (columns 23..29 of the tab bar).
  s->send(keys::mouse_click(keys::Button::Left, 25, 1));
  ASSERT_TRUE(s->wait_for_text("Changes"));
  EXPECT_EQ(s->cell(25, 1).bg, pty::Color::rgb(60, 60, 80));
  s->send(keys::kTab);  // Git -> Graph
  ASSERT_TRUE(s->wait_until([&] { return s->cell(33, 1).bg == pty::Color::rgb(60, 60, 80); }));
  s->send("h");
  ASSERT_TRUE(s->wait_for_text(" Keybindings "));
  ASSERT_TRUE(s->wait_for_text("Shift+D / Shift+Del"));
  s->send("x");  // any key closes the help and does nothing else
  ASSERT_TRUE(s->wait_until([&] { return s->screen_text().find("Keybindings") == std::string::npos; }));

  s->send("v");
  ASSERT_TRUE(s->wait_for_text(" SELECT "));
  EXPECT_EQ(s->mouse_mode(), 0);
  s->send(keys::mouse_click(keys::Button::Left, 3, 1));  // ignored in select mode
  s->send("v");
  ASSERT_TRUE(s->wait_until([&] { return s->mouse_mode() == 3; }));
  EXPECT_EQ(s->cell(33, 1).bg, pty::Color::rgb(60, 60, 80));  // still on Graph
  s->send("q");
  ASSERT_TRUE(s->wait_exit());
}

TEST(EndToEnd, ClickSelectsDoubleClickStagesWheelAndDivider) {
  Repo r;
  auto s = start(r.repo.path().string(), r.home);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->wait_for_text("1:Files"));
  s->send("3");
  ASSERT_TRUE(s->wait_for_text("src/main.cpp")) << s->screen_text();
  // Find the row of the file in the sidebar.
  int row = -1;
  for (int y = 0; y < s->rows() && row < 0; ++y)
    if (s->row_text(y).find("src/main.cpp") != std::string::npos) row = y;
  ASSERT_GE(row, 0);
  s->send(keys::mouse_click(keys::Button::Left, 6, row));
  ASSERT_TRUE(s->wait_for_text("return 1;")) << s->screen_text();  // its diff
  s->send(keys::mouse_click(keys::Button::Left, 6, row));
  s->send(keys::mouse_click(keys::Button::Left, 6, row));  // second click within 400 ms: stage
  ASSERT_TRUE(s->wait_for_text("Staged changes"));
  EXPECT_TRUE(s->wait_until(
      [&] { return r.repo.git("diff", "--cached", "--name-only").find("src/main.cpp") != std::string::npos; }));

  // Drag the divider from its place (column 35 of 120) to column 60: the sidebar becomes 50 %.
  s->send(keys::mouse_press(keys::Button::Left, 35, 10));
  s->send(keys::mouse_drag(keys::Button::Left, 60, 10));
  s->send(keys::mouse_release(keys::Button::Left, 60, 10));
  ASSERT_TRUE(s->wait_until([&] { return s->cell(59, 10).text == "│"; })) << s->screen_text();

  s->send("q");
  auto st = s->wait_exit();
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->success()) << st->describe();
}

TEST(EndToEnd, WheelScrollsThePanelDrawnUnderThePointer) {
  Repo r;
  std::string before, after;
  for (int i = 1; i <= 60; ++i) {
    before += "line " + std::to_string(i) + "\n";
    after += "LINE " + std::to_string(i) + "\n";
  }
  r.repo.write("long.txt", before);
  r.repo.commit_all("long");
  r.repo.write("long.txt", after);
  auto s = start(r.repo.path().string(), r.home, 80, 24);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->wait_for_text("1:Files"));
  s->send("3");
  // The sidebar is narrow: the name is cut, its counts are not.
  ASSERT_TRUE(s->wait_for_text("+60 -60")) << s->screen_text();
  int row = -1;
  for (int y = 0; y < s->rows() && row < 0; ++y)
    if (s->row_text(y).find("+60 -60") != std::string::npos) row = y;
  ASSERT_GE(row, 0);
  s->send(keys::mouse_click(keys::Button::Left, 4, row));
  ASSERT_TRUE(s->wait_for_text("- line 1")) << s->screen_text();
  // Three lines per notch over the diff: the first deleted line scrolls out of view.
  s->send(keys::wheel(keys::Wheel::Down, 60, 12));
  ASSERT_TRUE(s->wait_until([&] { return s->screen_text().find("- line 1\n") == std::string::npos; }))
      << s->screen_text();
  EXPECT_NE(s->screen_text().find("- line 4"), std::string::npos) << s->screen_text();
  // With the divider dragged to 80 %, the drawn split decides: the diff starts at column 60,
  // so a notch at column 62 still scrolls the diff, not the list.
  s->send(keys::mouse_press(keys::Button::Left, 23, 10));
  s->send(keys::mouse_drag(keys::Button::Left, 79, 10));
  s->send(keys::mouse_release(keys::Button::Left, 79, 10));
  ASSERT_TRUE(s->wait_until([&] { return s->cell(59, 10).text == "│"; })) << s->screen_text();
  s->send(keys::wheel(keys::Wheel::Down, 62, 12));
  ASSERT_TRUE(s->wait_until([&] { return s->screen_text().find("- line 5\n") == std::string::npos; }))
      << s->screen_text();
  s->send("q");
  ASSERT_TRUE(s->wait_exit());
}

// Space then f within the leader's time opens the search palette instead of toggling the mode;
// after it, f is the tab's own key again. Each half runs with a leader time that decides it
// whatever the machine's speed: one that never runs out, one that is over at once.
TEST(EndToEnd, LeaderConsumesTheNextKeyOnlyWithinItsTimeout) {
  for (const bool in_time : {true, false}) {
    SCOPED_TRACE(in_time ? "within the timeout" : "after it");
    Repo r;
    auto s = start(r.repo.path().string(), r.home, 120, 40, {e2efix::delays(in_time ? "leader=600000" : "leader=0")});
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->wait_for_text("1:Files"));
    s->send("3");
    ASSERT_TRUE(s->wait_for_text("src/main.cpp"));
    s->send(keys::kDown);  // select a file so that the diff header shows the mode
    ASSERT_TRUE(s->wait_for_text("[unified][compact]"));
    s->send(" f");
    if (in_time) {
      // Esc closes the palette, and the m after it proves that the mode was left alone.
      ASSERT_TRUE(s->wait_for_text("Global Search")) << s->screen_text();
      s->send(keys::kEsc);
      ASSERT_TRUE(s->wait_until([&] { return s->screen_text().find("Global Search") == std::string::npos; }));
      s->send("m");
      ASSERT_TRUE(s->wait_for_text("[split][compact]")) << s->screen_text();
    } else {
      ASSERT_TRUE(s->wait_for_text("[unified][full]")) << s->screen_text();
      EXPECT_EQ(s->screen_text().find("Global Search"), std::string::npos) << s->screen_text();
    }
    s->send("q");
    ASSERT_TRUE(s->wait_exit());
  }
}

TEST(EndToEnd, SignalsRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGSEGV}) {
    Repo r;
    auto s = start(r.repo.path().string(), r.home, 80, 24);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->wait_for_text("1:Files"));
    ASSERT_TRUE(s->alt_screen());
    std::size_t before = s->raw_output().size();
    s->kill(sig);
    auto st = s->wait_exit();
    ASSERT_TRUE(st) << "signal " << sig;
    EXPECT_FALSE(st->success()) << st->describe();
    EXPECT_FALSE(s->alt_screen()) << "signal " << sig;
    EXPECT_EQ(s->mouse_mode(), 0) << "signal " << sig;
    EXPECT_NE(s->raw_output().find("\033[?2004l", before), std::string::npos) << "signal " << sig;
  }
}

TEST(EndToEnd, OddSizesAndAResize) {
  Repo r;
  for (auto [w, h] : {std::pair<std::uint16_t, std::uint16_t>{1, 1}, {20, 5}, {300, 100}}) {
    auto s = start(r.repo.path().string(), r.home, w, h);
    ASSERT_TRUE(s);
    // Any size draws at least the start sequence; the keys then run in order, and only a
    // program that read all of them ends through the final q.
    ASSERT_TRUE(s->wait_for_output("\033[?1049h")) << w << "x" << h;
    s->send("3hxq");
    auto st = s->wait_exit();
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->success()) << w << "x" << h << " " << st->describe();
  }
  auto s = start(r.repo.path().string(), r.home, 80, 24);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->wait_for_text("1:Files"));
  ASSERT_TRUE(s->resize(100, 30));
  // The tab hint moves to the new right edge.
  ASSERT_TRUE(s->wait_until([&] { return s->row_text(1).size() > 0 && s->cell(99, 1).text == "h"; }));
  s->send("q");
  ASSERT_TRUE(s->wait_exit());
}

TEST(EndToEnd, ChineseInterfaceKeepsWideCharactersWhole) {
  Repo r;
  auto s = start(r.repo.path().string(), r.home, 100, 58, {"QUOR_LANG=zh"});
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->wait_for_text(" ≣ 文件 │ ⌕ 搜索 │ ◫ Git │ ◉ 图表")) << s->screen_text();
  // "文" starts at column 3 and takes two cells.
  EXPECT_EQ(s->cell(3, 1).text, "文");
  EXPECT_EQ(s->cell(3, 1).width, 2);
  ASSERT_TRUE(s->wait_for_text(" Enter:打开 r:刷新 F2:重命名 d:移到回收站 h:帮助 q:退出"));
  s->send("h");
  ASSERT_TRUE(s->wait_for_text("关闭帮助"));  // the last row of the help
  // The help box (72 columns centred in 100: 14..85) keeps its right border in one column on
  // every row, whatever the width of the text before it.
  auto borders_straight = [&] {
    for (int y = 2; y < 55; ++y)  // the box's inner rows at 58 rows: 2..54
      if (s->cell(85, y).text != "│") return false;
    return true;
  };
  EXPECT_TRUE(s->wait_until(borders_straight)) << s->screen_text();
  s->send("xq");
  ASSERT_TRUE(s->wait_exit());
}

}  // namespace
}  // namespace quor
