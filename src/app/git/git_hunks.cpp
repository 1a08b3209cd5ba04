// The Git tab's diff cursor and its hunk and line actions. The work itself runs on the git
// worker (git/partial_stage.h); this side decides what is picked, asks before a discard, and
// puts the cursor back once the reloaded diff arrives: on the next remaining hunk after an
// action, on the same lines after an edit made elsewhere.
#include <algorithm>

#include "app/git/diff_cursor.h"
#include "app/git/git_tab.h"
#include "core/i18n.h"

namespace quor {

namespace {

constexpr i18n::Text kStale{"The file changed since its diff was shown: diff reloaded, nothing changed",
                            "文件在显示差异后已改变：已重新加载差异，未做任何更改"};
constexpr i18n::Text kBinary{"Binary file: stage or discard it as a whole file", "二进制文件：只能整个文件暂存或丢弃"};
constexpr i18n::Text kTooLarge{"File too large for hunks (over 64 MiB): stage or discard it as a whole file",
                               "文件太大（超过 64 MiB），无法按块操作：只能整个文件暂存或丢弃"};
// The texts say 64 MiB, which is 64 << 20 = 67,108,864 bytes; if git::kMaxDiffBytes changes, this
// fails to compile until the texts are made to match.
static_assert(git::kMaxDiffBytes == std::size_t{64} << 20, "the texts name the limit");
constexpr i18n::Text kWholeFile{"Mode changes, links, submodules and conflicts are staged as a whole file only",
                                "模式变更、链接、子模块和冲突只能整个文件暂存"};
constexpr i18n::Text kFilterDriver{
    "A filter driver (filter= in .gitattributes) converts this file: stage or discard it as a whole file",
    "此文件由过滤驱动（.gitattributes 中的 filter=）转换：只能整个文件暂存或丢弃"};
constexpr i18n::Text kNothing{"No added or removed line selected", "未选中增加或删除的行"};
constexpr i18n::Text kLinesFailed{"Hunk action failed: ", "块操作失败: "};
constexpr i18n::Text kSelectionGone{"The selected lines changed in the file: selection cleared",
                                    "所选的行在文件中已改变：已取消选择"};

// A key for the other diff: what it would need.
constexpr i18n::Text kUnstageInStaged{"u unstages from the staged diff: select this file under \"Staged changes\"",
                                      "u 在已暂存的差异中取消暂存：请在“暂存的更改”下选择此文件"};
constexpr i18n::Text kNothingStaged{"Nothing of this file is staged: s stages, d discards",
                                    "此文件没有已暂存的内容：s 暂存，d 丢弃"};
constexpr i18n::Text kStageInUnstaged{"s and d act on the unstaged diff: select this file under \"Changes\"",
                                      "s 和 d 作用于未暂存的差异：请在“更改”下选择此文件"};
constexpr i18n::Text kAllStaged{"All of this file's changes are staged: u unstages",
                                "此文件的更改已全部暂存：u 取消暂存"};

// A diff without lines to pick: the key acts on the whole file, and says so.
constexpr i18n::Text kWhyBinary{"Binary file", "二进制文件"};
constexpr i18n::Text kWhyTooLarge{"File over 64 MiB", "文件超过 64 MiB"};
constexpr i18n::Text kWhyModeOnly{"Only the mode changed", "仅文件模式改变"};
constexpr i18n::Text kStagedWhole{": staged as a whole file", "：已整个文件暂存"};
constexpr i18n::Text kUnstagedWhole{": unstaged as a whole file", "：已整个文件取消暂存"};
constexpr i18n::Text kDiscardWhole{": y discards the whole file", "：按 y 丢弃整个文件"};

// Maps the worker's outcome to the warning shown for it. Done maps to nullptr, which means no
// toast. The trailing return covers a value outside the listed enumerators.
const i18n::Text* refusal_text(git::PartialOutcome o) {
  switch (o) {
    case git::PartialOutcome::Done: return nullptr;
    case git::PartialOutcome::Stale: return &kStale;
    case git::PartialOutcome::Binary: return &kBinary;
    case git::PartialOutcome::TooLarge: return &kTooLarge;
    case git::PartialOutcome::WholeFileOnly: return &kWholeFile;
    case git::PartialOutcome::FilterDriver: return &kFilterDriver;
    case git::PartialOutcome::NothingPicked: return &kNothing;
  }
  return nullptr;
}

// The diff's layout: the worker's, or worked out here (into `local`) for a diff made by hand.
const DiffLayout& layout_of(const HighlightedDiff& d, std::optional<DiffLayout>& local) {
  // The returned reference may point into `local`, so each caller declares its own `local` and
  // keeps it alive for as long as it uses the layout.
  if (d.layout) return *d.layout;
  local = layout_diff(d.diff);
  return *local;
}

bool listed(const std::vector<git::FileEntry>& list, const std::string& path) {
  return git::find_entry(list, path) != nullptr;
}

}  // namespace

// False for a binary or too-large diff and for a diff with no hunks, such as a mode-only change.
// Cursor moves, selections and marks all key off this check.
bool GitState::diff_has_lines() const {
  return highlighted_diff && !highlighted_diff->diff.binary && !highlighted_diff->diff.too_large &&
         !highlighted_diff->diff.hunks.empty();
}

// True only when the diff on screen was shown for the selected path on the same side (staged or
// unstaged). It is false while either one is unset.
bool GitState::diff_is_current() const {
  return selected_file && diff_shown_for && diff_shown_for->first == *selected_file &&
         diff_shown_for->second == selected_is_staged;
}

// The row count depends on the layout drawn, because side by side pairs rows differently. Zero (no
// diff) makes every cursor move below return early.
std::size_t GitTab::diff_rows() const {
  if (!highlighted_diff) return 0;
  std::optional<DiffLayout> local;
  return diff_cursor::row_count(layout_of(*highlighted_diff, local), diff.side_by_side);
}

// The page is at least 1, so a zero height still keeps the cursor row on screen. Example: scroll
// 10, height 5, cursor 17 makes scroll 13, which shows rows 13 to 17.
void GitTab::follow_cursor() {
  const std::size_t page = std::max<std::size_t>(diff.height, 1);
  if (cursor.row < diff.scroll) diff.scroll = cursor.row;
  else if (cursor.row >= diff.scroll + page) diff.scroll = cursor.row - page + 1;
}

// With extend, an existing anchor is kept; otherwise the anchor is set to the row the cursor
// leaves. Without extend, the selection is dropped. Any move also takes away a pending hunk
// discard question.
void GitTab::diff_cursor_to(std::size_t row, bool extend) {
  const std::size_t rows = diff_rows();
  if (rows == 0) return;
  hunk_discard.reset();
  if (extend && !cursor.anchor) cursor.anchor = cursor.row;
  if (!extend) cursor.anchor.reset();
  cursor.row = std::min(row, rows - 1);
  follow_cursor();
}

// Only the upper bound is applied here. The anchor is left as it is, so a selection in progress
// grows or shrinks with the move.
void GitTab::diff_cursor_move(std::ptrdiff_t rows) {
  const std::size_t n = diff_rows();
  if (n == 0) return;
  hunk_discard.reset();
  cursor.row = std::min(moved_by(cursor.row, rows), n - 1);
  follow_cursor();
}

void GitTab::diff_cursor_to_end(bool last) {
  const std::size_t n = diff_rows();
  if (n == 0) return;
  hunk_discard.reset();
  cursor.row = last ? n - 1 : 0;
  follow_cursor();
}

void GitTab::diff_hunk_step(int step) {
  if (!diff_has_lines()) return;
  hunk_discard.reset();
  std::optional<DiffLayout> local;
  const DiffLayout& layout = layout_of(*highlighted_diff, local);
  cursor.row = diff_cursor::hunk_step(layout, highlighted_diff->diff, diff.side_by_side, cursor.row, step);
  follow_cursor();
}

// A second press clears the selection. An anchor is only set when there are lines to pick.
void GitTab::toggle_line_selection() {
  hunk_discard.reset();
  if (cursor.anchor) cursor.anchor.reset();
  else if (diff_has_lines()) cursor.anchor = cursor.row;
}

// With an anchor, this returns the rows in order, for example anchor 12 and cursor 7 give (7, 12).
// Otherwise it returns the rows of the hunk under the cursor. It returns nullopt when there are no
// lines or the cursor is on no hunk.
std::optional<std::pair<std::size_t, std::size_t>> GitState::marked_rows() const {
  if (!diff_has_lines()) return std::nullopt;
  if (cursor.anchor) return std::make_pair(std::min(cursor.row, *cursor.anchor), std::max(cursor.row, *cursor.anchor));
  std::optional<DiffLayout> local;
  const DiffLayout& layout = layout_of(*highlighted_diff, local);
  auto h = diff_cursor::hunk_of_row(layout, diff.side_by_side, cursor.row);
  if (!h) return std::nullopt;
  return diff_cursor::hunk_rows(layout, highlighted_diff->diff, diff.side_by_side, *h);
}

void GitTab::act_on_diff(git::PartialAction action, std::optional<std::uint32_t> hunk) {
  // Keys typed while the diff of a new selection is on its way do nothing: the diff on screen
  // still belongs to the previous one.
  if (!ctx_->has_repo() || !selected_file || !highlighted_diff || !diff_is_current()) return;
  // Discarding lines leaves the index alone; staging and unstaging wait for a running commit.
  if (action != git::PartialAction::Discard && refuse_index_change()) return;
  // The path is copied because stage_file and unstage_file may step the selection to another file,
  // which would change a reference to selected_file.
  const std::string path = *selected_file;
  // Unstage works on the staged diff, stage and discard on the unstaged one: a key meant for
  // the other says where it works.
  if ((action == git::PartialAction::Unstage) != selected_is_staged) {
    // Stage or discard pressed on the staged diff points to the unstaged entry if it is listed,
    // and otherwise says all is staged. Unstage pressed on the unstaged diff works the same way
    // the other way round.
    const i18n::Text& why = selected_is_staged ? (listed(unstaged_files, path) ? kStageInUnstaged : kAllStaged)
                                               : (listed(staged_files, path) ? kUnstageInStaged : kNothingStaged);
    ctx_->toast(std::string(i18n::t(why)), Toast::Kind::Info);
    return;
  }
  const git::DiffContent& shown = highlighted_diff->diff;
  if (shown.binary || shown.too_large || shown.hunks.empty()) {
    // Nothing to pick from: the key takes the whole file, as it does in the list, and says so.
    const i18n::Text& why = shown.binary ? kWhyBinary : shown.too_large ? kWhyTooLarge : kWhyModeOnly;
    auto say = [&](const i18n::Text& what) {
      ctx_->toast(std::string(i18n::t(why)) + std::string(i18n::t(what)), Toast::Kind::Info);
    };
    switch (action) {
      case git::PartialAction::Stage:
        if (refuse_submodule_stage(path)) return;
        stage_file(path);
        say(kStagedWhole);
        break;
      case git::PartialAction::Unstage:
        unstage_file(path);
        say(kUnstagedWhole);
        break;
      case git::PartialAction::Discard:
        prompt_discard(discard::File{path});
        // prompt_discard can refuse a submodule, and name_discard drops a prompt that names
        // nothing, so the hint is only shown when a question is actually up.
        if (status.discard) say(kDiscardWhole);
        break;
    }
    return;
  }
  std::optional<DiffLayout> local;
  const DiffLayout& layout = layout_of(*highlighted_diff, local);
  std::vector<std::uint32_t> hunks;
  std::vector<git::LineRef> lines;
  // land is the hunk index the cursor goes to once the reloaded diff arrives. changes counts the
  // added or removed lines the request would touch.
  std::uint32_t land = 0;
  std::size_t changes = 0;
  auto is_change = [&](const git::LineRef& r) {
    return shown.hunks[r.hunk].lines[r.line].kind != git::LineKind::Context;
  };
  // A selection covers exactly its rows and lands on the hunk of its upper row. Without a
  // selection, the explicit hunk, or else the hunk under the cursor, is taken whole.
  if (!hunk && cursor.anchor) {
    lines = diff_cursor::lines_on_rows(layout, shown, diff.side_by_side, *cursor.anchor, cursor.row);
    land = diff_cursor::hunk_of_row(layout, diff.side_by_side, std::min(cursor.row, *cursor.anchor)).value_or(0);
    changes = static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), is_change));
  } else {
    auto h = hunk ? hunk : diff_cursor::hunk_of_row(layout, diff.side_by_side, cursor.row);
    // A hunk index past the end of the diff is ignored silently.
    if (!h || *h >= shown.hunks.size()) return;
    hunks.push_back(*h);
    land = *h;
    const auto all = git::hunk_lines(shown, *h);
    changes = static_cast<std::size_t>(std::count_if(all.begin(), all.end(), is_change));
    // A hunk cut short on screen may have its changes in the part not kept.
    if (shown.hidden_lines > 0 && *h + 1 == shown.hunks.size()) changes = std::max<std::size_t>(changes, 1);
  }
  // Rows holding only context lines give a request that would change nothing, so it is not sent.
  if (changes == 0) {
    ctx_->toast(std::string(i18n::t(kNothing)), Toast::Kind::Warning);
    return;
  }
  git::PartialRequest req =
      git::partial_request(path, action, shown, diff_basis, diff_context, std::move(hunks), std::move(lines));
  // This is set before the request goes out, so place_cursor uses it when the reloaded diff
  // arrives, and apply clears it if the worker refuses.
  cursor.land_on_hunk = land;
  // A discard is held until y: every other prompt is taken away so only one question is up, and
  // the request waits in hunk_discard.
  if (action == git::PartialAction::Discard) {
    status.discard.reset();
    status.push_confirm = false;
    status.force_push_confirm = false;
    HunkDiscardPrompt prompt{std::move(req), {}, changes};
    // Only a whole-hunk request names its hunk's header; a request built from selected lines
    // leaves the header empty.
    if (!prompt.request.hunks.empty()) prompt.header = shown.hunks[land].header;
    hunk_discard = std::move(prompt);
    status.prompt_shown = ConfirmStamp::now(*ctx_);
    return;
  }
  send_lines(std::move(req));
}

