/*
 * Draws the file preview panel: the file's path, a rule under it, and a body of numbered lines
 * with syntax colours, horizontal scrolling, mouse selection and find matches. render_preview
 * writes back into PreviewState the inner rectangle, the body height, the text rectangle and the
 * clamped horizontal offset, so input code can move offsets freely and the next frame clamps them.
 * Each visible line is built from the content's highlighted tokens through the diff view's span
 * builder. It is drawn with at most one overlay: the mouse selection first, or else the find
 * matches together with the search hit this preview was opened for.
 */
#include "ui/widgets/file_preview_panel.h"

#include <algorithm>
#include <cstdio>

#include "app/files/files_tasks.h"
#include "core/i18n.h"
#include "tui/buffer.h"
#include "tui/width.h"
#include "ui/widgets/diff_view.h"
#include "ui/widgets/find_overlay.h"
#include "ui/widgets/text_view.h"

namespace quor::ui::file_preview_panel {

namespace {
constexpr i18n::Text kBinaryFile{"(binary file)", "(二进制文件)"};
}  // namespace

namespace {

// Theme entries this panel uses.
constexpr std::size_t kSelectionBg = 6;
constexpr std::size_t kTextFg = 15, kMutedFg = 16;

// `text` in the muted colour, centred on the middle line of `area`.
void centred(tui::Buffer& buf, const Theme& th, tui::Rect area, std::string_view text) {
  const std::size_t w = tui::str_width(text);
  const std::size_t x = area.width > w ? (area.width - w) / 2 : 0;
  buf.set_stringn(text_view::column(area.x, x), tui::Rect::sat_add(area.y, area.height / 2u), text, area.width - x,
                  tui::fg(th[kMutedFg]));
}

}  // namespace

// The 1-based number is right-aligned in five columns and followed by a space, so index 0 gives "
// 1 ". Numbers above 99999 make the gutter wider than five digits, and a failed snprintf gives an
// empty gutter.
std::string gutter(std::size_t index) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%5zu ", index + 1);
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::vector<tui::SpanRef> line_spans(const PreviewContent& c, std::size_t index, const Theme& th) {
  const highlight::TokenLine* tokens = nullptr;
  // Tokens are used only when the highlight covers this line; otherwise the line is plain text in
  // the text colour. The line gets no background either way.
  if (c.highlighted && index < c.highlighted->size()) tokens = &(*c.highlighted)[index];
  return diff_view::build_sbs_body_tokens(c.lines[index], tokens, th[kTextFg], std::nullopt);
}

// Returns the largest horizontal offset for the visible rows [first, first + count): the widest of
// them minus the text width, or 0. Example: widths 10, 40 and 25 with a text width of 30 give 10.
std::size_t horizontal_limit(const std::vector<std::uint32_t>& widths, std::size_t first, std::size_t count,
                             std::size_t text_width) {
  std::size_t widest = 0;
  for (std::size_t i = first; i < widths.size() && i - first < count; ++i)
    widest = std::max<std::size_t>(widest, widths[i]);
  return widest > text_width ? widest - text_width : 0;
}

void render_preview(tui::Frame& frame, const Theme& th, PreviewState& p, const SearchPreviewTarget* target,
                    tui::Rect area, const SearchState* find) {
  tui::Buffer& buf = frame.buffer();
  const tui::Rect inner = area.inner({1, 0});
  p.inner = inner;
  // The text area is cleared first, so every early return below leaves no stale text area behind.
  p.text_area.reset();
  // The body's height even while nothing is shown: a preview arriving for a search hit is
  // centred on its line with it.
  p.height = inner.height >= 2 ? static_cast<std::uint16_t>(inner.height - 2) : 0;
  if (inner.is_empty()) return;
  if (!p.content) {
    centred(buf, th, inner, i18n::t(i18n::Msg::select_file_for_preview));
    return;
  }
  const PreviewContent& c = *p.content;
  buf.set_stringn(inner.x, inner.y, c.file_path, inner.width, tui::fg(th[kTextFg]).bold());
  if (c.is_binary) {
    centred(buf, th, inner, i18n::t(kBinaryFile));
    return;
  }
  // Rows 0 and 1 hold the path and the rule, so with fewer than two rows there is no body to draw.
  if (inner.height < 2) return;
  std::string rule;
  // Each "─" takes three bytes in UTF-8.
  rule.reserve(std::size_t{inner.width} * 3);
  for (std::uint16_t i = 0; i < inner.width; ++i) rule += "─";
  buf.set_stringn(inner.x, tui::Rect::sat_add(inner.y, 1), rule, inner.width, tui::fg(th[kMutedFg]));

  const tui::Rect body{inner.x, tui::Rect::sat_add(inner.y, 2), inner.width,
                       static_cast<std::uint16_t>(inner.height - 2)};
  p.height = body.height;
  // Widths come measured with the content; content made elsewhere is measured once here.
  if (p.widths.size() != c.lines.size()) p.widths = tasks::measure_lines(c.lines);
  const std::size_t first = text_view::clamp_rows(p.scroll, c.lines.size(), body.height);
  const std::size_t count = std::min<std::size_t>(body.height, c.lines.size() - first);
  const std::size_t text_w = body.width > kGutterWidth ? body.width - kGutterWidth : 0;
  // The offset is clamped against the visible rows only, so the limit changes as the view scrolls
  // vertically.
  p.hscroll = std::min(p.hscroll, horizontal_limit(p.widths, first, count, text_w));
  const std::uint16_t text_x = text_view::column(body.x, kGutterWidth);
  p.text_area = tui::Rect{text_x, body.y, static_cast<std::uint16_t>(text_w), body.height};

  // The search hit's range is offered only when the target's path is this file, and then only on
  // the line whose number matches first_line + index.
  const bool target_here = target && target->path == c.file_path;
  const tui::Style muted = tui::fg(th[kMutedFg]);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t index = first + i;
    const std::uint16_t y = tui::Rect::sat_add(body.y, static_cast<std::uint32_t>(i));
    // Numbering starts from the content's first_line, so content that begins partway into a file
    // shows that file's own line numbers.
    buf.set_stringn(body.x, y, gutter(static_cast<std::size_t>(c.first_line) + index),
                    std::min<std::size_t>(kGutterWidth, body.width), muted);
    if (text_w == 0) continue;
    const std::vector<tui::SpanRef> spans = line_spans(c, index, th);
    if (auto sel = p.selection.range_on_line(index, c.lines[index].size())) {
      // Text selected with the mouse is drawn over everything else on its line.
      text_view::FindOverlay overlay{
          {tui::ByteRange{sel->first, sel->second}}, std::nullopt, th[kSelectionBg], th[kSelectionBg]};
      text_view::draw_text(buf, text_x, y, spans, p.hscroll, text_w, std::nullopt, &overlay);
    } else if (auto found = find_overlay::preview_line(
                   find, th, c.lines[index], index,
                   target_here && target->line == c.first_line + index ? &target->range : nullptr)) {
      text_view::draw_text(buf, text_x, y, spans, p.hscroll, text_w, std::nullopt, &*found);
    } else {
      text_view::draw_text(buf, text_x, y, spans, p.hscroll, text_w, std::nullopt);
    }
  }
}

}  // namespace quor::ui::file_preview_panel
