#include "ui/commit/commit_view.h"

#include "app/base/view_state.h"
#include "ui/base/line_input.h"
#include "ui/commit/message_editor.h"

namespace quor::ui::commit_view {

namespace {

using keymap::Binding;
namespace k = keymap::keys;
using term::KeyCode;

constexpr keymap::Chord kClose[] = {k::key(KeyCode::Esc)};
constexpr keymap::Chord kCancelRun[] = {k::ch('c', k::kCtrl)};
constexpr keymap::Chord kOutputUp[] = {k::key(KeyCode::PageUp)};
constexpr keymap::Chord kOutputDown[] = {k::key(KeyCode::PageDown)};

const i18n::Text* closed(const CommitTab& c) { return c.open ? nullptr : &kUnavailable; }
const i18n::Text* is_open(const CommitTab& c) { return c.open ? &kUnavailable : nullptr; }
const i18n::Text* idle(const CommitTab& c) { return c.open && !c.running ? nullptr : &kUnavailable; }
const i18n::Text* not_running(const CommitTab& c) { return c.running ? nullptr : &kUnavailable; }
const i18n::Text* no_output(const CommitTab& c) { return c.open && c.failure ? nullptr : &kUnavailable; }

// Commit and amend act on a panel the user has seen: one a frame has drawn, with the key read
// after the read that opened it ("c", Alt+A and Ctrl+S typed ahead or arriving in one burst
// never commit, or amend a pushed HEAD with, a draft nobody looked at).
const i18n::Text* idle_and_seen(const CommitTab& c) {
  if (const i18n::Text* why = idle(c)) return why;
  const bool seen = c.drawn_batch && *c.drawn_batch > c.opened_batch && c.ctx().input_batch() > c.opened_batch;
  return seen ? nullptr : &kUnavailable;
}

void open(CommitTab& c, const Invocation&) {
  c.open_panel();
  c.opened_batch = c.ctx().input_batch();
  c.drawn_batch.reset();
}
void open_editor(CommitTab& c, const Invocation&) { c.commit_in_editor(); }
void run(CommitTab& c, const Invocation&) { c.commit(); }
void amend(CommitTab& c, const Invocation&) { c.toggle_amend(); }
void close(CommitTab& c, const Invocation&) { c.close_panel(); }
void cancel(CommitTab& c, const Invocation&) { c.cancel(); }
void output_up(CommitTab& c, const Invocation&) { c.failure_scroll = moved_by(c.failure_scroll, -10); }
void output_down(CommitTab& c, const Invocation&) { c.failure_scroll = moved_by(c.failure_scroll, 10); }

constexpr Where kBoth = Where::Both;

constexpr Action<CommitTab> kActions[] = {
    {"commit.open", Binding::Commit, k::kCommit, kBoth, is_open, open},
    {"commit.openEditor", Binding::CommitInEditor, k::kCommitInEditor, kBoth, is_open, open_editor},
    {"commit.run", Binding::CommitRun, k::kCommitRun, kBoth, idle_and_seen, run},
    {"commit.toggleAmend", Binding::CommitAmend, k::kCommitAmend, kBoth, idle_and_seen, amend},
    {"commit.cancel", Binding::None, kCancelRun, kBoth, not_running, cancel},
    {"commit.close", Binding::None, kClose, kBoth, closed, close},
    {"commit.outputUp", Binding::None, kOutputUp, kBoth, no_output, output_up},
    {"commit.outputDown", Binding::None, kOutputDown, kBoth, no_output, output_down},
};

auto warn_of(CommitTab& c) {
  return [&c](const i18n::Text& why) { c.ctx().toast(std::string(i18n::t(why)), Toast::Kind::Warning); };
}

}  // namespace

Ran key_closed(CommitTab& commit, const term::KeyEvent& key) {
  if (commit.open) return Ran::No;
  // Only c and C mean something here: the open panel's rows (Esc among them) leave the key to
  // the tab.
  const Ran ran = run_key<CommitTab>(kActions, commit, key, Side::Sidebar, warn_of(commit));
  return ran == Ran::Done ? Ran::Done : Ran::No;
}

Open key_open(CommitTab& commit, const term::KeyEvent& key) {
  const Ran ran = run_key<CommitTab>(kActions, commit, key, Side::Main, warn_of(commit));
  if (ran == Ran::Done) return Open::Consumed;
  // Suspending belongs to the program, whatever is open.
  if (key.mods.only(term::Mods::Control) && key.ch == U'z') return Open::Pass;
  if (commit.running) return Open::Consumed;  // the message is what is being committed
  // Tab is typed (an indented list in a body), as it is when pasted; it does not leave the text.
  if (key.code == KeyCode::Tab && key.mods.plain()) {
    if (message_editor::paste(commit.text, commit.cursor, "\t")) commit.edited();
    return Open::Consumed;
  }
  if (key.code == KeyCode::Tab || key.code == KeyCode::BackTab) return Open::Consumed;
  // Ctrl+C leaves the panel, as Esc does, rather than the program with a message half typed.
  (void)line_input::react(message_editor::edit(commit.text, commit.cursor, key, commit.wrap_width),
                          {.edited = [&commit] { commit.edited(); },
                           .cancel = [&commit] { commit.close_panel(); },
                           .interrupt = [&commit] { commit.close_panel(); }});
  return Open::Consumed;
}

void paste(CommitTab& commit, std::string_view text) {
  if (commit.running) return;
  if (message_editor::paste(commit.text, commit.cursor, text)) commit.edited();
}

Ran command(CommitTab& commit, std::string_view id, const Value& args) {
  return run_command<CommitTab>(kActions, commit, id, args, Side::Main, warn_of(commit));
}

std::span<const ActionInfo> actions() {
  static const std::vector<ActionInfo> kInfo = describe<CommitTab>(kActions);
  return kInfo;
}

void scroll(CommitTab& commit, int lines) {
  if (commit.failure) commit.failure_scroll = moved_by(commit.failure_scroll, lines);
  else commit.scroll = moved_by(commit.scroll, lines);
}

}  // namespace quor::ui::commit_view
