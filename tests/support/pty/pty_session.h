// PtySession: a program run in a pseudo-terminal, its output kept twice: as raw bytes
// (to check exact start and exit sequences) and as a screen emulated by libvterm (to check
// what a person would see). For end-to-end tests.
//
//   auto s = pty::PtySession::start({.program = QUOR_BINARY, .cwd = repo,
//                                    .env = pty::clean_env(home)});
//   ASSERT_TRUE(s) << error;
//   ASSERT_TRUE(s->wait_for_text("Files"));
//   s->send(pty::keys::mouse_press(pty::keys::Button::Left, 3, 1));
//   EXPECT_EQ(s->row_text(0), " quor  repo");
//   s->send("q");
//   auto st = s->wait_exit();
//
// Every wait has a timeout and returns false / nullopt when it runs out; nothing blocks
// on the child. The master side is non-blocking, the emulator's own answers to queries
// (device attributes, cursor position) go back to the child as a real terminal's would
// (unless Options::answer_queries is off),
// and the destructor kills and reaps a child that is still running.
//
// The emulator keeps the primary screen while the alternate one is in use, so after a
// clean exit the screen shows what was there before the program started.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace quor::pty {

// How long a wait gives the program by default: far more than it needs, because the suite runs
// on two busy cores under the sanitizers; a wait that succeeds returns as soon as it can.
inline constexpr std::chrono::milliseconds kPatient{60000};

using std::chrono::milliseconds;

struct Options {
  std::string program{};            // path of the executable
  std::vector<std::string> args{};  // arguments after the program name
  std::string cwd = ".";
  std::vector<std::string> env{};  // "NAME=value": the child's whole environment
  std::uint16_t cols = 100, rows = 30;
  // false: the emulator keeps its answers to queries to itself, as a terminal (or a link to
  // one) that answers none of them would.
  bool answer_queries = true;
};

// A clean environment: TERM=xterm-256color, HOME=home, LANG=C.UTF-8, a minimal PATH, then
// `extra` ("NAME=value"; replaces a variable of the same name).
std::vector<std::string> clean_env(const std::string& home, const std::vector<std::string>& extra = {});

struct Color {
  enum class Kind : std::uint8_t { Default, Indexed, Rgb };
  Kind kind = Kind::Default;
  std::uint8_t index = 0;            // for Indexed
  std::uint8_t r = 0, g = 0, b = 0;  // for Rgb

  static Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {Kind::Rgb, 0, r, g, b}; }
  static Color indexed(std::uint8_t i) { return {Kind::Indexed, i, 0, 0, 0}; }
  friend bool operator==(const Color&, const Color&) = default;
};
std::string describe(const Color& c);  // "default", "idx 4", "rgb(30,30,40)"

struct Cell {
  std::string text;  // UTF-8; "" for the right half of a wide character; " " for blank
  int width = 1;
  Color fg, bg;
  bool bold = false, italic = false, underline = false, reverse = false;
};

struct ExitStatus {
  bool exited = false;  // exit() or return from main
  int code = 0;         // when exited
  int signal = 0;       // when killed by a signal
  bool success() const { return exited && code == 0; }
  std::string describe() const;
};

struct Cursor {
  int x = 0, y = 0;
  bool visible = true;
};

class PtySession {
 public:
  // nullptr on failure, with the reason in *error when given.
  static std::unique_ptr<PtySession> start(const Options& options, std::string* error = nullptr);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Writes bytes to the program's input (waits briefly when the pty is full).
  bool send(std::string_view bytes);

  // Reads whatever output is available, waiting up to `wait` for the first byte.
  void pump(milliseconds wait = milliseconds(0));
  // Pumps until the screen contains `text` (within one row, or across rows joined by
  // '\n'); false on timeout or when the program has exited without showing it.
  bool wait_for_text(std::string_view text, milliseconds timeout = kPatient);
  // Pumps until pred() holds; false on timeout.
  bool wait_until(const std::function<bool()>& pred, milliseconds timeout = kPatient);
  // Pumps until the raw output from byte `from` on contains `bytes`.
  bool wait_for_output(std::string_view bytes, milliseconds timeout = kPatient, std::size_t from = 0);

