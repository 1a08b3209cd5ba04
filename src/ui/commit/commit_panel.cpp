/*
 * Builds and draws the commit message panel, drawing its area from the top down. It draws a title
 * row with close, commit and amend buttons laid out from the right, then a meter for the subject's
 * length. The footer and a status or running line take the bottom two rows. When git's output
 * after a failure is kept and there is room, it appears in a scrollable block just above them. The
 * message is wrapped by message_editor and drawn in the space left, with a rule between subject
 * and body. The view's scroll, the wrap width and the clamped output scroll are written back
 * through `Placement`'s references.
 */
#include "ui/commit/commit_panel.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

#include "app/commit/commit_texts.h"
#include "core/display_text.h"
#include "tui/width.h"
#include "ui/commit/message_editor.h"

namespace quor::ui::commit_panel {

namespace {

namespace t = commit_text;

// The meter's denominator; a subject longer than this turns the meter to the caution colour.
constexpr std::size_t kSubjectGoal = 50;
// Past this many characters the meter turns to the warning colour, and each subject character from
// here on is underlined.
constexpr std::size_t kSubjectLimit = 72;

// Copies the translated text into a std::string so it can be joined with `+`.
std::string tr(const i18n::Text& x) { return std::string(i18n::t(x)); }

// Characters as the reader sees them (a letter with its accents is one), not columns: git's
// 50 / 72 advice counts characters, and a Chinese character is one of them though it takes
// two columns.
std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (tui::GlyphWalker walk(s); !walk.done();)
    if (walk.next().width > 0) ++n;  // a combining mark belongs to the letter before it
  return n;
}

std::size_t subject_length(const CommitState& c) {
  // With no line break `find` gives npos, and the whole text is the subject.
  const std::size_t nl = c.text.find('\n');
  return char_count(std::string_view(c.text).substr(0, nl));
}

// A command with an empty Value as its arguments.
Command cmd(const char* id) { return Command{id, Value()}; }

// git's output (up to a mebibyte) is split only where it is drawn: each frame counts its lines
// and makes visible the controls of the few it shows.
std::size_t output_line_count(std::string_view out) {
  // Example: "a\nb" has 2 lines, "a\n" also 2 (an empty last line), and an empty string 1.
  return static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')) + 1;
}

// Lines [first, first + n) of git's output, controls made visible.
std::vector<std::string> output_lines(std::string_view out, std::size_t first, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t skipped = 0; skipped < first; ++skipped) {
    const std::size_t nl = out.find('\n', i);
    // Asking to start past the last line gives no lines at all.
    if (nl == std::string_view::npos) return {};
    i = nl + 1;
  }
  std::vector<std::string> lines;
  while (lines.size() < n) {
    const std::size_t nl = out.find('\n', i);
    lines.push_back(display_text::substitute_controls(out.substr(i, nl == std::string_view::npos ? out.npos : nl - i)));
    if (nl == std::string_view::npos) break;
    i = nl + 1;
  }
  return lines;
}

}  // namespace

std::string footer_text(const CommitState& c) {
  std::string out = std::to_string(c.facts.staged) + tr(c.facts.staged == 1 ? t::kOneFileStaged : t::kFilesStaged);
  // A detached HEAD is shown instead of any branch name. Names pass through `substitute_controls`
  // so control characters reach the screen only as visible symbols.
  if (c.detached) out += tr(t::kDetached);
  else if (!c.facts.branch.empty()) out += tr(t::kOnBranch) + display_text::substitute_controls(c.facts.branch);
  // The first-commit note is left out while amending, as are the pending-operation notes below.
  if (c.unborn && !c.amend) out += tr(t::kFirstCommit);
  if (c.amend) out += tr(t::kAmending);
  if (c.amend_needs_force_push()) out += tr(t::kForcePushNeeded);
  if (!c.amend) {
    switch (c.pending) {
      case commit::Pending::Merge: out += tr(t::kMerging); break;
      case commit::Pending::CherryPick:
        out += tr(t::kCherryPicking);
        if (c.picked_author) out += tr(t::kAuthorKept) + display_text::substitute_controls(*c.picked_author);
        break;
      case commit::Pending::Revert: out += tr(t::kReverting); break;
      case commit::Pending::None: break;
    }
  }
  return out;
}

