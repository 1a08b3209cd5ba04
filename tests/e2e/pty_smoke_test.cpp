// The pseudo-terminal harness itself, driven with the shell: what a program writes shows
// up on the emulated screen with its attributes, input reaches it, resizes signal it, the
// alternate screen is undone on exit, and every wait ends.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "pty/pty_session.h"

namespace quor::pty {
namespace {

using namespace std::chrono_literals;

// sh runs the script with /bin/sh -c in "/", with /tmp as home and an empty prompt, on an 80x24
// screen unless told otherwise.
std::unique_ptr<PtySession> sh(const std::string& script, std::uint16_t cols = 80, std::uint16_t rows = 24) {
  std::string error;
  auto s = PtySession::start({.program = "/bin/sh",
                              .args = {"-c", script},
                              .cwd = "/",
                              .env = clean_env("/tmp", {"PS1="}),
                              .cols = cols,
                              .rows = rows},
                             &error);
  EXPECT_TRUE(s) << error;
  return s;
}

TEST(PtyHarness, ScreenTextAttributesAndExitStatus) {
  // Bold red "hello", then "rgb" in reverse video with a 24-bit foreground and a 256-colour
  // background, then the three octal escapes that make the UTF-8 bytes of 中 (as the row check
  // asserts), then "x".
  auto s =
      sh("printf '\\033[1;31mhello\\033[0m \\033[7;38;2;10;20;30;48;5;200mrgb\\033[0m \\344\\270\\255x\\r\\n"
         "second line\\r\\n'; exit 3");
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->wait_for_text("second line"));
  EXPECT_EQ(s->row_text(0), "hello rgb 中x");
  EXPECT_EQ(s->row_text(1), "second line");
  // 26 bytes: "hello rgb " (10) + 中 (3) + "x" (1) + newline (1) + "second line" (11).
  EXPECT_EQ(s->screen_text().substr(0, 26), "hello rgb 中x\nsecond line");

  // cell takes the column first, then the row.
  const Cell h = s->cell(0, 0);
  EXPECT_EQ(h.text, "h");
  EXPECT_TRUE(h.bold);
  EXPECT_EQ(h.fg, Color::indexed(1)) << describe(h.fg);
  // No background was set for "hello", so the colour is the default Color{}.
  EXPECT_EQ(h.bg, Color{});
  // "hello " takes columns 0..5, so "r" is at column 6.
  const Cell r = s->cell(6, 0);
  EXPECT_EQ(r.text, "r");
  EXPECT_TRUE(r.reverse);
  EXPECT_FALSE(r.bold);
  EXPECT_EQ(r.fg, Color::rgb(10, 20, 30)) << describe(r.fg);
  EXPECT_EQ(r.bg, Color::indexed(200)) << describe(r.bg);
  // "hello rgb " fills columns 0..9; 中 starts at 10 and covers 10 and 11, so "x" is at 12.
  const Cell wide = s->cell(10, 0);
  EXPECT_EQ(wide.text, "中");
  EXPECT_EQ(wide.width, 2);
  EXPECT_EQ(s->cell(11, 0).text, "");  // right half of the wide character
  EXPECT_EQ(s->cell(12, 0).text, "x");

  auto st = s->wait_exit();
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->exited);
  EXPECT_EQ(st->code, 3) << st->describe();
  EXPECT_NE(s->raw_output().find("\033[1;31mhello"), std::string::npos);
}

TEST(PtyHarness, InputReachesTheProgram) {
  std::string error;
  auto s = PtySession::start({.program = "/bin/cat", .env = clean_env("/tmp")}, &error);
  ASSERT_TRUE(s) << error;
  // The terminal turns the \r into a newline for cat, so the line is echoed on row 0 and cat's
  // copy lands on row 1.
  ASSERT_TRUE(s->send("typed text\r"));
  // Once echoed by the terminal, once written back by cat.
  ASSERT_TRUE(s->wait_until([&] { return s->row_text(1) == "typed text"; }));
  EXPECT_EQ(s->row_text(0), "typed text");
  // Ctrl+D at the start of a line is end of input for cat, which then exits with 0.
  ASSERT_TRUE(s->send(keys::ctrl('d')));
  auto st = s->wait_exit();
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->success()) << st->describe();
}

TEST(PtyHarness, ResizeSignalsTheProgram) {
  // The shell runs a trap only between commands, so the short sleeps let it answer the resize
  // quickly; stty size prints rows before columns.
  auto s = sh("trap 'stty size; exit 0' WINCH; echo ready; while :; do sleep 0.02; done");
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->wait_for_text("ready"));
  // resize takes the columns first, then the rows, as the two checks after it confirm.
  ASSERT_TRUE(s->resize(120, 40));
  EXPECT_EQ(s->cols(), 120);
  EXPECT_EQ(s->rows(), 40);
  EXPECT_TRUE(s->wait_for_text("40 120"));
  auto st = s->wait_exit();
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->success()) << st->describe();
}

