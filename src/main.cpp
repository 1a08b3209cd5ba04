// Entry point: the command line, terminal modes, the crash hook and the event loop.
// Everything else lives in the layers; this file only wires them together.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/app.h"
#include "app/commit/commit_texts.h"
#include "app/editor/editor.h"
#include "core/command_line.h"
#include "core/delays.h"
#include "core/overload.h"
#include "core/prefs.h"
#include "core/quote.h"
#include "files/fs_watcher.h"
#include "git/libgit.h"
#include "input/global_actions.h"
#include "input/key_tables.h"
#include "input/modes.h"
#include "term/background.h"
#include "term/crash_restore.h"
#include "term/input_source.h"
#include "term/job_control.h"
#include "term/output.h"
#include "term/sequences.h"
#include "term/tty.h"
#include "tui/modes.h"
#include "tui/terminal.h"
#include "ui/screen.h"

#include "quor_build_info.h"

namespace {

using namespace quor;
using namespace std::chrono_literals;

// The preference when it names a theme, else the terminal's answer to a background colour
// query (100 ms at most), else COLORFGBG, else the dark palette on its own background. Asked
// before raw mode, so the reply never reaches the key reader.
Theme resolve_theme() {
  if (auto t = Theme::from_preference()) return *t;
  std::optional<bool> answer;
  if (term::is_terminal(STDIN_FILENO) && term::is_terminal(STDOUT_FILENO))
    answer = term::query_background_is_light(100ms);
  switch (term::choose_background(answer, std::getenv("COLORFGBG"))) {
    case term::Background::Light: return Theme::light();
    case term::Background::Dark: return Theme::dark();
    case term::Background::Unknown: break;
  }
  return Theme::own_background();
}

std::string start_sequence() {
  std::string s;
  s += term::seq::kEnterAltScreen;
  s += term::seq::kMouseCaptureOn;
  s += term::seq::kBracketedPasteOn;
  return s;
}

std::string exit_sequence() {
  std::string s;
  s += term::seq::kLeaveAltScreen;
  s += term::seq::kMouseCaptureOff;
  s += term::seq::kBracketedPasteOff;
  return s;
}

Result<void> write_flush(term::Output& out, std::string_view bytes) {
  if (auto r = out.write(bytes); !r) return r;
  return out.flush();
}

// One event through the routing; when it switched select mode, the terminal's mouse reports
// follow (off, so the terminal's own selection works; on again when it ends).
Result<void> handle_event(const term::Event& ev, App& app, term::Output& out) {
  const bool select_before = app.select_mode;
  input::EventContext context;
  if (auto size = out.size()) context.width = size->cols;
  input::handle_event(ev, app, context);
  if (app.select_mode == select_before) return {};
  return write_flush(out, app.select_mode ? term::seq::kMouseCaptureOff : term::seq::kMouseCaptureOn);
}

// Suspend (Ctrl+Z, SIGTSTP): the terminal is handed back as for the editor, the process
// stops until the shell continues it, and the interface takes the terminal again. After a
// stop it did not arrange (SIGSTOP), the shell may have reset the terminal's modes in
// between: they are left and entered again.
Result<void> suspend(const tui::Handoff& handoff, const App& app) {
  Result<void> left = tui::leave_modes(handoff);
  term::stop_process();
  // This continue is the one expected. (Should another thread take SIGCONT after this, the
  // loop merely takes the terminal again once more.)
  (void)term::take_continued();
  Result<void> entered = tui::enter_modes(handoff, !app.select_mode);
  return left ? entered : left;
}

Result<void> take_terminal_again(const tui::Handoff& handoff, const App& app) {
  Result<void> left = tui::leave_modes(handoff);
  Result<void> entered = tui::enter_modes(handoff, !app.select_mode);
  return left ? entered : left;
}

int fail(std::string_view what, const std::string& message) {
  std::fprintf(stderr, "quor: %.*s: %s\n", static_cast<int>(what.size()), what.data(), message.c_str());
  return 1;
}

// Leaves the screen as it was found. Used on every way out of the loop, including I/O
// failures, so a broken terminal is at least not left in raw mode on the alternate screen.
void restore(term::Output& out, bool keyboard_flags_pushed) {
  (void)term::disable_raw_mode();
  if (keyboard_flags_pushed) (void)write_flush(out, term::seq::kKeyboardEnhancementPop);
  (void)write_flush(out, exit_sequence());
  (void)write_flush(out, term::seq::kShowCursor);
  term::set_terminal_active(false);
}

int run() {
  if (auto problem = command_line::terminal_problem(term::is_terminal(term::kStdin), term::is_terminal(term::kStdout),
                                                    std::getenv("TERM"))) {
    std::fputs(command_line::terminal_problem_line(*problem).c_str(), stderr);
    return command_line::kExitFailure;
  }
  term::install_crash_restore();
  term::install_loop_signals();
  Theme theme = resolve_theme();

  if (auto r = term::enable_raw_mode(); !r) return fail("cannot enter raw mode", r.error().message);
  auto out = term::stdout_output();
  if (auto r = write_flush(*out, start_sequence()); !r) {
    restore(*out, false);
    return fail("cannot write to the terminal", r.error().message);
  }
  term::set_terminal_active(true);
  const bool keyboard_flags_pushed = static_cast<bool>(write_flush(*out, term::seq::kKeyboardEnhancementPush));

  // The program's waits: the defaults, or what a test set through QUOR_TEST_DELAYS (read here,
  // once; see core/delays.h).
  const char* delays_text = std::getenv(kDelaysVariable);
  const Delays delays = delays_text ? delays_from_text(delays_text) : Delays{};
  auto input = term::open_input({.decoder = {.paste_timeout = delays.paste}});
  if (!input) {
    restore(*out, keyboard_flags_pushed);
    return fail("cannot read the terminal", input.error().message);
  }

  int status = 0;
  {
    tui::Terminal terminal(*out);
    App app(theme, AppOptions{.start_dir = ".",
                              .clock = {},
                              .watch = true,
                              .history_cache = prefs::history_cache_dir().value_or(std::filesystem::path()),
                              .delays = delays});
    std::string error_what, error;
    // The loop ticks every 16 ms, but draws at that rate only while something happens: after
    // input and after a worker's result. Otherwise every kIdleTicksPerDraw-th tick draws, for
    // what changes with the clock alone (toasts running out, ages, copy progress), so an idle
    // screen costs a fraction of the frames.
    constexpr int kIdleTicksPerDraw = 6;
    bool input_handled = true;
    int idle_ticks = 0;
    const tui::Handoff handoff{*out, terminal, keyboard_flags_pushed};
    while (term::stop_signal() == 0) {
      const bool suspending = term::take_suspend_request();
      if (suspending || term::take_continued()) {
        if (auto r = suspending ? suspend(handoff, app) : take_terminal_again(handoff, app); !r) {
          error_what = "cannot write to the terminal";
          error = r.error().message;
          break;
        }
        input_handled = true;  // the screen is drawn whole at once
      }
      bool results_applied = app.tick();
      // A signed commit runs with the terminal, which a passphrase prompt may need, and so does
      // one through the user's editor; the commit's thread tells so. A stop signal ends it.
      if (auto request = std::exchange(app.commit.terminal_commit, std::nullopt)) {
        editor::Terminal editor_terminal{*out, terminal, keyboard_flags_pushed};
        ProcessSpec cmd = commit::command(*request, true);
        cmd.stop_requested = [] { return term::stop_signal() != 0; };
        auto ran = editor::run_on_terminal(
            editor_terminal, std::move(cmd),
            request->with_editor ? std::string_view() : i18n::t(commit_text::kSigningNotice), !app.select_mode);
        app.commit.finish(commit::outcome_of(ran, request->workdir));
        results_applied = true;
      }
      if (input_handled || results_applied || ++idle_ticks >= kIdleTicksPerDraw) {
        idle_ticks = 0;
        // Named colours go out as the theme's 24-bit values: the terminal's own palette
        // would decide whether the theme's pairs are readable.
        const auto draw_frame = [&](tui::Frame& f) {
          ui::render(f, app, input::help_rows(), input::status_hints);
          app.theme.finish(f.buffer());
        };
        if (auto r = terminal.draw(draw_frame); !r) {
          error_what = "cannot draw";
          error = r.error().message;
          break;
        }
      }
      input_handled = false;
      auto ready = (*input)->poll(16ms);
      if (!ready) {
        error_what = "cannot read the terminal";
        error = ready.error().message;
        break;
      }
      if (*ready) {
        input::EventBatch batch(app);
        do {
          auto ev = (*input)->read();
          if (!ev) {
            error_what = "cannot read the terminal";
            error = ev.error().message;
            break;
          }
          if (auto r = handle_event(*ev, app, *out); !r) {
            error_what = "cannot write to the terminal";
            error = r.error().message;
            break;
          }
          ready = (*input)->poll(0ms);
        } while (ready && *ready);
        if (!error.empty()) break;
        if (!ready) {
          error_what = "cannot read the terminal";
          error = ready.error().message;
          break;
        }
        batch.finish(app);
        input_handled = true;
        // Between frames: the clipboard goes out through the frames' output, and an editor
        // runs with the interface suspended (the next frame is drawn whole).
        const ToastSink toast = [&app](std::string message, Toast::Kind kind) {
          app.push_toast(std::move(message), kind);
        };
        deliver_pending_clipboard(app.pending_clipboard, *out, toast);
        editor::Terminal editor_terminal{*out, terminal, keyboard_flags_pushed};
        if (run_pending_editor(app.pending_editor_path, !app.select_mode, editor_terminal, toast)) {
          // The editor may have added, renamed or changed files.
          app.files.refresh_file_tree();
          app.files.load_preview();
        }
      }
      if (app.should_quit) break;
    }
    restore(*out, keyboard_flags_pushed);
    // A copy still running is cancelled, and its half-built entries removed, before the
    // process ends under it.
    (void)app.files.finish_copy_before_exit(std::chrono::seconds(5));
    // A stop signal may also have cut a read or a write short: the signal is the news.
    if (!error.empty() && term::stop_signal() == 0) status = fail(error_what, error);
  }
  return status;
}

// Help and version go to standard output; a failed write (a full disk, a closed pipe) is
// the command's failure, not a silent success.
int print(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "quor: %s\n", std::strerror(errno));
    return command_line::kExitFailure;
  }
  return 0;
}

