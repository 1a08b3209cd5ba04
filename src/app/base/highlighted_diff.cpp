/*
 * Prepares a diff for drawing on a worker: it cleans every header and line, then colours, measures
 * and lays out the cleaned text. Highlighting flattens all hunks' lines into one text for the
 * highlighter and splits its token lists back per hunk. Widths are kept per hunk the same way.
 */
#include "app/base/highlighted_diff.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/display_text.h"
#include "tui/width.h"

namespace quor {

HighlightedDiff prepare_diff(git::DiffContent diff, bool dark, std::size_t max_coloured_bytes) {
  // Tabs become spaces to the next stop and other controls their visible pictures, here, once:
  // what is coloured, measured, searched and drawn is the same text.
  std::size_t bytes = 0;
  for (auto& h : diff.hunks) {
    h.header = display_text::clean_line(h.header);
    for (auto& l : h.lines) {
      l.content = display_text::clean_line(l.content);
      // The +1 counts each line's newline, so 1000 empty lines still count 1000 bytes against the
      // cap.
      bytes += l.content.size() + 1;
    }
  }
  std::optional<DiffHighlights> highlights;
  // Above the cap, highlights stay empty and the lines are drawn in their kinds' colours.
  if (bytes <= max_coloured_bytes) highlights = highlight_diff(diff.path, diff.hunks, dark);
  auto widths = measure_diff_lines(diff.hunks);
  // The layout is taken before the diff is moved into the result. It holds only indices, never
  // pointers into the diff.
  DiffLayout layout = layout_diff(diff);
  return HighlightedDiff{std::move(diff), std::move(highlights), std::move(widths), std::move(layout)};
}

std::optional<DiffHighlights> highlight_diff(std::string_view path, const std::vector<git::DiffHunk>& hunks,
                                             bool dark) {
  std::vector<std::string> lines;
  std::size_t total = 0;
  for (const auto& h : hunks) total += h.lines.size();
  lines.reserve(total);
  for (const auto& h : hunks)
    for (const auto& l : h.lines) lines.push_back(l.content);
  auto tokens = highlight::highlight_file(path, lines, dark);
  // A token count that differs from the line count would misalign tokens with lines, so the whole
  // diff stays uncoloured.
  if (!tokens || tokens->size() != total) return std::nullopt;
  DiffHighlights out;
  out.reserve(hunks.size());
  std::size_t next = 0;
  for (const auto& h : hunks) {
    std::vector<SharedTokens> per_line;
    per_line.reserve(h.lines.size());
    for (std::size_t i = 0; i < h.lines.size(); ++i)
      per_line.push_back(std::make_shared<const highlight::TokenLine>(std::move((*tokens)[next++])));
    out.push_back(std::move(per_line));
  }
  return out;
}

std::vector<std::vector<std::uint32_t>> measure_diff_lines(const std::vector<git::DiffHunk>& hunks) {
  std::vector<std::vector<std::uint32_t>> out;
  out.reserve(hunks.size());
  for (const auto& h : hunks) {
    std::vector<std::uint32_t> per_line;
    per_line.reserve(h.lines.size());
    for (const auto& l : h.lines)
      per_line.push_back(static_cast<std::uint32_t>(std::min<std::size_t>(tui::str_width(l.content), UINT32_MAX)));
    out.push_back(std::move(per_line));
  }
  return out;
}

}  // namespace quor
