// The external editor: which command runs, how the path is passed, and the suspension
// around it (sequences out, signals while it runs, restore after a failed start).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/editor/editor.h"
#include "appfix/app_fixture.h"
#include "term/clipboard.h"
#include "term/sequences.h"

namespace quor {
namespace {

namespace fs = std::filesystem;

// Captures the App by reference, so the App must outlive every sink made here.
ToastSink toast_to(App& app) {
  return [&app](std::string message, Toast::Kind kind) { app.push_toast(std::move(message), kind); };
}

TEST(EditorCommand, ParsingAndResolvingFollowTheEnvironment) {
  using Env = std::map<std::string, std::string>;
  // Cases cover: nothing set gives vi; a blank VISUAL falls through to EDITOR; a non-blank VISUAL
  // wins and is split on spaces and tabs; both empty gives vi.
  struct Case {
    Env env;
    EditorCommand want;
  } cases[] = {
      {{}, {"vi", {}}},
      {{{"EDITOR", "nano"}}, {"nano", {}}},
      {{{"VISUAL", "   "}, {"EDITOR", "code --wait"}}, {"code", {"--wait"}}},
      {{{"VISUAL", " hx\t-c  x "}, {"EDITOR", "nano"}}, {"hx", {"-c", "x"}}},
      {{{"VISUAL", ""}, {"EDITOR", ""}}, {"vi", {}}},
  };
  for (const Case& c : cases) {
    // Stands in for getenv: an unset name gives nullptr, a set one its value.
    auto get = [&](const char* n) -> const char* {
      auto it = c.env.find(n);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(resolve_editor(get), c.want);
  }
  // A command of only whitespace parses to nothing.
  EXPECT_FALSE(parse_editor_command(" \t "));
  EXPECT_EQ(editor_path_argument("/a/-rf"), "/a/-rf");
  // A relative path starting with a dash gets "./" prepended so the editor cannot read it as an
  // option; "/a/-rf" already starts with a slash and is passed unchanged.
  EXPECT_EQ(editor_path_argument("-rf"), "./-rf") << "never an option";
}

// A fake editor script in a temp dir writing what it saw to a marker file.
class FakeEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = env.home();
    marker = dir / "marker";
  }
  // The temporary ofstream is destroyed at the end of its statement, so the script is flushed and
  // closed before chmod makes it executable.
  fs::path script(const std::string& body) {
    const fs::path p = dir / "ed.sh";
    std::ofstream(p) << "#!/bin/sh\n" << body;
    ::chmod(p.c_str(), 0755);
    return p;
  }
  std::string read_marker() {
    std::ifstream in(marker);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  appfix::Isolated env;
  fs::path dir, marker;
  term::MemoryOutput out;
  // The screen writes into the same MemoryOutput, so its sequences and the editor's land in one
  // string whose order can be checked.
  tui::Terminal screen{out};
};

TEST_F(FakeEditor, RunsWithArgsThenPathSuspendedAndRestoredAndInterruptsAreItsOwn) {
  // The editor interrupts its parent: ignored while it runs (the test process would die
  // otherwise); and it has SIGINT back at its default (bit 2 of SigIgn clear).
  const fs::path ed = script("echo \"$@\" > '" + marker.string() +
                             "'\n"
                             "grep SigIgn /proc/$$/status >> '" +
                             marker.string() +
                             "'\n"
                             "kill -INT $PPID\nexit 3\n");
  // The script records its arguments and its ignored-signal mask, then sends SIGINT to the test
  // process and exits with 3.
  editor::Terminal t{out, screen, true};
  auto r = editor::launch(t, {ed.string(), {"--wait"}}, dir / "-x.txt", true);
  // Its exit status does not count; raw mode can only come back where stdin is a terminal.
  if (::isatty(0)) EXPECT_TRUE(r) << r.error().message;
  else EXPECT_NE(r ? std::string() : r.error().message, std::string()) << "no terminal to put back in raw mode";
  const std::string seen = read_marker();
  // The first marker line is the echoed "$@": the extra argument comes first, then the path, which
  // is absolute here and so passed unchanged.
  EXPECT_EQ(seen.substr(0, seen.find('\n')), "--wait " + (dir / "-x.txt").string());
  const std::string ign = seen.substr(seen.find(':') + 1);
  // SigIgn is a hex mask with bit (signal − 1) set for each ignored signal, so 0x6 covers SIGINT
  // (2) and SIGQUIT (3).
  EXPECT_EQ(std::stoull(ign, nullptr, 16) & 0x6, 0u) << "SIGINT and SIGQUIT at their defaults: " << ign;

  const std::string& w = out.written;
  const auto pos = [&](std::string_view s) { return w.find(s); };
  // Keyboard enhancement, bracketed paste and mouse capture are all switched off before the
  // alternate screen is left; after it is entered again they come back.
  ASSERT_NE(pos(term::seq::kKeyboardEnhancementPop), std::string::npos);
  EXPECT_LT(pos(term::seq::kKeyboardEnhancementPop), pos(term::seq::kLeaveAltScreen));
  EXPECT_LT(pos(term::seq::kBracketedPasteOff), pos(term::seq::kLeaveAltScreen));
  EXPECT_LT(pos(term::seq::kMouseCaptureOff), pos(term::seq::kLeaveAltScreen));
  EXPECT_LT(pos(term::seq::kShowCursor), pos(term::seq::kEnterAltScreen));
  EXPECT_LT(pos(term::seq::kLeaveAltScreen), pos(term::seq::kEnterAltScreen));
  EXPECT_LT(pos(term::seq::kEnterAltScreen), pos(term::seq::kMouseCaptureOn));
  // The search starts at the re-entry point, so only a push sent after the editor returned counts.
  EXPECT_NE(w.find(term::seq::kKeyboardEnhancementPush, pos(term::seq::kEnterAltScreen)), std::string::npos);
  EXPECT_NE(w.find(term::seq::kBracketedPasteOn, pos(term::seq::kEnterAltScreen)), std::string::npos);
}

TEST_F(FakeEditor, AFailedStartIsAToastAndTheScreenIsRestoredWithoutTheMouseInSelectMode) {
  ::setenv("VISUAL", (dir / "no-such-editor").c_str(), 1);
  App app(Theme::dark(), AppOptions{dir, {}});
  app.select_mode = true;
  app.pending_editor_path = dir / "f.txt";
  editor::Terminal t{out, screen, false};
  // Returns true because a path was pending; the call takes the path, so a second call has nothing
  // to run.
  EXPECT_TRUE(run_pending_editor(app.pending_editor_path, !app.select_mode, t, toast_to(app)));
  ::unsetenv("VISUAL");
  EXPECT_FALSE(app.pending_editor_path);
  EXPECT_FALSE(run_pending_editor(app.pending_editor_path, true, t, toast_to(app))) << "nothing asked for";
  ASSERT_FALSE(app.toasts.empty());
  EXPECT_EQ(app.toasts.back().kind, Toast::Kind::Error);
  // rfind at position 0 returning 0 means the message starts with this prefix.
  EXPECT_EQ(app.toasts.back().message.rfind("Failed to open editor: ", 0), 0u) << app.toasts.back().message;
  EXPECT_NE(out.written.find(term::seq::kEnterAltScreen), std::string::npos);
  EXPECT_EQ(out.written.find(term::seq::kMouseCaptureOn), std::string::npos) << "select mode keeps the mouse off";
  EXPECT_EQ(out.written.find(term::seq::kKeyboardEnhancementPop), std::string::npos) << "nothing was pushed";
}

TEST(ClipboardDelivery, ThePendingTextGoesOutWithAToastAndATooLargeOneIsRefused) {
  appfix::Isolated env;
  App app(Theme::dark(), AppOptions{env.home(), {}});
  term::MemoryOutput out;
  app.pending_clipboard = "abc";
  deliver_pending_clipboard(app.pending_clipboard, out, toast_to(app));
  // An OSC 52 sequence to the clipboard, carrying the base64 of "abc".
  EXPECT_EQ(out.written, "\x1b]52;c;YWJj\a");
  // Nothing tells whether the terminal took it: the toast says how to copy when it did not.
  EXPECT_EQ(app.toasts.back().message,
            "Sent to the terminal's clipboard · nothing copied? press v and select with the mouse");
  // One byte over the limit is refused with a warning.
  app.pending_clipboard = std::string(term::kClipboardMaxBytes + 1, 'x');
  deliver_pending_clipboard(app.pending_clipboard, out, toast_to(app));
  EXPECT_EQ(app.toasts.back().kind, Toast::Kind::Warning);
  EXPECT_EQ(app.toasts.back().message, "Selection too large for the clipboard (256 KiB at most)");
  // Makes every write fail, so delivery reports the failure in a toast.
  out.fail = true;
  app.pending_clipboard = "abc";
  deliver_pending_clipboard(app.pending_clipboard, out, toast_to(app));
  EXPECT_EQ(app.toasts.back().message, "Clipboard copy failed");
  // Each delivery clears the pending text, whether it succeeded or not.
  EXPECT_FALSE(app.pending_clipboard);
}

}  // namespace
}  // namespace quor