int usage_error(std::string_view problem) {
  std::fputs(command_line::usage_error_line(problem).c_str(), stderr);
  return command_line::kExitUsage;
}

// The command line decides first, so --help and --version work without a terminal.
int start(std::span<const std::string_view> args) {
  return std::visit(Overload{
                        [](const command_line::ShowHelp&) { return print(command_line::help_text()); },
                        [](const command_line::ShowVersion&) {
                          const std::string libgit2 = git::libgit2_version();
                          return print(command_line::version_text(
                              {.version = QUOR_VERSION, .commit = QUOR_GIT_COMMIT, .libgit2 = libgit2}));
                        },
                        [](const command_line::UsageError& e) { return usage_error(e.problem); },
                        [](const command_line::Run& r) {
                          if (r.dir) {
                            if (auto entered = command_line::enter_start_dir(*r.dir); !entered)
                              return usage_error(entered.error().message);
                          }
                          return run();
                        },
                    },
                    command_line::parse(args));
}

}  // namespace

// The terminal is restored inside run(). The process then ends at once, without waiting for the
// worker threads: they may be inside libgit2 or the highlighter, whose static state the usual
// exit would tear down under them.
int main(int argc, char** argv) try {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status = start(args);
  // Settings changed in this run are stored by a background writer: let it finish.
  (void)prefs::flush(std::chrono::seconds(3));
  // What the file-system watcher had to say while the interface owned the screen.
  for (const std::string& line : fs_watcher::take_messages()) std::fputs(line.c_str(), stderr);
  std::fflush(nullptr);
  // Ended by SIGTERM, SIGHUP or SIGINT: the parent learns so.
  if (const int sig = term::stop_signal()) term::end_by_signal(sig);
  std::_Exit(status);
} catch (const std::exception& e) {
  // Only what runs around the interface can get here (the interface restores the terminal
  // and reports its own failures): say what it was and fail.
  // Its words may carry a file's name: nothing in them may act on the terminal.
  std::fprintf(stderr, "quor: %s\n", quote::escaped(e.what()).c_str());
  return 1;
} catch (...) { return 1; }
