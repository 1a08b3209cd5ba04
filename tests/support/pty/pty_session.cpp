/*
 * Runs a program on a pseudo-terminal and passes everything it writes through a libvterm screen,
 * so tests can send input and inspect cells, text, cursor and terminal modes. start forks the
 * child with forkpty and sets up the emulator. pump reads the nonblocking master and hands each
 * chunk to feed, which keeps a raw copy in raw_ and updates the screen. The wait helpers pump
 * until a condition, text or byte sequence appears, and reap records the exit status once. The
 * emulator's callbacks write query answers back to the child and record mode changes; the keys
 * namespace builds the byte strings that send writes.
 */
#include "pty/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace quor::pty {
namespace {

using Clock = std::chrono::steady_clock;

// Encodes one code point as UTF-8 by range: 0xE9 is below 0x800 and becomes the two bytes 0xC3
// 0xA9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// Default colors map to a default-constructed Color, so tests can tell an unset color from an
// explicit one; fg picks which default test applies.
Color convert(const VTermColor& c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return Color{};
  if (VTERM_COLOR_IS_INDEXED(&c)) return Color::indexed(c.indexed.idx);
  return Color::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// Only trailing spaces go, since empty cells read back as one space each.
std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Takes zero-based coordinates and sends them one-based: code 0 at column 4, row 2 gives ESC [ < 0
// ; 5 ; 3 M.
std::string mouse(int code, int col, int row, char final) {
  return "\x1b[<" + std::to_string(code) + ";" + std::to_string(col + 1) + ";" + std::to_string(row + 1) + final;
}

}  // namespace

// Static functions registered with libvterm; the user pointer is the PtySession they update.
struct Callbacks {
  static void output(const char* s, std::size_t len, void* user) {
    // The emulator's answers to queries go back to the program, as a terminal's would.
    // Written directly: this runs inside vterm_input_write, which must not be re-entered
    // through pump(). The answers are a few bytes; a full pty would drop them, as a
    // terminal whose program never reads would.
    auto* self = static_cast<PtySession*>(user);
    while (len > 0 && self->master_ >= 0 && self->answer_queries_) {
      const ssize_t n = ::write(self->master_, s, len);
      // A partial write advances and continues; with answer_queries_ off, a closed master or a
      // full pty, the rest is dropped.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      s += n;
      len -= static_cast<std::size_t>(n);
    }
  }
  // Records only the alternate screen, cursor visibility and mouse mode, and returns 1 for every
  // property.
  static int prop(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<PtySession*>(user);
    switch (prop) {
      case VTERM_PROP_ALTSCREEN: self->alt_screen_ = val->boolean; break;
      case VTERM_PROP_CURSORVISIBLE: self->cursor_visible_ = val->boolean; break;
      case VTERM_PROP_MOUSE: self->mouse_mode_ = val->number; break;
      default: break;
    }
    return 1;
  }
};

// Starts from a small fixed environment, and each extra "NAME=value" replaces any entry of the
// same name: extra {"TERM=dumb"} removes TERM=xterm-256color, then appends TERM=dumb.
std::vector<std::string> clean_env(const std::string& home, const std::vector<std::string>& extra) {
  std::vector<std::string> env = {"TERM=xterm-256color", "HOME=" + home, "LANG=C.UTF-8",
                                  "PATH=/usr/local/bin:/usr/bin:/bin"};
  for (const std::string& e : extra) {
    const std::string name = e.substr(0, e.find('=') + 1);
    std::erase_if(env, [&](const std::string& v) { return v.rfind(name, 0) == 0; });
    env.push_back(e);
  }
  return env;
}

// Readable form for assertion messages: an Rgb color 255,0,0 gives "rgb(255,0,0)".
std::string describe(const Color& c) {
  switch (c.kind) {
    case Color::Kind::Default: return "default";
    case Color::Kind::Indexed: return "idx " + std::to_string(c.index);
    case Color::Kind::Rgb:
      return "rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
  }
  return "?";
}

std::string ExitStatus::describe() const {
  // A child that did not exit normally is described by signal number and name.
  if (exited) return "exit " + std::to_string(code);
  return std::string("signal ") + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

// Returns null and fills *error, when given, on a zero size or a forkpty failure. A failed exec
// later shows as exit code 127 and a failed chdir as 126.
std::unique_ptr<PtySession> PtySession::start(const Options& o, std::string* error) {
  auto fail = [&](std::string why) -> std::unique_ptr<PtySession> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  if (o.cols == 0 || o.rows == 0) return fail("terminal size must not be zero");
  // Everything the child needs is built before fork: after it only async-signal-safe calls.
  std::vector<std::string> args{o.program};
  args.insert(args.end(), o.args.begin(), o.args.end());
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The copies keep the strings that argv and envp point to in this frame, so the child can use
  // them after fork without allocating.
  std::vector<std::string> env = o.env;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string cwd = o.cwd;

  std::unique_ptr<PtySession> s(new PtySession());
  s->cols_ = o.cols;
  s->rows_ = o.rows;
  s->answer_queries_ = o.answer_queries;
  struct winsize ws {};
  ws.ws_col = o.cols;
  ws.ws_row = o.rows;
  // forkpty makes the slave the child's controlling terminal and its stdin, stdout and stderr,
  // already sized cols by rows, and stores the master in s->master_.
  const pid_t pid = forkpty(&s->master_, nullptr, nullptr, &ws);
  if (pid < 0) return fail(std::string("forkpty: ") + std::strerror(errno));
  // A clean signal mask and default handlers are set because the mask and ignored signals both
  // survive exec.
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH, SIGCHLD}) signal(sig, SIG_DFL);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    // execve does not search PATH, so program must be a path, and the environment is exactly
    // o.env.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  s->pid_ = pid;
  // Nonblocking, so pump can read until EAGAIN and send can notice a full pty; close-on-exec, so
  // later children of the test do not inherit the master.
  fcntl(s->master_, F_SETFL, fcntl(s->master_, F_GETFL) | O_NONBLOCK);
  fcntl(s->master_, F_SETFD, FD_CLOEXEC);

  // libvterm takes rows before columns.
  s->vt_ = vterm_new(o.rows, o.cols);
  vterm_set_utf8(s->vt_, 1);
  vterm_output_set_callback(s->vt_, &Callbacks::output, s.get());
  s->screen_ = vterm_obtain_screen(s->vt_);
  // One static table serves all sessions; only settermprop is set, and the user pointer tells the
  // sessions apart.
  static VTermScreenCallbacks cbs = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &Callbacks::prop;
    return c;
  }();
  vterm_screen_set_callbacks(s->screen_, &cbs, s.get());
  vterm_screen_enable_altscreen(s->screen_, 1);
  // A hard reset puts the screen in its initial state before any output is fed.
  vterm_screen_reset(s->screen_, 1);
  return s;
}