  // Screen contents, rows 0-based; trailing blanks of each row removed.
  std::string row_text(int y) const;
  std::string screen_text() const;
  Cell cell(int x, int y) const;
  Cursor cursor() const;
  bool alt_screen() const { return alt_screen_; }
  // The mouse reporting the program asked for: 0 none, 1 clicks, 2 drags, 3 all motion.
  int mouse_mode() const { return mouse_mode_; }
  // Whether the last of the bracketed-paste switches in the output turned it on.
  bool bracketed_paste() const;
  // The keyboard-enhancement flags pushed and not yet popped (ESC [ > n u, ESC [ < n u).
  int keyboard_flags_depth() const;
  // Whether the terminal's line discipline is in raw mode (no line editing, no echo), as the
  // program behind it last set it.
  bool raw_mode() const;
  int cols() const { return cols_; }
  int rows() const { return rows_; }

  // Resizes the terminal and the emulated screen; the program gets SIGWINCH.
  bool resize(std::uint16_t cols, std::uint16_t rows);

  // Waits for the program to end (pumping its output meanwhile); nullopt on timeout.
  std::optional<ExitStatus> wait_exit(milliseconds timeout = kPatient);
  bool running() const { return !status_.has_value(); }

  // Every byte the program wrote, in order.
  const std::string& raw_output() const { return raw_; }

  bool kill(int sig);
  // Signals the terminal's foreground process group, as the terminal itself does for Ctrl+Z
  // or Ctrl+C in cooked mode: the job a shell started, when the program is a shell.
  bool kill_foreground(int sig);
  pid_t pid() const { return pid_; }

 private:
  PtySession() = default;
  void feed(const char* data, std::size_t n);
  void reap(bool block);
  friend struct Callbacks;  // libvterm's callbacks, in the .cpp

  pid_t pid_ = -1;
  int master_ = -1;
  bool eof_ = false;
  bool answer_queries_ = true;
  std::optional<ExitStatus> status_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int cols_ = 0, rows_ = 0;
  bool alt_screen_ = false;
  bool cursor_visible_ = true;
  int mouse_mode_ = 0;
  std::string raw_;
};

// Input bytes as a terminal sends them, for PtySession::send.
namespace keys {

inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kTab = "\t";
inline constexpr std::string_view kBackTab = "\x1b[Z";
inline constexpr std::string_view kBackspace = "\x7f";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kPageUp = "\x1b[5~";
inline constexpr std::string_view kPageDown = "\x1b[6~";
inline constexpr std::string_view kDelete = "\x1b[3~";
inline constexpr std::string_view kInsert = "\x1b[2~";

std::string ctrl(char letter);          // Ctrl+letter: the C0 byte
std::string alt(std::string_view key);  // Esc prefix
std::string fkey(int n);                // F1..F12
// Keyboard-enhancement form "CSI code[:shifted];mods u" with xterm modifier bits
// (Shift 1, Alt 2, Control 4) and an optional event type (1 press, 2 repeat, 3 release).
enum ModBits : int { kShift = 1, kAlt = 2, kCtrl = 4 };
std::string csi_u(char32_t code, int mod_bits = 0, char32_t shifted = 0, int event = 1);

// SGR (1006) mouse reports; column and row are 0-based cells. Modifier bits for mouse
// reports are their own: Shift 4, Alt 8, Control 16.
enum class Button { Left = 0, Middle = 1, Right = 2 };
enum class Wheel { Up = 64, Down = 65, Left = 66, Right = 67 };
enum MouseMods : int { kMouseShift = 4, kMouseAlt = 8, kMouseCtrl = 16 };
std::string mouse_press(Button b, int col, int row, int mods = 0);
std::string mouse_release(Button b, int col, int row, int mods = 0);
std::string mouse_drag(Button b, int col, int row, int mods = 0);
std::string mouse_move(int col, int row, int mods = 0);
std::string mouse_click(Button b, int col, int row, int mods = 0);  // press + release
std::string wheel(Wheel w, int col, int row, int mods = 0);
// Bracketed paste: start marker, text, end marker.
std::string paste(std::string_view text);

}  // namespace keys
}  // namespace quor::pty
