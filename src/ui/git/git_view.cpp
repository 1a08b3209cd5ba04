// The Git tab's drawing and its action table: the status sidebar and the diff, every key and
// click command of the tab, the wheel over either panel.
#include "ui/git/git_view.h"

#include <algorithm>
#include <cstdint>

#include "app/base/view_state.h"
#include "core/prefs.h"
#include "ui/git/diff_panel.h"
#include "ui/git/git_status_panel.h"
#include "ui/git/git_texts.h"
#include "ui/widgets/body.h"
#include "ui/widgets/tab_keys.h"

namespace quor::ui::git_view {

namespace {

using keymap::Binding;
namespace k = keymap::keys;

// -- what the rows read --

std::optional<std::string> path_of(const Value& args) { return args.get_string("path"); }
bool staged_of(const Value& args) { return args.get_bool("staged").value_or(false); }
std::optional<std::string> nonempty_path_of(const Value& args) {
  auto p = path_of(args);
  if (p && p->empty()) return std::nullopt;
  return p;
}

// The selected path when it is the entry of the given section.
std::optional<std::string> selection_in(const GitState& g, bool staged) {
  if (g.selected_file && g.selected_is_staged == staged) return g.selected_file;
  return std::nullopt;
}

bool listed_unstaged(const GitState& g, const std::string& path) {
  return std::any_of(g.unstaged_files.begin(), g.unstaged_files.end(),
                     [&](const git::FileEntry& e) { return e.path == path; });
}

// -- guards --

const i18n::Text* no_discard_prompt(const GitTab& g) { return g.discard_ready() ? nullptr : &kUnavailable; }
const i18n::Text* no_push_prompt(const GitTab& g) {
  return g.status.push_confirm && !g.status.discard && g.prompt_ready() ? nullptr : &kUnavailable;
}
const i18n::Text* no_force_push_prompt(const GitTab& g) {
  return g.status.force_push_confirm && !g.status.discard && g.prompt_ready() ? nullptr : &kUnavailable;
}
// s, u and d in the diff answer for any diff of the selection on screen: its hunk or lines,
// or the whole file when it has none, and a key of the other diff says where it works.
// (While the diff of a new selection is on its way they do nothing.)
const i18n::Text* no_diff_shown(const GitTab& g) { return g.highlighted_diff ? nullptr : &kUnavailable; }
const i18n::Text* no_diff_lines(const GitTab& g) { return g.diff_has_lines() ? nullptr : &kUnavailable; }
const i18n::Text* no_line_selection(const GitTab& g) { return g.cursor.anchor ? nullptr : &kUnavailable; }
const i18n::Text* no_hunk_discard_prompt(const GitTab& g) {
  return g.hunk_discard && g.prompt_ready() ? nullptr : &kUnavailable;
}
const i18n::Text* no_hunk_discard(const GitTab& g) { return g.hunk_discard ? nullptr : &kUnavailable; }
const i18n::Text* nothing_to_cancel(const GitTab& g) {
  const GitStatusState& s = g.status;
  return s.discard || s.push_confirm || s.force_push_confirm || s.push_error ? nullptr : &kUnavailable;
}

// -- navigation --

void up(GitTab& g, const Invocation&) { g.navigate_files(-1); }
void down(GitTab& g, const Invocation&) { g.navigate_files(1); }
void page_up(GitTab& g, const Invocation&) { g.navigate_files(-10); }
void page_down(GitTab& g, const Invocation&) { g.navigate_files(10); }
// In a diff with lines the keys move the line cursor (the view follows it); otherwise, as in a
// binary file's notice, they scroll.
void diff_up(GitTab& g, const Invocation&) {
  if (g.diff_has_lines()) g.diff_cursor_move(-1);
  else g.diff.scroll = moved_by(g.diff.scroll, -1);
}
void diff_down(GitTab& g, const Invocation&) {
  if (g.diff_has_lines()) g.diff_cursor_move(1);
  else g.diff.scroll = moved_by(g.diff.scroll, 1);
}
// A page moves the view and the cursor together, so the cursor keeps its place on screen (the
// drawing clamps the view at either end, where the cursor stops at the first or last row).
void diff_page(GitTab& g, std::ptrdiff_t rows) {
  const std::size_t scroll = moved_by(g.diff.scroll, rows);
  if (g.diff_has_lines()) g.diff_cursor_move(rows);
  g.diff.scroll = scroll;
}
void diff_page_up(GitTab& g, const Invocation&) { diff_page(g, -20); }
void diff_page_down(GitTab& g, const Invocation&) { diff_page(g, 20); }
void diff_sideways(GitTab& g, const Invocation& how) {
  if (how.key) g.diff.hscroll = moved_by(g.diff.hscroll, sideways_columns(*how.key));
}
void diff_line_ends(GitTab& g, const Invocation& how) {
  if (how.key) g.diff.hscroll = line_end_offset(*how.key);
}
// g and G: the cursor to the first or last line (without lines, the view to the top or end).
void diff_ends(GitTab& g, const Invocation& how) {
  const bool last = how.key && how.key->ch == 'G';
  if (g.diff_has_lines()) g.diff_cursor_to_end(last);
  else g.diff.scroll = last ? SIZE_MAX : 0;
}

// -- the file and the view --

void open_editor(GitTab& g, const Invocation&) {
  if (!g.selected_file || !g.ctx().has_repo()) return;
  g.ctx().host().open_in_editor(g.ctx().root() / *g.selected_file);
}
void toggle_mode(GitTab& g, const Invocation&) { g.toggle_diff_mode(); }
void toggle_layout(GitTab& g, const Invocation&) { g.toggle_diff_layout(); }
void toggle_tree(GitTab& g, const Invocation&) {
  g.status.tree_mode = !g.status.tree_mode;
  prefs::set("status.tree_mode", g.status.tree_mode ? "true" : "false");
}
void refresh(GitTab& g, const Invocation&) {
  g.refresh_status();
  g.load_diff();
}
void select_file(GitTab& g, const Invocation& how) {
  g.status.discard.reset();
  g.select_file(path_of(how.args).value_or(std::string()), staged_of(how.args));
}
void toggle_dir(GitTab& g, const Invocation& how) {
  if (auto path = path_of(how.args)) {
    std::string key = (staged_of(how.args) ? "s:" : "u:") + *path;
    if (!g.status.collapsed_dirs.erase(key)) g.status.collapsed_dirs.insert(std::move(key));
  }
}
void toggle_staged(GitTab& g, const Invocation&) { g.status.staged_collapsed = !g.status.staged_collapsed; }
void toggle_unstaged(GitTab& g, const Invocation&) { g.status.unstaged_collapsed = !g.status.unstaged_collapsed; }

// -- staging --

// A click names its path; a key acts on the selection when it is in the right section.
void stage(GitTab& g, const Invocation& how) {
  if (auto path = path_of(how.args)) g.stage_file(*path);
  else if (auto sel = selection_in(g, false)) g.stage_file(*sel);
}
void unstage(GitTab& g, const Invocation& how) {
  if (auto path = path_of(how.args)) g.unstage_file(*path);
  else if (auto sel = selection_in(g, true)) g.unstage_file(*sel);
}
void stage_all(GitTab& g, const Invocation&) { g.stage_all(); }
void unstage_all(GitTab& g, const Invocation&) { g.unstage_all(); }
void stage_folder(GitTab& g, const Invocation& how) {
  if (auto path = nonempty_path_of(how.args)) g.stage_folder(*path);
}
void unstage_folder(GitTab& g, const Invocation& how) {
  if (auto path = nonempty_path_of(how.args)) g.unstage_folder(*path);
}

// -- discard --

// d on the selected unstaged file; a click on a row's ↺ names the file (and selects it).
void discard_prompt(GitTab& g, const Invocation& how) {
  if (how.key) {
    if (auto sel = selection_in(g, false); sel && listed_unstaged(g, *sel)) g.prompt_discard(discard::File{*sel});
    return;
  }
  if (auto path = nonempty_path_of(how.args); path && !g.refuse_submodule_discard(*path)) {
    g.selected_file = *path;
    g.selected_is_staged = false;
    g.diff.reset_scroll();
    g.load_diff();
    g.prompt_discard(discard::File{*path});
  }
}
void discard_folder_prompt(GitTab& g, const Invocation& how) {
  if (auto path = nonempty_path_of(how.args)) g.prompt_discard(discard::Folder{*path, staged_of(how.args)});
}
void discard_all_prompt(GitTab& g, const Invocation& how) {
  const bool staged = staged_of(how.args);
  if (!(staged ? g.staged_files : g.unstaged_files).empty()) g.prompt_discard(discard::All{staged});
}
void discard_confirm(GitTab& g, const Invocation&) { g.confirm_discard(); }

// -- hunks and lines of the diff --

std::optional<std::uint32_t> hunk_of(const Value& args) {
  auto n = args.get_number("hunk");
  if (!n || *n < 0) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}
std::optional<std::size_t> row_of(const Value& args) {
  auto n = args.get_number("row");
  if (!n || *n < 0) return std::nullopt;
  return static_cast<std::size_t>(*n);
}
void hunk_next(GitTab& g, const Invocation&) { g.diff_hunk_step(1); }
void hunk_previous(GitTab& g, const Invocation&) { g.diff_hunk_step(-1); }
void line_selection(GitTab& g, const Invocation&) { g.toggle_line_selection(); }
void end_line_selection(GitTab& g, const Invocation&) { g.cursor.anchor.reset(); }
// A click on a line puts the cursor there (the diff takes the focus); with Shift, or dragged
// to from the line pressed, the line selection runs from the cursor to it.
void cursor_to(GitTab& g, const Invocation& how) {
  if (auto row = row_of(how.args)) {
    g.ctx().host().focus_main_panel();
    g.diff_cursor_to(*row, false);
  }
}
void extend_to(GitTab& g, const Invocation& how) {
  if (auto row = row_of(how.args)) {
    g.ctx().host().focus_main_panel();
    g.diff_cursor_to(*row, true);
  }
}
// Keys act on the selected lines or the hunk under the cursor; a header's button names its hunk.
void stage_lines(GitTab& g, const Invocation& how) { g.act_on_diff(git::PartialAction::Stage, hunk_of(how.args)); }
void unstage_lines(GitTab& g, const Invocation& how) { g.act_on_diff(git::PartialAction::Unstage, hunk_of(how.args)); }
void discard_lines(GitTab& g, const Invocation& how) { g.act_on_diff(git::PartialAction::Discard, hunk_of(how.args)); }
void hunk_discard_confirm(GitTab& g, const Invocation&) { g.confirm_hunk_discard(); }
void hunk_discard_cancel(GitTab& g, const Invocation&) { g.hunk_discard.reset(); }

// -- push --

void push_prompt(GitTab& g, const Invocation&) { g.prompt_push(false); }
void force_push_prompt(GitTab& g, const Invocation&) { g.prompt_push(true); }
void push_confirm(GitTab& g, const Invocation&) {
  g.status.push_confirm = false;
  g.run_push(false);
}
void force_push_confirm(GitTab& g, const Invocation&) {
  g.status.force_push_confirm = false;
  g.run_push(true);
}

// Esc and n close the newest thing the sidebar asks or says, one at a time.
void cancel(GitTab& g, const Invocation&) {
  GitStatusState& s = g.status;
  if (s.discard) s.discard.reset();
  else if (s.force_push_confirm) s.force_push_confirm = false;
  else if (s.push_confirm) s.push_confirm = false;
  else s.push_error.reset();
}
void discard_cancel(GitTab& g, const Invocation&) { g.status.discard.reset(); }
void push_cancel(GitTab& g, const Invocation&) { g.status.push_confirm = false; }
void force_push_cancel(GitTab& g, const Invocation&) { g.status.force_push_confirm = false; }
void dismiss_push_error(GitTab& g, const Invocation&) { g.status.push_error.reset(); }

// ] and [ step between the hunks of the diff.
constexpr keymap::Chord kNextHunk[] = {keymap::keys::ch(']')};
constexpr keymap::Chord kPreviousHunk[] = {keymap::keys::ch('[')};

constexpr Where kSide = Where::Sidebar;
constexpr Where kMain = Where::Main;
constexpr Where kBoth = Where::Both;

constexpr Action<GitTab> kActions[] = {
    {"git.up", Binding::Up, k::kUp, kSide, nullptr, up},
    {"git.down", Binding::Down, k::kDown, kSide, nullptr, down},
    {"git.pageUp", Binding::PageUp, k::kPageUp, kSide, nullptr, page_up},
    {"git.pageDown", Binding::PageDown, k::kPageDown, kSide, nullptr, page_down},
    {"git.diff.up", Binding::Up, k::kUp, kMain, nullptr, diff_up},
    {"git.diff.down", Binding::Down, k::kDown, kMain, nullptr, diff_down},
    {"git.diff.pageUp", Binding::PageUp, k::kPageUp, kMain, nullptr, diff_page_up},
    {"git.diff.pageDown", Binding::PageDown, k::kPageDown, kMain, nullptr, diff_page_down},
    {"git.diff.scrollSideways", Binding::HScroll, k::kHScroll, kMain, nullptr, diff_sideways},
    {"git.diff.scrollSidewaysFast", Binding::HScrollFast, k::kHScrollFast, kMain, nullptr, diff_sideways},
    {"git.diff.lineEnds", Binding::LineEnds, k::kLineEnds, kMain, nullptr, diff_line_ends},
    {"git.openEditor", Binding::OpenEditor, k::kOpenEditor, kBoth, nullptr, open_editor, nullptr,
     &git_view_text::kHintEdit},
    {"git.toggleMode", Binding::ToggleMode, k::kMode, kBoth, nullptr, toggle_mode},
    {"git.toggleLayout", Binding::ToggleLayout, k::kLayout, kBoth, nullptr, toggle_layout},
    // In the diff, s / u / d take the selected lines or the hunk under the cursor.
    {"git.diff.stageHunk", Binding::StageUnstage, k::kS, kMain, no_diff_shown, stage_lines, nullptr,
     &git_view_text::kHintStage},
    {"git.diff.unstageHunk", Binding::StageUnstage, k::kU, kMain, no_diff_shown, unstage_lines, nullptr,
     &git_view_text::kHintUnstage},
    {"git.diff.discardHunk", Binding::Discard, k::kD, kMain, no_diff_shown, discard_lines, nullptr,
     &git_view_text::kHintDiscard},
    {"git.diff.discardConfirm", Binding::Confirm, k::kY, kBoth, no_hunk_discard_prompt, hunk_discard_confirm},
    {"git.diff.discardCancel", Binding::Cancel, k::kEscOrN, kBoth, no_hunk_discard, hunk_discard_cancel},
    {"git.diff.endSelection", Binding::None, k::kEsc, kMain, no_line_selection, end_line_selection},
    {"git.diff.lineSelection", Binding::VisualMode, k::kVisual, kMain, no_diff_lines, line_selection, nullptr,
     &git_view_text::kHintSelectLines},
    {"git.diff.nextHunk", Binding::HunkStep, kNextHunk, kMain, nullptr, hunk_next},
    {"git.diff.previousHunk", Binding::HunkStep, kPreviousHunk, kMain, nullptr, hunk_previous},
    {"git.diff.ends", Binding::DiffEnds, k::kDiffEnds, kMain, nullptr, diff_ends},
    {"git.diff.cursorTo", Binding::None, {}, kBoth, nullptr, cursor_to},
    {"git.diff.extendTo", Binding::None, {}, kBoth, nullptr, extend_to},
    {"git.stage", Binding::StageUnstage, k::kS, kBoth, nullptr, stage, nullptr, &git_view_text::kHintStage},
    {"git.unstage", Binding::StageUnstage, k::kU, kBoth, nullptr, unstage, nullptr, &git_view_text::kHintUnstage},
    {"git.discardPrompt", Binding::Discard, k::kD, kBoth, nullptr, discard_prompt, nullptr,
     &git_view_text::kHintDiscard},
    // y answers whichever prompt is open.
    {"git.discardConfirm", Binding::Discard, k::kY, kBoth, no_discard_prompt, discard_confirm},
    {"git.forcePushConfirm", Binding::None, k::kY, kBoth, no_force_push_prompt, force_push_confirm},
    {"git.pushConfirm", Binding::None, k::kY, kBoth, no_push_prompt, push_confirm},
    {"git.cancel", Binding::None, k::kEscOrN, kBoth, nothing_to_cancel, cancel},
    {"git.refresh", Binding::Refresh, k::kRefresh, kBoth, nullptr, refresh, nullptr, &git_view_text::kHintRefresh},
    {"git.toggleTree", Binding::ToggleTree, k::kTree, kBoth, nullptr, toggle_tree},
    // Clicks only.
    {"git.selectFile", Binding::None, {}, kBoth, nullptr, select_file},
    {"git.toggleDir", Binding::None, {}, kBoth, nullptr, toggle_dir},
    {"git.stageAll", Binding::None, {}, kBoth, nullptr, stage_all},
    {"git.unstageAll", Binding::None, {}, kBoth, nullptr, unstage_all},
    {"git.toggleStaged", Binding::None, {}, kBoth, nullptr, toggle_staged},
    {"git.toggleUnstaged", Binding::None, {}, kBoth, nullptr, toggle_unstaged},
    {"git.stageFolder", Binding::None, {}, kBoth, nullptr, stage_folder},
    {"git.unstageFolder", Binding::None, {}, kBoth, nullptr, unstage_folder},
    {"git.discardFolderPrompt", Binding::None, {}, kBoth, nullptr, discard_folder_prompt},
    {"git.discardAllPrompt", Binding::None, {}, kBoth, nullptr, discard_all_prompt},
    {"git.discardCancel", Binding::None, {}, kBoth, nullptr, discard_cancel},
    {"git.pushPrompt", Binding::None, {}, kBoth, nullptr, push_prompt},
    {"git.forcePushPrompt", Binding::None, {}, kBoth, nullptr, force_push_prompt},
    {"git.pushCancel", Binding::None, {}, kBoth, nullptr, push_cancel},
    {"git.forcePushCancel", Binding::None, {}, kBoth, nullptr, force_push_cancel},
    {"git.dismissPushError", Binding::None, {}, kBoth, nullptr, dismiss_push_error},
};

auto warn_of(GitTab& g) {
  return [&g](const i18n::Text& why) { g.ctx().toast(std::string(i18n::t(why)), Toast::Kind::Warning); };
}

}  // namespace

void render(tui::Frame& frame, GitTab& git, const ViewContext& vc, const BodyAreas& areas) {
  if (!git.ctx().has_repo()) {
    // Across the whole body: the hint is too long for a sidebar.
    render_no_repo(frame.buffer(), vc.theme, areas.body);
    return;
  }
  const tui::Rect list = bordered_sidebar(frame.buffer(), vc.theme, areas.sidebar);
  git_status_panel::render(Canvas{frame.buffer(), vc.hits}, git, git.status.list, vc.sidebar(), list);
  diff_panel::render(frame, git, git.diff, vc.main(), areas.main, vc.hits);
}

Ran key(GitTab& git, const term::KeyEvent& key, Side side) {
  return run_key<GitTab>(kActions, git, key, side, warn_of(git));
}

Ran command(GitTab& git, std::string_view id, const Value& args, Side side) {
  return run_command<GitTab>(kActions, git, id, args, side, warn_of(git));
}

std::span<const ActionInfo> actions() {
  static const std::vector<ActionInfo> kInfo = describe<GitTab>(kActions);
  return kInfo;
}

void hints(const GitTab& git, Side side, std::vector<Hint>& out) { add_hints<GitTab>(out, kActions, git, side); }

void scroll(GitTab& git, Side side, int lines) {
  if (side == Side::Main) git.diff.scroll = moved_by(git.diff.scroll, lines);
  else git.status.list.scroll = moved_by(git.status.list.scroll, lines);
}

void hscroll(GitTab& git, Side side, std::uint16_t, int columns) {
  if (side == Side::Main) git.diff.hscroll = moved_by(git.diff.hscroll, columns);
}

}  // namespace quor::ui::git_view