// A child not yet reaped is killed and waited for, so it leaves no zombie.
PtySession::~PtySession() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) ::close(master_);
  if (vt_) vterm_free(vt_);
}

// Writes every byte within five seconds. It returns false on a write error, or when the pty is
// still full at the deadline, and some bytes may already have been sent.
bool PtySession::send(std::string_view bytes) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Clock::now() < deadline) {
      // The program is not reading; drain its output so it is not stuck writing either.
      pump(milliseconds(5));
      continue;
    }
    return false;
  }
  return true;
}

// Every byte read passes through here, so raw_ holds exactly what the emulator was given.
void PtySession::feed(const char* data, std::size_t n) {
  raw_.append(data, n);
  vterm_input_write(vt_, data, n);
}

// Waits at most `wait` for output, then reads until the master would block, so one call takes in
// everything available. Once eof_ is set, every later call returns at once.
void PtySession::pump(milliseconds wait) {
  if (eof_) return;
  struct pollfd p {
    master_, POLLIN, 0
  };
  int r;
  do { r = ::poll(&p, 1, static_cast<int>(wait.count())); } while (r < 0 && errno == EINTR);
  if (r <= 0) return;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      feed(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // eof_ is never cleared, so after this the session reads nothing more.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) eof_ = true;  // EIO: slave closed
    return;
  }
}

// pred is checked after each pump, so a condition already true returns at once, and a zero timeout
// still checks it once.
bool PtySession::wait_until(const std::function<bool()>& pred, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    pump();
    if (pred()) return true;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    if (eof_) {
      // Nothing more can arrive; the condition may still depend on the exit, so poll
      // for that briefly instead of sleeping the whole timeout away.
      reap(false);
      std::this_thread::sleep_for(std::min(left, milliseconds(10)));
      continue;
    }
    pump(std::min(left, milliseconds(20)));
  }
}

// Unlike wait_until, gives up as soon as the output has ended, since the screen can no longer
// change.
bool PtySession::wait_for_text(std::string_view text, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    pump();
    if (screen_text().find(text) != std::string::npos) return true;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || eof_) return false;
    pump(std::min(left, milliseconds(20)));
  }
}

