// Entry point: terminal modes, the crash hook and the event loop. Everything else lives in
// the layers; this file only wires them together.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "app/app.h"
#include "input/dispatch.h"
#include "term/crash_restore.h"
#include "term/input_source.h"
#include "term/output.h"
#include "term/sequences.h"
#include "term/tty.h"
#include "tui/terminal.h"
#include "ui/render.h"

namespace {

using namespace quor;
using namespace std::chrono_literals;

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

// The Git selection, as compared before and after a batch of events.
using Selection = std::optional<std::pair<std::string, bool>>;
Selection selection_of(const App& app) {
  if (!app.selected_file) return std::nullopt;
  return std::make_pair(*app.selected_file, app.selected_is_staged);
}

void handle_event(term::Event& ev, App& app, term::Output& out) {
  if (auto* key = std::get_if<term::KeyEvent>(&ev)) {
    if (key->kind != term::KeyKind::Press) return;
    if (app.global_search.open || app.quick_open.open) {
      input::handle_key(*key, app);
    } else if (key->is_plain_char(U'v')) {
      app.select_mode = !app.select_mode;
      // The terminal's own selection needs mouse reports off.
      (void)write_flush(out, app.select_mode ? term::seq::kMouseCaptureOff : term::seq::kMouseCaptureOn);
    } else if (app.show_help) {
      app.show_help = false;
    } else {
      input::handle_key(*key, app);
    }
  } else if (auto* mouse = std::get_if<term::MouseEvent>(&ev)) {
    if (app.select_mode) return;
    std::optional<std::uint16_t> width;
    if (auto size = out.size()) width = size->cols;
    input::handle_mouse(*mouse, app, width);
  } else if (auto* paste = std::get_if<term::Paste>(&ev)) {
    input::handle_paste(paste->text, app);
  }
  // Resize and focus: the next frame adapts to the size by itself.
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
  if (!term::is_terminal(term::kStdin) || !term::is_terminal(term::kStdout)) {
    std::fprintf(stderr, "quor: standard input and output must be a terminal\n");
    return 1;
  }
  term::install_crash_restore();
  Theme theme = Theme::resolve();

  if (auto r = term::enable_raw_mode(); !r) return fail("cannot enter raw mode", r.error().message);
  auto out = term::stdout_output();
  if (auto r = write_flush(*out, start_sequence()); !r) {
    restore(*out, false);
    return fail("cannot write to the terminal", r.error().message);
  }
  term::set_terminal_active(true);
  const bool keyboard_flags_pushed = static_cast<bool>(write_flush(*out, term::seq::kKeyboardEnhancementPush));

  auto input = term::open_input();
  if (!input) {
    restore(*out, keyboard_flags_pushed);
    return fail("cannot read the terminal", input.error().message);
  }

  int status = 0;
  {
    tui::Terminal terminal(*out);
    App app(theme);
    std::string error_what, error;
    while (true) {
      app.tick();
      if (auto r = terminal.draw([&](tui::Frame& f) { ui::render(f, app); }); !r) {
        error_what = "cannot draw";
        error = r.error().message;
        break;
      }
      auto ready = (*input)->poll(16ms);
      if (!ready) {
        error_what = "cannot read the terminal";
        error = ready.error().message;
        break;
      }
      if (*ready) {
        Selection before = selection_of(app);
        do {
          auto ev = (*input)->read();
          if (!ev) {
            error_what = "cannot read the terminal";
            error = ev.error().message;
            break;
          }
          handle_event(*ev, app, *out);
          ready = (*input)->poll(0ms);
        } while (ready && *ready);
        if (!error.empty()) break;
        if (!ready) {
          error_what = "cannot read the terminal";
          error = ready.error().message;
          break;
        }
        if (selection_of(app) != before) app.load_diff();
      }
      if (app.should_quit) break;
    }
    restore(*out, keyboard_flags_pushed);
    if (!error.empty()) status = fail(error_what, error);
  }
  return status;
}

}  // namespace

int main() { return run(); }
