#include "ui/git/diff_panel.h"

#include <string>

#include "app/git/diff_cursor.h"
#include "core/i18n.h"
#include "tui/buffer.h"
#include "tui/width.h"
#include "ui/find/find_overlay.h"
#include "ui/widgets/diff_view.h"

namespace quor::ui::diff_panel {

namespace {

constexpr i18n::Text kStageHunk{" Stage hunk ", " 暂存块 "};
constexpr i18n::Text kUnstageHunk{" Unstage hunk ", " 取消暂存块 "};
constexpr i18n::Text kDiscardHunk{" Discard hunk ", " 丢弃块 "};
// The discard's question names what y discards: the hunk by its header, or the selection.
constexpr i18n::Text kDiscardHunkBefore{" Discard hunk ", " 从工作区丢弃块 "};
constexpr i18n::Text kDiscardHunkAfter{" from the working tree? ", "？"};
constexpr i18n::Text kDiscardLinesBefore{" Discard the selected changes (", " 从工作区丢弃所选更改（"};
constexpr i18n::Text kDiscardLinesAfter{") from the working tree? ", "）？"};
// What a line selection's keys do, while it is open.
constexpr i18n::Text kSelectedBefore{" Selected changes: ", " 已选更改："};
constexpr i18n::Text kSelectedUnstaged{"  s stage \u00b7 d discard \u00b7 Esc cancel ",
                                       "  s 暂存 \u00b7 d 丢弃 \u00b7 Esc 取消 "};
constexpr i18n::Text kSelectedStaged{"  u unstage \u00b7 Esc cancel ", "  u 取消暂存 \u00b7 Esc 取消 "};
constexpr i18n::Text kYes{" y ", " y "};
constexpr i18n::Text kNo{" n ", " n "};

// "@@ -12,7 +12,9 @@" of a header that goes on with the function it is in.
std::string_view ranges_of(std::string_view header) {
  const auto end = header.find("@@", 2);
  return end == std::string_view::npos ? header : header.substr(0, end + 2);
}

// The discard's question, fitted into `room` columns: the whole header when it fits, else its
// numbers alone, else whatever fits.
std::string discard_question(const HunkDiscardPrompt& p, std::size_t room) {
  if (p.header.empty()) {
    return std::string(i18n::t(kDiscardLinesBefore)) + std::to_string(p.changes) +
           std::string(i18n::t(kDiscardLinesAfter));
  }
  auto with = [&](std::string_view header) {
    return std::string(i18n::t(kDiscardHunkBefore)) + std::string(header) + std::string(i18n::t(kDiscardHunkAfter));
  };
  std::string q = with(p.header);
  if (tui::str_width(q) > room) q = with(ranges_of(p.header));
  return q;
}

// The changed lines among the selected rows.
std::size_t selected_changes(const GitState& git, const DiffLayout& layout, bool sbs) {
  if (!git.cursor.anchor) return 0;
  const auto& d = git.highlighted_diff->diff;
  std::size_t n = 0;
  for (const auto& r : diff_cursor::lines_on_rows(layout, d, sbs, *git.cursor.anchor, git.cursor.row))
    if (d.hunks[r.hunk].lines[r.line].kind != git::LineKind::Context) ++n;
  return n;
}

Value hunk_arg(std::uint32_t h) { return Value(Value::Map{{"hunk", Value(static_cast<int>(h))}}); }
Value row_arg(std::size_t row) { return Value(Value::Map{{"row", Value(static_cast<unsigned long long>(row))}}); }

struct Button {
  const i18n::Text* label;
  const char* command;
  tui::Color colour;  // drawn reversed: the button's background
};

// Buttons right-aligned on row `y`, registered as clicks; returns the column where they start.
std::uint16_t draw_buttons(tui::Buffer& buf, HitTestRegistry& hits, tui::Rect body, std::uint16_t y,
                           std::initializer_list<Button> buttons, const Value& args) {
  std::size_t total = 0;
  for (const Button& b : buttons) total += tui::str_width(i18n::t(*b.label));
  if (total + 1 > body.width) return body.right();
  std::uint16_t x = static_cast<std::uint16_t>(body.right() - total);
  const std::uint16_t start = x;
  for (const Button& b : buttons) {
    const std::string_view text = i18n::t(*b.label);
    const auto w = static_cast<std::uint16_t>(tui::str_width(text));
    tui::Style style = tui::fg(b.colour);
    style.add_modifier(tui::Modifier::Reversed);
    buf.set_stringn(x, y, text, w, style);
    hits.add(x, y, w, 1, click::Command{Command{b.command, args}, std::nullopt});
    x = static_cast<std::uint16_t>(x + w);
  }
  return start;
}

}  // namespace

void render(tui::Frame& frame, const GitState& git, DiffView& view, const PanelLook& look, tui::Rect area,
            HitTestRegistry& hits) {
  const HighlightedDiff* shown = git.highlighted_diff ? &*git.highlighted_diff : nullptr;
  std::optional<diff_view::CursorMarks> marks;
  if (look.focused && git.diff_has_lines()) {
    marks.emplace();
    marks->row = git.cursor.row;
    if (auto rows = git.marked_rows()) std::tie(marks->first, marks->last) = *rows;
    marks->selecting = git.cursor.anchor.has_value();
  }
  const find_overlay::DiffMarks found(look.find, look.theme);
  const tui::Rect body =
      diff_view::render_diff(frame, look.theme, shown, view, area, i18n::t(i18n::Msg::select_file_for_diff),
                             look.focused, &found, marks ? &*marks : nullptr);
  if (!git.diff_has_lines() || body.is_empty()) return;
  tui::Buffer& buf = frame.buffer();
  const Theme& th = look.theme;
  const DiffLayout local = shown->layout ? DiffLayout{} : layout_diff(shown->diff);
  const DiffLayout& layout = shown->layout ? *shown->layout : local;
  const bool sbs = view.side_by_side;
  const std::size_t rows = diff_cursor::row_count(layout, sbs);
  const bool staged_diff = git.diff_shown_for ? git.diff_shown_for->second : git.selected_is_staged;

  // Every line row moves the cursor, and a drag from one selects the lines it crosses; the
  // hunk buttons registered after them win on their cells.
  for (std::uint16_t r = 0; r < body.height && view.scroll + r < rows; ++r) {
    const std::size_t row = view.scroll + r;
    hits.add(body.x, static_cast<std::uint16_t>(body.y + r), body.width, 1,
             click::Command{Command{"git.diff.cursorTo", row_arg(row)}, std::nullopt,
                            Command{"git.diff.extendTo", row_arg(row)}, /*drag_extends=*/true});
  }
  for (std::uint16_t r = 0; r < body.height && view.scroll + r < rows; ++r) {
    const std::size_t row = view.scroll + r;
    auto h = diff_cursor::hunk_of_row(layout, sbs, row);
    if (!h || diff_cursor::hunk_rows(layout, shown->diff, sbs, *h).first != row) continue;
    const auto y = static_cast<std::uint16_t>(body.y + r);
    // The buttons follow the diff on screen, which may still be the previous selection's.
    if (staged_diff) {
      draw_buttons(buf, hits, body, y, {{&kUnstageHunk, "git.diff.unstageHunk", th.accent}}, hunk_arg(*h));
    } else {
      draw_buttons(buf, hits, body, y,
                   {{&kStageHunk, "git.diff.stageHunk", th.added}, {&kDiscardHunk, "git.diff.discardHunk", th.removed}},
                   hunk_arg(*h));
    }
  }

  // The discard's question, or what the keys do with a line selection, takes the rule under
  // the file's name.
  if (area.height > 2 && (git.hunk_discard || (git.cursor.anchor && look.focused))) {
    const auto y = static_cast<std::uint16_t>(area.y + 1);
    if (git.hunk_discard) {
      const std::uint16_t start = draw_buttons(
          buf, hits, body, y,
          {{&kYes, "git.diff.discardConfirm", th.removed}, {&kNo, "git.diff.discardCancel", th.accent}}, Value());
      const std::size_t room = start - body.x;
      const std::string q = discard_question(*git.hunk_discard, room);
      const std::string_view shown_q = tui::truncate_to_width(q, room);
      const auto qw = static_cast<std::uint16_t>(tui::str_width(shown_q));
      buf.set_stringn(static_cast<std::uint16_t>(start - qw), y, shown_q, qw, tui::fg(th.removed).bold());
    } else {
      const std::string hint = std::string(i18n::t(kSelectedBefore)) +
                               std::to_string(selected_changes(git, layout, sbs)) +
                               std::string(i18n::t(staged_diff ? kSelectedStaged : kSelectedUnstaged));
      const std::string_view shown_hint = tui::truncate_to_width(hint, body.width);
      const auto w = static_cast<std::uint16_t>(tui::str_width(shown_hint));
      buf.set_stringn(static_cast<std::uint16_t>(body.right() - w), y, shown_hint, w, tui::fg(th.accent).bold());
    }
  }
}

}  // namespace quor::ui::diff_panel