std::string failure_title(const CommitState& c, std::size_t lines) {
  std::string out = tr(t::kFailedTitle) + "· " + std::to_string(lines) + tr(lines == 1 ? t::kOneLine : t::kLines);
  if (c.failure_dropped > 0) {
    // Below 0.1 MiB (104857.6 bytes) the size is given in bytes. Example: 52428 prints "52428 B",
    // and 3145728 prints "3.0 MiB".
    const double mib = static_cast<double>(c.failure_dropped) / (1024.0 * 1024.0);
    char size[32];
    if (mib >= 0.1) std::snprintf(size, sizeof size, "%.1f MiB", mib);
    else std::snprintf(size, sizeof size, "%zu B", c.failure_dropped);
    out += " · " + std::string(size) + tr(t::kEarlierDropped);
  }
  return out + " · " + tr(t::kOutputKeys) + " ";
}

std::string subject_meter(const CommitState& c) {
  const std::size_t n = subject_length(c);
  // Example: 80 characters give "80/50 > 72". From 51 to 72 only the meter's colour changes, at
  // the draw site.
  std::string out = std::to_string(n) + "/" + std::to_string(kSubjectGoal);
  if (n > kSubjectLimit) out += " > " + std::to_string(kSubjectLimit);
  return out;
}

void render(tui::Frame& frame, HitTestRegistry& hits, const CommitState& c, const Placement& placed,
            const PanelLook& look, tui::Rect area) {
  // A reference into the caller's state: adjusted below so the cursor row stays in view, and kept
  // for the next frame.
  std::size_t& scroll = placed.scroll;
  tui::Buffer& buf = frame.buffer();
  // An area under 4×4 draws nothing, and registers no click region either.
  if (area.width < 4 || area.height < 4) return;
  const Theme& th = look.theme;
  const tui::Style text_style = tui::Style{}.fg_(th.text);
  const tui::Style muted = tui::Style{}.fg_(th.muted);
  const tui::Style accent = tui::Style{}.fg_(th.accent).bold();
  const tui::Style warn = tui::Style{}.fg_(th.warning).bold();
  tui::Style past_limit = warn;
  past_limit.add_modifier(tui::Modifier::Underlined);
  buf.clear(area);
  // Nothing under the panel takes a click while it is open.
  hits.add(area.x, area.y, area.width, area.height, click::Nothing{});
  // One margin column on each side: `x0` is the first text column and `right` the last column of
  // the area.
  const std::uint16_t x0 = area.x + 1;
  const std::uint16_t width = area.width - 2;
  const std::uint16_t right = area.x + area.width - 1;
  std::uint16_t y = area.y;

  // Title row: title on the left; amend toggle, commit button and close on the right.
  buf.set_style(tui::Rect{area.x, y, area.width, 1}, tui::Style{}.bg_(th.bar_bg));
  buf.set_stringn(x0, y, i18n::t(c.amend ? t::kTitleAmend : t::kTitle), width, accent.bg_(th.bar_bg));
  {
    const std::string close = " ✕ ";
    const std::string button = tr(t::kButton);
    const std::string amend = " " + tr(c.amend ? t::kAmendOn : t::kAmendOff) + " ";
    // Buttons are placed right to left: close flush right, then commit one column to its left,
    // then the amend toggle.
    std::uint16_t bx = static_cast<std::uint16_t>(right - tui::str_width(close));
    buf.set_string(bx, y, close, muted.bg_(th.bar_bg));
    hits.add(bx, y, static_cast<std::uint16_t>(tui::str_width(close)), 1,
             click::Command{cmd("commit.close"), std::nullopt});
    const auto bw = static_cast<std::uint16_t>(tui::str_width(button));
    bx = static_cast<std::uint16_t>(bx - bw - 1);
    buf.set_string(bx, y, button, tui::Style{}.fg_(th.on_badge).bg_(th.primary_bg).bold());
    hits.add(bx, y, bw, 1, click::Command{cmd("commit.run"), std::nullopt});
    const auto aw = static_cast<std::uint16_t>(tui::str_width(amend));
    // The amend toggle is drawn only if more than 12 columns stay free between the title's start
    // and it. Example: with `x0` 1 and `aw` 10, `bx` must exceed 23.
    if (bx > x0 + aw + 12) {
      bx = static_cast<std::uint16_t>(bx - aw - 1);
      buf.set_string(bx, y, amend, (c.amend ? accent : text_style).bg_(th.bar_bg));
      hits.add(bx, y, aw, 1, click::Command{cmd("commit.toggleAmend"), std::nullopt});
    }
  }
  ++y;

  // The subject's length.
  const std::size_t sw = subject_length(c);
  const std::string meter = subject_meter(c);
  // Right-aligned one column inside the right edge.
  buf.set_string(static_cast<std::uint16_t>(right - tui::str_width(meter) - 1), y, meter,
                 sw > kSubjectLimit  ? warn
                 : sw > kSubjectGoal ? tui::Style{}.fg_(th.caution)
                                     : muted);
  ++y;

  // Bottom rows: footer, hint or the running line; above them git's words after a failure.
  const std::uint16_t bottom = area.y + area.height;
  // The footer takes the last row and the hint or running line the one above it.
  std::uint16_t footer_y = static_cast<std::uint16_t>(bottom - 1);
  std::uint16_t status_y = static_cast<std::uint16_t>(bottom - 2);
  buf.set_stringn(x0, footer_y, footer_text(c), width, c.amend_needs_force_push() ? warn : muted);
  if (c.running) {
    std::string line = tr(t::kCommitting) + std::to_string(c.running_seconds) + "s" + tr(t::kGivesUpAfter) +
                       "10:00 · " + tr(t::kHintRunning);
    buf.set_stringn(x0, status_y, line, width, accent);
  } else {
    buf.set_stringn(x0, status_y, i18n::t(t::kHint), width, muted);
  }
  std::uint16_t editor_bottom = status_y;
  // The failure block is shown only when more than four rows lie between the meter row and the
  // status row.
  if (c.failure && status_y > y + 4) {
    const std::size_t count = output_line_count(*c.failure);
    // The block gets a title row plus up to `count` lines, at most a third of the free rows but
    // never under 3. Example: 30 free rows and 120 lines give room 10, which is a title and 9
    // lines.
    const std::uint16_t room =
        static_cast<std::uint16_t>(std::min<std::size_t>(count + 1, std::max<std::size_t>(3, (status_y - y) / 3)));
    const std::uint16_t top = static_cast<std::uint16_t>(status_y - room);
    buf.set_stringn(x0, top, failure_title(c, count), width, warn);
    const std::size_t shown = room - 1u;
    // Clamped and kept, so scrolling up from "the end" moves at once.
    const std::size_t first = std::min(c.failure_scroll, count > shown ? count - shown : 0);
    placed.failure_scroll = first;
    const std::vector<std::string> lines = output_lines(*c.failure, first, shown);
    for (std::size_t i = 0; i < lines.size(); ++i)
      buf.set_stringn(x0 + 1, static_cast<std::uint16_t>(top + 1 + i), lines[i], width - 1, text_style);
    // The editor now ends at the failure block's title row.
    editor_bottom = top;
  }

  // The message, wrapped, with a rule after the subject's rows.
  placed.wrap_width = width;
  const std::vector<message_editor::Row> rows = message_editor::wrap(c.text, width);
  const message_editor::Place at = message_editor::locate(rows, c.text, c.cursor);
  // Screen rows: the text's rows with one extra for the rule after the last subject row.
  const bool has_body_rule = true;
  // Rows of later lines (line > 0) shift down one for the rule. Example: a subject wrapped into
  // two rows puts the rule at screen row 2 and the body's first row at 3.
  auto screen_row = [&](std::size_t row) { return row + (has_body_rule && rows[row].line > 0 ? 1 : 0); };
  const std::size_t height = editor_bottom > y ? editor_bottom - y : 0;
  // With no room for the editor, nothing more is drawn, and the cursor is not placed.
  if (height == 0) return;
  const std::size_t cursor_screen = screen_row(at.row);
  if (cursor_screen < scroll) scroll = cursor_screen;
  // Example: cursor at screen row 25, scroll 0 and height 10 moves the scroll to 16, putting the
  // cursor on the last row.
  if (cursor_screen >= scroll + height) scroll = cursor_screen - height + 1;
  std::size_t subject_rows = 0;
  // The rule sits at screen row `subject_rows`, straight after the subject's last row.
  for (const auto& r : rows) subject_rows += r.line == 0 ? 1 : 0;
  if (c.text.empty()) buf.set_stringn(x0, y, i18n::t(t::kPlaceholder), width, muted);
  // Lines git will drop (the user's commit.cleanup is `strip`) are drawn as the comments they are.
  const std::optional<std::string> comment = commit::comment_prefix(c.rules, c.text);
  auto is_comment = [&](const message_editor::Row& r) {
    if (!comment) return false;
    std::size_t line_begin = r.begin;
    while (line_begin > 0 && c.text[line_begin - 1] != '\n') --line_begin;
    return std::string_view(c.text).substr(line_begin).starts_with(*comment);
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t s = screen_row(i);
    if (s < scroll || s >= scroll + height) continue;
    const auto& r = rows[i];
    const auto ry = static_cast<std::uint16_t>(y + (s - scroll));
    const std::string shown =
        display_text::substitute_controls(std::string_view(c.text).substr(r.begin, r.end - r.begin));
    if (r.line == 0) {
      // The subject: bold, and whatever lies past its 72nd character marked.
      const std::size_t before = char_count(std::string_view(c.text).substr(0, r.begin));
      std::uint16_t x = x0;
      tui::GlyphWalker walk(shown);
      std::size_t col = before;
      while (!walk.done()) {
        const std::size_t off = walk.offset();
        const tui::Glyph g = walk.next();
        const std::string_view piece = std::string_view(shown).substr(off, g.len);
        // Each glyph is styled separately so the underline can begin mid-row; a comment line stays
        // muted throughout.
        x = buf.set_string(x, ry, piece, is_comment(r) ? muted : col >= kSubjectLimit ? past_limit : text_style.bold());
        if (g.width > 0) ++col;
      }
    } else {
      buf.set_stringn(x0, ry, shown, width, is_comment(r) ? muted : text_style);
    }
  }
  // The rule between the subject and the body.
  if (subject_rows > 0) {
    const std::size_t s = subject_rows;
    if (s >= scroll && s < scroll + height) {
      std::string rule;
      // One "─" per column of the panel's text width.
      for (std::uint16_t i = 0; i < width; ++i) rule += "─";
      buf.set_stringn(x0, static_cast<std::uint16_t>(y + (s - scroll)), rule, width, tui::Style{}.fg_(th.border));
    }
  }
  // The cursor is placed only when its row is visible, the panel has focus and no commit is
  // running. Its column is clamped to the last text column.
  if (cursor_screen >= scroll && cursor_screen < scroll + height && look.focused && !c.running)
    frame.set_cursor(static_cast<std::uint16_t>(x0 + std::min<std::size_t>(at.column, width - 1)),
                     static_cast<std::uint16_t>(y + (cursor_screen - scroll)));
}

}  // namespace quor::ui::commit_panel