TEST(PtyHarness, AlternateScreenIsUndoneOnExit) {
  // The script holds the full screen until it reads a line: the test looks, then lets it go.
  auto s =
      sh("printf 'before\\r\\n'; printf '\\033[?1049h\\033[?25lFULLSCREEN'; read line; "
         "printf '\\033[?1049l\\033[?25h'");
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->wait_for_text("FULLSCREEN"));
  EXPECT_TRUE(s->alt_screen());
  EXPECT_FALSE(s->cursor().visible);
  EXPECT_EQ(s->screen_text().find("before"), std::string::npos);
  s->send("\n");
  auto st = s->wait_exit();
  ASSERT_TRUE(st);
  EXPECT_FALSE(s->alt_screen());
  EXPECT_TRUE(s->cursor().visible);
  EXPECT_EQ(s->row_text(0), "before");
  EXPECT_EQ(s->screen_text().find("FULLSCREEN"), std::string::npos);
  const std::string& raw = s->raw_output();
  EXPECT_LT(raw.find("\033[?1049h"), raw.find("\033[?1049l"));
}

TEST(PtyHarness, WaitsEndAndSignalsAreReported) {
  auto s = sh("echo ready; sleep 30");
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->wait_for_text("ready"));
  // A short timeout ends the wait with false, and wait_exit gives an empty optional while the
  // program still runs.
  EXPECT_FALSE(s->wait_for_text("never shown", 100ms));
  EXPECT_FALSE(s->wait_exit(50ms).has_value());
  ASSERT_TRUE(s->kill(SIGTERM));
  auto st = s->wait_exit();
  ASSERT_TRUE(st);
  // A program ended by a signal did not exit on its own, so exited is false and the signal is
  // recorded instead.
  EXPECT_FALSE(st->exited);
  EXPECT_EQ(st->signal, SIGTERM) << st->describe();
  // Once the program has gone, waiting for text gives up at once instead of timing out.
  EXPECT_FALSE(s->wait_for_text("never shown", 60s));
}

TEST(PtyHarness, StartFailuresAreReported) {
  auto missing = PtySession::start({.program = "/nonexistent/program", .env = clean_env("/tmp")});
  ASSERT_TRUE(missing);  // the exec fails in the child
  auto st = missing->wait_exit();
  ASSERT_TRUE(st);
  // The test expects 127 as the status of the child whose exec failed.
  EXPECT_EQ(st->code, 127);
  std::string error;
  // A zero-width screen is refused before any child starts: start returns null and fills error.
  EXPECT_FALSE(PtySession::start({.program = "/bin/true", .cols = 0}, &error));
  EXPECT_FALSE(error.empty());
}

TEST(PtyHarness, InputHelpersProduceTerminalBytes) {
  // SGR mouse reports are ESC [ < button ; column + 1 ; row + 1, ending in M for press and m for
  // release; drag adds 32 and Shift 4 (0 + 32 + 4 = 36), and wheel down is 65.
  EXPECT_EQ(keys::mouse_press(keys::Button::Left, 0, 0), "\x1b[<0;1;1M");
  EXPECT_EQ(keys::mouse_release(keys::Button::Right, 9, 4), "\x1b[<2;10;5m");
  EXPECT_EQ(keys::mouse_drag(keys::Button::Left, 2, 3, keys::kMouseShift), "\x1b[<36;3;4M");
  EXPECT_EQ(keys::wheel(keys::Wheel::Down, 5, 6), "\x1b[<65;6;7M");
  EXPECT_EQ(keys::mouse_move(0, 1), "\x1b[<35;1;2M");
  EXPECT_EQ(keys::paste("a b"), "\x1b[200~a b\x1b[201~");
  EXPECT_EQ(keys::ctrl('c'), "\x03");
  // CSI u: key 100 ('d') with its shifted key 68 after a colon, modifier 1 + Shift = 2; in the
  // next line ":3" after the modifier is the event type.
  EXPECT_EQ(keys::csi_u('d', keys::kShift, 'D'), "\x1b[100:68;2u");
  EXPECT_EQ(keys::csi_u('a', 0, 0, 3), "\x1b[97;1:3u");
  EXPECT_EQ(keys::fkey(5), "\x1b[15~");
}

}  // namespace
}  // namespace quor::pty