// A moved-from optional stays engaged, hence the explicit reset. Without a repository, the held
// request is dropped.
void GitTab::confirm_hunk_discard() {
  std::optional<HunkDiscardPrompt> prompt = std::move(hunk_discard);
  hunk_discard.reset();
  if (prompt && ctx_->has_repo()) send_lines(std::move(prompt->request));
}

// The selection ends once it is acted on. The counter is raised here and lowered in apply when the
// worker answers.
void GitTab::send_lines(git::PartialRequest request) {
  cursor.anchor.reset();
  ++index_changes_pending;
  tx_->send(task::ChangeLines{ctx_->root().string(), std::move(request), 0});
  // Asked after the change on the same worker, so both show its outcome.
  refresh_status();
  load_diff();
}

// The counter is never taken below zero. A refusal clears the landing hunk, so place_cursor keeps
// the cursor on its lines instead of jumping to another hunk.
void GitTab::apply(result::LinesChanged&& r) {
  if (index_changes_pending > 0) --index_changes_pending;
  if (r.error) {
    ctx_->toast(std::string(i18n::t(kLinesFailed)) + *r.error, Toast::Kind::Error);
    return;
  }
  if (const i18n::Text* why = refusal_text(r.outcome)) {
    cursor.land_on_hunk.reset();
    ctx_->toast(std::string(i18n::t(*why)), Toast::Kind::Warning);
  }
}

