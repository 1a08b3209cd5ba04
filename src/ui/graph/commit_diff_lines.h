// The commit detail's diff lines as spans, shared by the row list (whole rows with their own
// texts, for callers that want every row) and the drawing (spans that borrow the diff's
// texts, for the rows on screen only). One place decides how a diff line looks.
//
// Unified, for a panel scrolled sideways as one:
//
//   ·····10·····10··  int base = 10;        gutter muted on the line's background,
//   ···········11··+ if (s[0] == '0') …     then the sign, then the text
//
// the gutter " nnnnn  nnnnn  " and the sign with its space take 17 columns. Side by side the
// two halves are drawn from the display line's cells (left/right number and text).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/base/theme.h"
#include "tui/spans.h"
#include "ui/widgets/diff_view.h"
#include "ui/graph/commit_detail_panel.h"

namespace quor::ui::commit_diff_lines {

// Columns before a unified line's text; columns before a side-by-side frame row's text.
inline constexpr std::size_t kUnifiedTextColumn = 17;
inline constexpr std::size_t kSbsIndent = 8;

// One display line's spans. The texts are borrowed from the diff (and from `gutter`, so an
// object of this type is filled in place and not moved while its spans are in use).
struct LineSpans {
  std::string gutter;
  std::vector<tui::SpanRef> spans;
  std::optional<tui::Color> fill;
  std::size_t width = 0;
};

// " nnnnn" without the leading space: right-aligned in five columns, blank when absent; wider
// numbers keep all their digits.
std::string number_field(std::optional<std::uint32_t> n);

void unified_spans(const diff_view::UnifiedLine& line, const Theme& theme, LineSpans& out);
// A separator or hunk header of the side-by-side layout (a Pair has no spans of its own).
void sbs_frame_spans(const diff_view::SbsDisplayLine& line, const Theme& theme, LineSpans& out);

// Whole rows with texts of their own.
commit_detail_panel::Row owned_row(const LineSpans& spans);
commit_detail_panel::Row sbs_pair_row(const diff_view::Pair& pair);

// The colours of a line kind: text or added / deleted foreground, and the background.
tui::Color kind_fg(const Theme& theme, git::LineKind kind);
std::optional<tui::Color> kind_bg(const Theme& theme, git::LineKind kind);

}  // namespace quor::ui::commit_diff_lines
