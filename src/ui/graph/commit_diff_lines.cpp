/*
 * Turns the laid-out lines of a file diff into the commit detail's rows. unified_spans and
 * sbs_frame_spans fill a reusable LineSpans with borrowed span texts, a width and an optional
 * background fill; owned_row then copies that into a self-contained Row. Side-by-side content
 * pairs go instead through sbs_pair_row, which keeps both halves in Row::sbs for the panel to
 * colour and lays out five spans in the order split_sbs_matches expects. Line colours come from
 * the theme by line kind: added, deleted or context.
 */
#include "ui/graph/commit_diff_lines.h"

#include <cstdio>

#include "tui/width.h"

namespace quor::ui::commit_diff_lines {

using commit_detail_panel::Row;
using commit_detail_panel::RowSpan;
using commit_detail_panel::SbsParts;

namespace {

constexpr std::size_t kAddedBg = 10, kDeletedBg = 11, kAddedFg = 12, kDeletedFg = 13, kTextFg = 15, kMutedFg = 16,
                      kAccentFg = 17;

// The 15-space indent matches the unified gutter, which is a space, two five-wide number fields
// and two pairs of spaces, so the ⋯ and hunk headers line up with the +/- column.
constexpr std::string_view kUnifiedSeparator = "               \u22ef";  // 15 spaces, ⋯
constexpr std::string_view kSbsSeparator = "        \u22ef";             // 8 spaces, ⋯
constexpr std::string_view kUnifiedIndent = "               ";
constexpr std::string_view kSbsIndentText = "        ";

tui::Style on_bg(tui::Color fg, std::optional<tui::Color> bg) {
  tui::Style s = tui::fg(fg);
  s.bg = bg;
  return s;
}

// A width measured during layout is reused, and the text is measured only when it is marked
// unmeasured.
std::size_t width_of(std::string_view text, std::size_t measured) {
  return measured != diff_view::kUnmeasured ? measured : tui::str_width(text);
}

}  // namespace

// Right-aligns the number in five columns (42 becomes "   42"), or gives five spaces when there is
// none; a number over 99999 takes more columns.
std::string number_field(std::optional<std::uint32_t> n) {
  char buf[16];
  const int len = n ? std::snprintf(buf, sizeof buf, "%5u", unsigned{*n}) : std::snprintf(buf, sizeof buf, "%5s", "");
  return std::string(buf, static_cast<std::size_t>(len));
}

tui::Color kind_fg(const Theme& th, git::LineKind k) {
  switch (k) {
    case git::LineKind::Added: return th[kAddedFg];
    case git::LineKind::Deleted: return th[kDeletedFg];
    // Context lines get the plain text colour and no background, so their rows have no fill.
    case git::LineKind::Context: break;
  }
  return th[kTextFg];
}

std::optional<tui::Color> kind_bg(const Theme& th, git::LineKind k) {
  switch (k) {
    case git::LineKind::Added: return th[kAddedBg];
    case git::LineKind::Deleted: return th[kDeletedBg];
    case git::LineKind::Context: break;
  }
  return std::nullopt;
}

void unified_spans(const diff_view::UnifiedLine& line, const Theme& th, LineSpans& out) {
  out.spans.clear();
  out.fill.reset();
  if (std::holds_alternative<diff_view::Separator>(line)) {
    out.spans.emplace_back(kUnifiedSeparator, tui::fg(th[kMutedFg]));
    out.width = kUnifiedIndent.size() + 1;
    return;
  }
  if (const auto* h = std::get_if<diff_view::HunkHeader>(&line)) {
    const tui::Style accent = tui::fg(th[kAccentFg]).dim();
    out.spans.emplace_back(kUnifiedIndent, accent);
    out.spans.emplace_back(h->text, accent);
    out.width = kUnifiedIndent.size() + tui::str_width(h->text);
    return;
  }
  const diff_view::Line& l = std::get<diff_view::Line>(line);
  const std::optional<tui::Color> bg = kind_bg(th, l.kind);
  const tui::Color fg = kind_fg(th, l.kind);
  out.gutter = " " + number_field(l.old_lineno) + "  " + number_field(l.new_lineno) + "  ";
  out.spans.emplace_back(out.gutter, on_bg(th[kMutedFg], bg));
  out.spans.emplace_back(l.kind == git::LineKind::Added ? "+ " : l.kind == git::LineKind::Deleted ? "- " : "  ",
                         on_bg(fg, bg));
  for (const tui::SpanRef& s : diff_view::build_sbs_body_tokens(l.content, l.tokens, fg, bg)) out.spans.push_back(s);
  // The fill lets the panel extend the added or deleted background to the right edge while
  // drawing.
  out.fill = bg;
  out.width = kUnifiedTextColumn + width_of(l.content, l.width);
}

void sbs_frame_spans(const diff_view::SbsDisplayLine& line, const Theme& th, LineSpans& out) {
  out.spans.clear();
  out.fill.reset();
  if (const auto* h = std::get_if<diff_view::HunkHeader>(&line)) {
    const tui::Style accent = tui::fg(th[kAccentFg]).dim();
    out.spans.emplace_back(kSbsIndentText, accent);
    out.spans.emplace_back(h->text, accent);
    out.width = kSbsIndent + tui::str_width(h->text);
    return;
  }
  // Anything that is not a hunk header is drawn as a separator here, since content pairs are
  // turned into rows by sbs_pair_row.
  out.spans.emplace_back(kSbsSeparator, tui::fg(th[kMutedFg]));
  out.width = kSbsIndent + 1;
}

Row owned_row(const LineSpans& spans) {
  Row row;
  row.spans.reserve(spans.spans.size());
  // Each borrowed text is copied, so the row outlives both the LineSpans and the diff it came
  // from.
  for (const tui::SpanRef& s : spans.spans) row.spans.push_back(RowSpan{std::string(s.text), std::nullopt, s.style});
  row.fill = spans.fill;
  row.width = spans.width;
  return row;
}

Row sbs_pair_row(const diff_view::Pair& p) {
  Row row;
  SbsParts parts;
  parts.left_text = std::string(p.left.text);
  parts.right_text = std::string(p.right.text);
  parts.left_no = p.left.lineno;
  parts.right_no = p.right.lineno;
  parts.left_highlight = p.left.tokens;
  parts.right_highlight = p.right.tokens;
  parts.left_kind = p.left.kind;
  parts.right_kind = p.right.kind;
  parts.left_width = width_of(p.left.text, p.left.width);
  parts.right_width = width_of(p.right.text, p.right.width);
  // The text in-view find searches: both halves as drawn, gutters and divider included.
  std::string left_gutter = " " + number_field(parts.left_no) + " ";
  std::string right_gutter = " " + number_field(parts.right_no) + " ";
  // The gutters are ASCII, so bytes equal columns; the "│" divider is three bytes in UTF-8 but
  // counts as one column.
  row.width = left_gutter.size() + parts.left_width + 1 + right_gutter.size() + parts.right_width;
  for (std::string text : {std::move(left_gutter), parts.left_text, std::string("\u2502"), std::move(right_gutter),
                           parts.right_text})
    row.spans.push_back(RowSpan{std::move(text), std::nullopt, {}});
  row.sbs = std::move(parts);
  return row;
}

}  // namespace quor::ui::commit_diff_lines