bool PtySession::wait_for_output(std::string_view bytes, milliseconds timeout, std::size_t from) {
  // from is a byte offset into everything received: only matches starting there count, and a from
  // past the current end waits until enough has arrived.
  return wait_until([&] { return raw_.size() >= from && raw_.find(bytes, from) != std::string::npos; }, timeout);
}

// Coordinates off the screen give a default Cell. The right half of a wide character gets empty
// text, width 0 and its left half's colors, so row_text shows a two-column character once.
Cell PtySession::cell(int x, int y) const {
  Cell out;
  if (x < 0 || y < 0 || x >= cols_ || y >= rows_) return out;
  VTermScreenCell c;
  vterm_screen_get_cell(screen_, VTermPos{y, x}, &c);
  // The right half of a wide character is marked with an impossible code point (or, in
  // other versions, left empty after a width-2 cell).
  const bool marked = c.chars[0] == 0xFFFFFFFFu;
  if (marked || (x > 0 && c.chars[0] == 0)) {
    VTermScreenCell left = c;
    if (x > 0) vterm_screen_get_cell(screen_, VTermPos{y, x - 1}, &left);
    if (marked || left.width == 2) {
      out.text.clear();
      out.width = 0;
      out.fg = convert(left.fg, true);
      out.bg = convert(left.bg, false);
      return out;
    }
  }
  // An empty cell reads as one space, which rtrim drops at the end of a row.
  if (c.chars[0] == 0) {
    out.text = " ";
  } else {
    // Combining characters stored in the same cell follow the base character.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) append_utf8(out.text, c.chars[i]);
  }
  out.width = c.width;
  out.fg = convert(c.fg, true);
  out.bg = convert(c.bg, false);
  out.bold = c.attrs.bold;
  out.italic = c.attrs.italic;
  out.underline = c.attrs.underline != 0;
  out.reverse = c.attrs.reverse;
  return out;
}

std::string PtySession::row_text(int y) const {
  std::string s;
  for (int x = 0; x < cols_; ++x) s += cell(x, y).text;
  return rtrim(std::move(s));
}

// A 3-row screen with only "hi" on row 0 gives "hi\n\n".
std::string PtySession::screen_text() const {
  std::string s;
  for (int y = 0; y < rows_; ++y) {
    if (y) s += '\n';
    s += row_text(y);
  }
  return s;
}

Cursor PtySession::cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  // The position comes from libvterm's state; visibility is the last value the prop callback
  // recorded.
  return Cursor{pos.col, pos.row, cursor_visible_};
}

// Pending output is pumped first so it is laid out at the old size. The pty, the stored size and
// the emulator then change together, and a zero size or failed ioctl changes nothing.
bool PtySession::resize(std::uint16_t cols, std::uint16_t rows) {
  if (cols == 0 || rows == 0) return false;
  pump();
  struct winsize ws {};
  ws.ws_col = cols;
  ws.ws_row = rows;
  if (::ioctl(master_, TIOCSWINSZ, &ws) != 0) return false;
  cols_ = cols;
  rows_ = rows;
  vterm_set_size(vt_, rows, cols);
  // The kernel signals the foreground process group; the program itself is told too in
  // case it has put itself in another group.
  if (!status_) ::kill(pid_, SIGWINCH);
  return true;
}

// Records the status once; later calls return at once, and a nonblocking call that finds the child
// running leaves status_ empty.
void PtySession::reap(bool block) {
  if (status_ || pid_ <= 0) return;
  int st = 0;
  pid_t r;
  do { r = ::waitpid(pid_, &st, block ? 0 : WNOHANG); } while (r < 0 && errno == EINTR);
  if (r != pid_) return;
  ExitStatus e;
  if (WIFEXITED(st)) {
    e.exited = true;
    e.code = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    e.signal = WTERMSIG(st);
  }
  status_ = e;
}

// Pumps and reaps in turn so the child's output keeps flowing while it is awaited; after eof_, a
// short sleep paces the loop. On timeout it returns nullopt and leaves the child running.
std::optional<ExitStatus> PtySession::wait_exit(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!status_) {
    pump(milliseconds(eof_ ? 0 : 10));
    reap(false);
    if (status_) break;
    if (Clock::now() >= deadline) return std::nullopt;
    if (eof_) std::this_thread::sleep_for(milliseconds(5));
  }
  // Whatever it wrote last is still in the pty.
  while (!eof_) {
    // Stops once a 20 ms pump brings nothing new or the pty has ended.
    const std::size_t before = raw_.size();
    pump(milliseconds(20));
    if (raw_.size() == before) break;
  }
  return status_;
}

// Nothing is sent once the exit is recorded, since the pid may then belong to another process.
bool PtySession::kill(int sig) { return !status_ && ::kill(pid_, sig) == 0; }

