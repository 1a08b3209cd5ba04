// Running the editor in the foreground on the terminal (POSIX: posix_spawn, waitpid).
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

#include "app/editor/editor.h"
#include "tui/modes.h"

extern char** environ;

namespace quor::editor {

namespace {

// For as long as this lives, SIGINT and SIGQUIT are ignored (the editor's Ctrl+C is its own)
// and SIGTSTP has its default action: an editor suspending itself stops its whole process
// group, this process included, and the shell only takes the terminal back once every
// process of the job has stopped.
class EditorSignals {
 public:
  EditorSignals() {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    struct sigaction dfl = ign;
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGINT, &ign, &old_int_);
    ::sigaction(SIGQUIT, &ign, &old_quit_);
    ::sigaction(SIGTSTP, nullptr, &old_tstp_);
    if (old_tstp_.sa_handler != SIG_IGN) ::sigaction(SIGTSTP, &dfl, nullptr);
  }
  ~EditorSignals() {
    ::sigaction(SIGINT, &old_int_, nullptr);
    ::sigaction(SIGQUIT, &old_quit_, nullptr);
    ::sigaction(SIGTSTP, &old_tstp_, nullptr);
  }
  EditorSignals(const EditorSignals&) = delete;
  EditorSignals& operator=(const EditorSignals&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
  struct sigaction old_tstp_ {};
};

Result<void> run(const EditorCommand& command, const std::filesystem::path& path) {
  std::vector<std::string> words;
  words.push_back(command.program);
  words.insert(words.end(), command.args.begin(), command.args.end());
  words.push_back(editor_path_argument(path));
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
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

  EditorSignals signals;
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
  const tui::Handoff handoff{terminal.out, terminal.screen, terminal.keyboard_flags_pushed};
  Result<void> suspended = tui::leave_modes(handoff);
  Result<void> ran = suspended ? run(command, path) : Result<void>{};
  Result<void> restored = tui::enter_modes(handoff, mouse_capture);
  if (!suspended) return suspended;
  if (!ran) return ran;
  return restored;
}

Result<ProcessOutput> run_on_terminal(Terminal& terminal, ProcessSpec command, std::string_view notice,
                                      bool mouse_capture) {
  const tui::Handoff handoff{terminal.out, terminal.screen, terminal.keyboard_flags_pushed};
  Result<void> suspended = tui::leave_modes(handoff);
  Result<ProcessOutput> ran = Error{"the terminal could not be handed over"};
  if (suspended) {
    (void)terminal.out.write(notice);
    (void)terminal.out.flush();
    command.new_session = false;
    command.on_terminal = true;
    EditorSignals signals;
    ran = run_process(command);
  }
  // What the program did counts more than a failed restore, which the next frame meets again.
  (void)tui::enter_modes(handoff, mouse_capture);
  if (!suspended) return suspended.error();
  return ran;
}

}  // namespace quor::editor
