// Running the editor in the foreground on the terminal (POSIX: posix_spawn, waitpid).
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

#include "app/editor/editor.h"
#include "term/sequences.h"
#include "term/tty.h"

extern char** environ;

namespace quor::editor {

namespace {

Result<void> write_flush(term::Output& out, std::string_view bytes) {
  if (auto r = out.write(bytes); !r) return r;
  return out.flush();
}

Result<void> suspend(Terminal& t) {
  std::string s;
  if (t.keyboard_flags_pushed) s += term::seq::kKeyboardEnhancementPop;
  s += term::seq::kBracketedPasteOff;
  s += term::seq::kMouseCaptureOff;
  s += term::seq::kLeaveAltScreen;
  Result<void> r = write_flush(t.out, s);
  if (auto c = t.screen.show_cursor(); r && !c) r = c;
  if (auto m = term::disable_raw_mode(); r && !m) r = m;
  return r;
}

Result<void> restore(Terminal& t, bool mouse_capture) {
  Result<void> r = term::enable_raw_mode();
  std::string s;
  s += term::seq::kEnterAltScreen;
  s += term::seq::kBracketedPasteOn;
  if (mouse_capture) s += term::seq::kMouseCaptureOn;
  if (t.keyboard_flags_pushed) s += term::seq::kKeyboardEnhancementPush;
  if (auto w = write_flush(t.out, s); r && !w) r = w;
  if (auto h = t.screen.hide_cursor(); r && !h) r = h;
  t.screen.clear();  // the editor drew over everything: the next frame repaints it all
  return r;
}

// SIGINT and SIGQUIT ignored for as long as this lives (the editor's Ctrl+C is its own).
class IgnoreInterrupts {
 public:
  IgnoreInterrupts() {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    ::sigaction(SIGINT, &ign, &old_int_);
    ::sigaction(SIGQUIT, &ign, &old_quit_);
  }
  ~IgnoreInterrupts() {
    ::sigaction(SIGINT, &old_int_, nullptr);
    ::sigaction(SIGQUIT, &old_quit_, nullptr);
  }
  IgnoreInterrupts(const IgnoreInterrupts&) = delete;
  IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
};

Result<void> run(const EditorCommand& command, const std::filesystem::path& path) {
  std::vector<std::string> words;
  words.push_back(command.program);
  words.insert(words.end(), command.args.begin(), command.args.end());
  words.push_back(editor_path_argument(path));
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  if (int e = ::posix_spawnattr_init(&attr); e != 0) return Error{std::strerror(e)};
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&empty);
  ::posix_spawnattr_setsigdefault(&attr, &defaults);
  ::posix_spawnattr_setsigmask(&attr, &empty);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  IgnoreInterrupts ignore;
  pid_t pid = -1;
  const int e = ::posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
  ::posix_spawnattr_destroy(&attr);
  if (e != 0) return Error{command.program + ": " + std::strerror(e)};
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Error{std::string("waiting for the editor: ") + std::strerror(errno)};
  }
  return {};
}

}  // namespace

Result<void> launch(Terminal& terminal, const EditorCommand& command, const std::filesystem::path& path,
                    bool mouse_capture) {
  Result<void> suspended = suspend(terminal);
  Result<void> ran = suspended ? run(command, path) : Result<void>{};
  Result<void> restored = restore(terminal, mouse_capture);
  if (!suspended) return suspended;
  if (!ran) return ran;
  return restored;
}

}  // namespace quor::editor