bool PtySession::kill_foreground(int sig) {
  // The foreground group of the terminal, signalled as a negative pid so children the program
  // started are reached too.
  const pid_t group = ::tcgetpgrp(master_);
  return !status_ && group > 0 && ::kill(-group, sig) == 0;
}

bool PtySession::bracketed_paste() const {
  // The later of the two sequences in all output decides; with neither seen, the mode is off.
  const std::size_t on = raw_.rfind("\x1b[?2004h"), off = raw_.rfind("\x1b[?2004l");
  return on != std::string::npos && (off == std::string::npos || on > off);
}

// Counts CSI > … u as a push and CSI < n u as n pops (1 when n is 0 or absent), never below zero.
// Output ">1u >1u <u" gives 1; a following "<5u" gives 0.
int PtySession::keyboard_flags_depth() const {
  int depth = 0;
  for (std::size_t p = raw_.find("\x1b["); p != std::string::npos; p = raw_.find("\x1b[", p + 2)) {
    const char kind = p + 2 < raw_.size() ? raw_[p + 2] : 0;
    if (kind != '>' && kind != '<') continue;
    std::size_t q = p + 3;
    int n = 0;
    while (q < raw_.size() && raw_[q] >= '0' && raw_[q] <= '9') n = n * 10 + (raw_[q++] - '0');
    if (q >= raw_.size() || raw_[q] != 'u') continue;
    depth = kind == '>' ? depth + 1 : std::max(0, depth - std::max(n, 1));
  }
  return depth;
}

// True only when both canonical input and echo are off, read through the master; false also when
// the attributes cannot be read.
bool PtySession::raw_mode() const {
  struct termios t {};
  if (::tcgetattr(master_, &t) != 0) return false;
  return (t.c_lflag & (ICANON | ECHO)) == 0;
}

namespace keys {

// A letter in either case gives its control byte: 'C' and 'c' both give 0x03. Space and '@' give
// NUL, and anything else comes back unchanged.
std::string ctrl(char letter) {
  const char c = (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter - 'A' + 'a') : letter;
  if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 1));
  if (c == ' ' || c == '@') return std::string(1, '\0');
  return std::string(1, c);
}

// Alt is sent as an ESC prefix before the key's bytes.
std::string alt(std::string_view key) { return "\x1b" + std::string(key); }

std::string fkey(int n) {
  static const char* const kF[] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",   "\x1b[15~", "\x1b[17~",
                                   "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~"};
  // Only 1 to 12 select an entry; anything else gives an empty string, which send writes as
  // nothing.
  if (n < 1 || n > 12) return {};
  return kF[n - 1];
}

// The modifiers go out as mod_bits + 1 and the event after a colon; both are left out when there
// are none and event is 1. Code 97 with mod_bits 4 gives ESC [ 97 ; 5 u; with none and event 3 it
// gives ESC [ 97 ; 1 : 3 u.
std::string csi_u(char32_t code, int mod_bits, char32_t shifted, int event) {
  std::string s = "\x1b[" + std::to_string(static_cast<std::uint32_t>(code));
  if (shifted) s += ":" + std::to_string(static_cast<std::uint32_t>(shifted));
  if (mod_bits || event != 1) {
    s += ";" + std::to_string(mod_bits + 1);
    if (event != 1) s += ":" + std::to_string(event);
  }
  return s + "u";
}

// Press and release differ only in the final byte, 'M' or 'm'; modifier bits are OR-ed into the
// button code.
std::string mouse_press(Button b, int col, int row, int mods) {
  return mouse(static_cast<int>(b) | mods, col, row, 'M');
}
std::string mouse_release(Button b, int col, int row, int mods) {
  return mouse(static_cast<int>(b) | mods, col, row, 'm');
}
std::string mouse_drag(Button b, int col, int row, int mods) {
  return mouse((static_cast<int>(b) | 32) | mods, col, row, 'M');
}
std::string mouse_move(int col, int row, int mods) { return mouse(35 | mods, col, row, 'M'); }
// Press and release at the same cell come in one string, so the program may read both in one
// chunk.
std::string mouse_click(Button b, int col, int row, int mods) {
  return mouse_press(b, col, row, mods) + mouse_release(b, col, row, mods);
}
std::string wheel(Wheel w, int col, int row, int mods) { return mouse(static_cast<int>(w) | mods, col, row, 'M'); }
std::string paste(std::string_view text) { return "\x1b[200~" + std::string(text) + "\x1b[201~"; }

}  // namespace keys
}  // namespace quor::pty
