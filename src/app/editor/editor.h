// The user's editor, run on a file with the interface suspended, and the other hand-offs the
// event loop makes to the terminal between frames (the clipboard).
//
//   suspend:  ESC[<1u (keyboard flags popped)  ESC[?2004l  mouse off  cursor shown
//             ESC[?1049l (main screen)  cooked mode
//   run:      $VISUAL / $EDITOR / vi  [args...]  /abs/path/to/file   (foreground, waited for)
//   restore:  raw mode  ESC[?1049h  ESC[?2004h  [mouse on]  [ESC[>5u]  full redraw
//
// Restoring happens whatever the launch did, also when the editor could not be started.
// While the editor runs, Ctrl+C and Ctrl+\ belong to it: this process ignores SIGINT and
// SIGQUIT until it returns, and the editor gets their default actions back. The editor is
// started directly (no shell); the file's path is always absolute or starts with "./", so no
// editor can take it for an option, whatever the file is called.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/process.h"
#include "core/result.h"
#include "core/toast.h"
#include "term/output.h"
#include "tui/terminal.h"

namespace quor {

struct EditorCommand {
  std::string program;
  std::vector<std::string> args;
  friend bool operator==(const EditorCommand&, const EditorCommand&) = default;
};

// Split at white space, no quoting; the first word is the program. Blank text: none.
std::optional<EditorCommand> parse_editor_command(std::string_view text);

// $VISUAL when it is set and not blank, else $EDITOR on the same terms, else vi. `getenv` is
// the environment to read (tests pass their own).
EditorCommand resolve_editor(const std::function<const char*(const char*)>& getenv);
EditorCommand resolve_editor();

// The path as handed to the editor: absolute paths as they are, others behind "./".
std::string editor_path_argument(const std::filesystem::path& path);

namespace editor {

struct Terminal {
  term::Output& out;
  tui::Terminal& screen;
  bool keyboard_flags_pushed = false;
};

// Suspends the interface, runs `command` on `path` and waits, then restores the interface
// (mouse reporting only when `mouse_capture`). The error of a start failure wins over a
// restore error; the editor's exit status is not looked at.
Result<void> launch(Terminal& terminal, const EditorCommand& command, const std::filesystem::path& path,
                    bool mouse_capture);

// The same hand-off for a program that may need the terminal for a moment (a passphrase
// prompt): `notice` is written on the main screen first, then the program runs in the
// foreground with the terminal as its input, its output captured for the caller. Ctrl+C and
// Ctrl+\ belong to it, as for the editor; there is no time limit, the user being there to end
// it. The interface comes back whatever happened; an error only when the terminal could not be
// handed over or the program not started.
Result<ProcessOutput> run_on_terminal(Terminal& terminal, ProcessSpec command, std::string_view notice,
                                      bool mouse_capture);

}  // namespace editor

// How the hand-offs below report to the user (the program's toasts).
using ToastSink = std::function<void(std::string message, Toast::Kind kind)>;

// After an event batch: runs the editor on the path `pending` holds and clears it (a failure
// is an Error toast); mouse reporting comes back only with `mouse_capture`. Returns whether an
// editor was asked for, so the caller can read again what it may have changed.
bool run_pending_editor(std::optional<std::filesystem::path>& pending, bool mouse_capture, editor::Terminal& terminal,
                        const ToastSink& toast);

// After an event batch: sends the text `pending` holds to the terminal (OSC 52) and clears it,
// with a toast saying how it went.
void deliver_pending_clipboard(std::optional<std::string>& pending, term::Output& out, const ToastSink& toast);

}  // namespace quor
