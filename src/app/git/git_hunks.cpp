// The Git tab's diff cursor and its hunk and line actions. The work itself runs on the git
// worker (git/partial_stage.h); this side decides what is picked, asks before a discard, and
// puts the cursor back on the next remaining hunk once the reloaded diff arrives.
#include <algorithm>

#include "app/git/diff_cursor.h"
#include "app/git/git_tab.h"
#include "core/i18n.h"

namespace quor {

namespace {

constexpr i18n::Text kStale{"The file changed since its diff was shown: diff reloaded, nothing changed",
                            "文件在显示差异后已改变：已重新加载差异，未做任何更改"};
constexpr i18n::Text kBinary{"Binary file: stage or discard it as a whole file", "二进制文件：只能整个文件暂存或丢弃"};
constexpr i18n::Text kTooLarge{"File too large for hunks (over 4 MiB): stage or discard it as a whole file",
                               "文件太大（超过 4 MiB），无法按块操作：只能整个文件暂存或丢弃"};
constexpr i18n::Text kWholeFile{"Mode changes, links, submodules and conflicts are staged as a whole file only",
                                "模式变更、链接、子模块和冲突只能整个文件暂存"};
constexpr i18n::Text kFilterDriver{
    "A filter driver (filter= in .gitattributes) converts this file: stage or discard it as a whole file",
    "此文件由过滤驱动（.gitattributes 中的 filter=）转换：只能整个文件暂存或丢弃"};
constexpr i18n::Text kNothing{"No added or removed line selected", "未选中增加或删除的行"};
constexpr i18n::Text kLinesFailed{"Hunk action failed: ", "块操作失败: "};

// The diff's layout: the worker's, or worked out here for a diff made by hand.
DiffLayout layout_of(const HighlightedDiff& d) { return d.layout ? *d.layout : layout_diff(d.diff); }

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

}  // namespace

bool GitState::diff_has_lines() const {
  return highlighted_diff && !highlighted_diff->diff.binary && !highlighted_diff->diff.too_large &&
         !highlighted_diff->diff.hunks.empty();
}

bool GitState::diff_is_current() const {
  return selected_file && diff_shown_for && diff_shown_for->first == *selected_file &&
         diff_shown_for->second == selected_is_staged;
}

std::size_t GitTab::diff_rows() const {
  if (!highlighted_diff) return 0;
  return diff_cursor::row_count(layout_of(*highlighted_diff), diff.side_by_side);
}

void GitTab::follow_cursor() {
  const std::size_t page = std::max<std::size_t>(diff.height, 1);
  if (cursor.row < diff.scroll) diff.scroll = cursor.row;
  else if (cursor.row >= diff.scroll + page) diff.scroll = cursor.row - page + 1;
}

void GitTab::diff_cursor_to(std::size_t row, bool extend) {
  const std::size_t rows = diff_rows();
  if (rows == 0) return;
  if (extend && !cursor.anchor) cursor.anchor = cursor.row;
  if (!extend) cursor.anchor.reset();
  cursor.row = std::min(row, rows - 1);
  follow_cursor();
}

void GitTab::diff_cursor_move(std::ptrdiff_t rows) {
  const std::size_t n = diff_rows();
  if (n == 0) return;
  cursor.row = std::min(moved_by(cursor.row, rows), n - 1);
  follow_cursor();
}

void GitTab::diff_hunk_step(int step) {
  if (!diff_has_lines()) return;
  const DiffLayout layout = layout_of(*highlighted_diff);
  cursor.row = diff_cursor::hunk_step(layout, highlighted_diff->diff, diff.side_by_side, cursor.row, step);
  follow_cursor();
}

void GitTab::toggle_line_selection() {
  if (cursor.anchor) cursor.anchor.reset();
  else if (diff_has_lines()) cursor.anchor = cursor.row;
}

std::optional<std::pair<std::size_t, std::size_t>> GitState::marked_rows() const {
  if (!diff_has_lines()) return std::nullopt;
  if (cursor.anchor) return std::make_pair(std::min(cursor.row, *cursor.anchor), std::max(cursor.row, *cursor.anchor));
  const DiffLayout layout = layout_of(*highlighted_diff);
  auto h = diff_cursor::hunk_of_row(layout, diff.side_by_side, cursor.row);
  if (!h) return std::nullopt;
  return diff_cursor::hunk_rows(layout, highlighted_diff->diff, diff.side_by_side, *h);
}

void GitTab::act_on_diff(git::PartialAction action, std::optional<std::uint32_t> hunk) {
  // Keys typed while the diff of a new selection is on its way do nothing: the diff on screen
  // still belongs to the previous one.
  if (!ctx_->has_repo() || !selected_file || !highlighted_diff || !diff_is_current()) return;
  const git::DiffContent& shown = highlighted_diff->diff;
  if (shown.binary || shown.too_large) {
    ctx_->toast(std::string(i18n::t(shown.binary ? kBinary : kTooLarge)), Toast::Kind::Warning);
    return;
  }
  // Unstage works on the staged diff, stage and discard on the unstaged one.
  if ((action == git::PartialAction::Unstage) != selected_is_staged || shown.hunks.empty()) return;
  const DiffLayout layout = layout_of(*highlighted_diff);
  std::vector<std::uint32_t> hunks;
  std::vector<git::LineRef> lines;
  std::uint32_t land = 0;
  bool picks_change = false;
  auto is_change = [&](const git::LineRef& r) {
    return shown.hunks[r.hunk].lines[r.line].kind != git::LineKind::Context;
  };
  if (!hunk && cursor.anchor) {
    lines = diff_cursor::lines_on_rows(layout, shown, diff.side_by_side, *cursor.anchor, cursor.row);
    land = diff_cursor::hunk_of_row(layout, diff.side_by_side, std::min(cursor.row, *cursor.anchor)).value_or(0);
    picks_change = std::any_of(lines.begin(), lines.end(), is_change);
  } else {
    auto h = hunk ? hunk : diff_cursor::hunk_of_row(layout, diff.side_by_side, cursor.row);
    if (!h || *h >= shown.hunks.size()) return;
    hunks.push_back(*h);
    land = *h;
    // A hunk cut short on screen has its changes in the part not shown, if anywhere.
    const auto l = git::hunk_lines(shown, *h);
    picks_change =
        std::any_of(l.begin(), l.end(), is_change) || (shown.hidden_lines > 0 && *h + 1 == shown.hunks.size());
  }
  if (!picks_change) {
    ctx_->toast(std::string(i18n::t(kNothing)), Toast::Kind::Warning);
    return;
  }
  git::PartialRequest req =
      git::partial_request(*selected_file, action, shown, diff_basis, diff_context, std::move(hunks), std::move(lines));
  cursor.land_on_hunk = land;
  if (action == git::PartialAction::Discard) {
    status.discard.reset();
    status.push_confirm = false;
    status.force_push_confirm = false;
    hunk_discard = std::move(req);
    status.prompt_shown = ConfirmStamp::now(*ctx_);
    return;
  }
  send_lines(std::move(req));
}

void GitTab::confirm_hunk_discard() {
  std::optional<git::PartialRequest> req = std::move(hunk_discard);
  hunk_discard.reset();
  if (req && ctx_->has_repo()) send_lines(std::move(*req));
}

void GitTab::send_lines(git::PartialRequest request) {
  cursor.anchor.reset();
  ++index_changes_pending;
  tx_->send(task::ChangeLines{ctx_->root().string(), std::move(request), 0});
  // Asked after the change on the same worker, so both show its outcome.
  refresh_status();
  load_diff();
}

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

void GitTab::place_cursor() {
  if (!diff_has_lines()) {
    cursor = {};
    return;
  }
  const DiffLayout layout = layout_of(*highlighted_diff);
  const std::size_t rows = diff_cursor::row_count(layout, diff.side_by_side);
  if (cursor.land_on_hunk) {
    const auto last = static_cast<std::uint32_t>(highlighted_diff->diff.hunks.size() - 1);
    cursor.row =
        diff_cursor::hunk_rows(layout, highlighted_diff->diff, diff.side_by_side, std::min(*cursor.land_on_hunk, last))
            .first;
    cursor.land_on_hunk.reset();
    cursor.anchor.reset();
    follow_cursor();
    return;
  }
  cursor.row = std::min(cursor.row, rows - 1);
  if (cursor.anchor) cursor.anchor = std::min(*cursor.anchor, rows - 1);
}

}  // namespace quor