// Marks identify lines rather than screen rows, so they still mean the same lines after a reload.
// place_cursor takes them as `before`.
GitTab::CursorLines GitTab::cursor_lines() const {
  CursorLines out;
  if (!diff_has_lines()) return out;
  std::optional<DiffLayout> local;
  const DiffLayout& layout = layout_of(*highlighted_diff, local);
  const git::DiffContent& d = highlighted_diff->diff;
  const bool sbs = diff.side_by_side;
  out.row = diff_cursor::mark_of_row(layout, d, sbs, cursor.row);
  if (cursor.anchor) {
    out.anchor = diff_cursor::mark_of_row(layout, d, sbs, *cursor.anchor);
    out.selected = diff_cursor::marks_of_rows(layout, d, sbs, *cursor.anchor, cursor.row);
  }
  return out;
}

// There are three cases. After an action, the cursor goes to the landing hunk's first row. After a
// reload of the same lines, it follows its marks. Otherwise it is only clamped to the new row
// count.
void GitTab::place_cursor(const std::optional<CursorLines>& before) {
  if (!diff_has_lines()) {
    cursor = {};
    return;
  }
  std::optional<DiffLayout> local;
  const DiffLayout& layout = layout_of(*highlighted_diff, local);
  const git::DiffContent& d = highlighted_diff->diff;
  const bool sbs = diff.side_by_side;
  const std::size_t rows = diff_cursor::row_count(layout, sbs);
  if (cursor.land_on_hunk) {
    // hunks is not empty here, because diff_has_lines was checked. Example: landing hunk 3 with
    // two hunks left (0 and 1) goes to hunk 1.
    const auto last = static_cast<std::uint32_t>(d.hunks.size() - 1);
    cursor.row = diff_cursor::hunk_rows(layout, d, sbs, std::min(*cursor.land_on_hunk, last)).first;
    cursor.land_on_hunk.reset();
    cursor.anchor.reset();
    follow_cursor();
    return;
  }
  if (before && before->row) {
    // The same file reloaded (an edit elsewhere): the cursor and the selection stay on their
    // lines, which may have moved; the view moves with the cursor.
    const std::size_t was = cursor.row;
    auto row = diff_cursor::row_of_mark(layout, d, sbs, *before->row);
    // When the cursor's line is gone, row_near_mark gives a row near where it was, clamped to the
    // last row.
    cursor.row = std::min(row ? *row : diff_cursor::row_near_mark(layout, d, sbs, *before->row), rows - 1);
    if (cursor.anchor) {
      auto anchor = before->anchor ? diff_cursor::row_of_mark(layout, d, sbs, *before->anchor) : std::nullopt;
      // The selection is kept only if the rows between anchor and cursor still hold exactly the
      // lines selected before. Otherwise it is cleared, and the toast says so.
      if (row && anchor && diff_cursor::marks_of_rows(layout, d, sbs, *anchor, cursor.row) == before->selected) {
        cursor.anchor = anchor;
      } else {
        cursor.anchor.reset();
        ctx_->toast(std::string(i18n::t(kSelectionGone)), Toast::Kind::Warning);
      }
    }
    // The view shifts by as much as the cursor moved, so the cursor keeps its place on screen.
    // Example: the cursor moves from row 20 to 26, and scroll goes from 15 to 21.
    diff.scroll = moved_by(diff.scroll, static_cast<std::ptrdiff_t>(cursor.row) - static_cast<std::ptrdiff_t>(was));
    follow_cursor();
    return;
  }
  // When there is no landing hunk and no marks to follow, only the row count may have shrunk, so
  // the cursor and anchor are clamped.
  cursor.row = std::min(cursor.row, rows - 1);
  if (cursor.anchor) cursor.anchor = std::min(*cursor.anchor, rows - 1);
}

}  // namespace quor
