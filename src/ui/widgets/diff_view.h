// The diff view: one file's diff, unified or side by side, in a view of its own. The Git tab's
// diff panel and the commit detail's file diffs both draw through it.
//
// Immediate mode: every frame clamps the scroll offsets the input layer moved (storing the
// clamped values back, so key handlers never need to know the diff's length or width) and
// builds and draws only the visible display lines, from the layout the worker computed once
// per diff. Display lines borrow from the HighlightedDiff — texts as string_view, token lists
// as raw pointers — because they live for one frame only; nothing is copied per line, so a
// 20,000-line whole-file diff costs the work of one screen of text.
//
// Unified (inner width W; the text scrolls sideways, the gutter does not):
//
//    old    new  s text…
//   ·····1······1· · int a;                  Context: no background
//   ·····2········ - int b;                  Deleted: `removed_bg` up to the right edge
//   ············2 + long b;                  Added:   `added_bg` up to the right edge
//
// Side by side: the left cell is (W − 1) / 2 columns, then "│", then the right cell; each
// cell is " nnnnn " and its text. A run of deletions is paired in order with the additions
// that follow it, so k deletions then m additions take max(k, m) rows, and a deletion never
// moves below the context line after it.
//
// The gutter " nnnnn  nnnnn " and the sign with its space take 16 columns, so the text of a
// unified line gets W − 16 columns. The horizontal clamp uses that same width: at the
// largest offset the widest visible line ends exactly at the right edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "app/base/diff_lines.h"
#include "app/base/highlighted_diff.h"
#include "app/base/theme.h"
#include "app/base/view_state.h"
#include "git/diff.h"
#include "highlight/highlight.h"
#include "tui/rect.h"
#include "tui/style.h"
#include "tui/terminal.h"
#include "tui/text.h"
#include "ui/widgets/text_view.h"

namespace quor::ui::diff_view {

// Columns before a unified line's text: " nnnnn  nnnnn " and the sign with its space.
inline constexpr std::size_t kUnifiedTextColumn = 16;
// Columns before a side-by-side cell's text: " nnnnn ".
inline constexpr std::size_t kCellGutter = 7;

// The display lines and their windows (app/base/diff_lines.h), by their names here.
using diff_lines::build_sbs_lines;
using diff_lines::build_unified_lines;
using diff_lines::HunkHeader;
using diff_lines::kUnmeasured;
using diff_lines::Line;
using diff_lines::Pair;
using diff_lines::sbs_window;
using diff_lines::SbsCell;
using diff_lines::SbsDisplayLine;
using diff_lines::Separator;
using diff_lines::unified_window;
using diff_lines::UnifiedLine;

// A line cursor over the diff's display rows, drawn in the margin left of the lines: "▶" on
// the cursor's row, a bar beside the marked rows (the hunk under the cursor, or the line
// selection, whose bar is heavier).
struct CursorMarks {
  std::size_t row = 0;
  std::size_t first = 1, last = 0;  // marked rows, inclusive; none when first > last
  bool selecting = false;
};

// Marks over a diff's lines (the in-view find's matches), asked for each line drawn by its
// unified row, the row it has in the unified layout, whichever layout is drawn: side by side,
// each cell asks for the row of the line it shows, so a mark lands on the side that holds it.
class RowMarks {
 public:
  virtual std::optional<text_view::FindOverlay> on(std::size_t unified_row, std::string_view text) const = 0;

 protected:
  ~RowMarks() = default;
};

// Draws one diff into `area` as `view` says (layout, mode, scroll), storing the body height and
// the clamped offsets back into `view`. Without a diff, `empty_text` centred. `focused`: the
// panel has the keyboard focus (the rule under the header takes the accent colour). `marks`:
// what to mark on the lines (the in-view find's matches). `cursor`: the line cursor, if
// any. Returns the rectangle of the display rows (empty when none are drawn).
tui::Rect render_diff(tui::Frame& frame, const Theme& theme, const HighlightedDiff* diff, DiffView& view,
                      tui::Rect area, std::string_view empty_text, bool focused, const RowMarks* marks = nullptr,
                      const CursorMarks* cursor = nullptr);

// The path (bold, shortened so the layout/mode label stays whole) with the label, and a rule
// below when a second row fits (accent when focused). Returns the rows used (0, 1 or 2).
std::uint16_t render_file_header(tui::Frame& frame, const Theme& theme, const DiffView& view, tui::Rect area,
                                 std::string_view path, bool focused = false);

// The spans of one line's text: its tokens with their own foreground, underline colour and
// modifiers (the tokens' backgrounds are ignored) over `bg`; without tokens, the text in
// `kind_colour`. The spans borrow from `text` / `tokens`.
std::vector<tui::SpanRef> build_sbs_body_tokens(std::string_view text, const highlight::TokenLine* tokens,
                                                tui::Color kind_colour, std::optional<tui::Color> bg);
inline std::vector<tui::SpanRef> build_sbs_body_tokens(std::string_view text, const SharedTokens& tokens,
                                                       tui::Color kind_colour, std::optional<tui::Color> bg) {
  return build_sbs_body_tokens(text, tokens.get(), kind_colour, bg);
}

}  // namespace quor::ui::diff_view
