#include "ui/files/file_preview_panel.h"

#include <algorithm>
#include <cstdio>

#include "app/files/files_tasks.h"
#include "core/i18n.h"
#include "tui/buffer.h"
#include "tui/width.h"
#include "ui/find/find_overlay.h"
#include "ui/widgets/diff_view.h"
#include "ui/widgets/text_view.h"

namespace quor::ui::file_preview_panel {

namespace {
constexpr i18n::Text kBinaryFile{"(binary file)", "(二进制文件)"};
}  // namespace

namespace {

// `text` in the muted colour, centred on the middle line of `area`.
void centred(tui::Buffer& buf, const Theme& th, tui::Rect area, std::string_view text) {
  const std::size_t w = tui::str_width(text);
  const std::size_t x = area.width > w ? (area.width - w) / 2 : 0;
  buf.set_stringn(text_view::column(area.x, x), tui::Rect::sat_add(area.y, area.height / 2u), text, area.width - x,
                  tui::fg(th.muted));
}

}  // namespace

std::string gutter(std::size_t index) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%5zu ", index + 1);
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::vector<tui::SpanRef> line_spans(const PreviewContent& c, std::size_t index, const Theme& th) {
  const highlight::TokenLine* tokens = nullptr;
  if (c.highlighted && index < c.highlighted->size()) tokens = &(*c.highlighted)[index];
  return diff_view::build_sbs_body_tokens(c.lines[index], tokens, th.text, std::nullopt);
}

std::size_t horizontal_limit(const std::vector<std::uint32_t>& widths, std::size_t first, std::size_t count,
                             std::size_t text_width) {
  std::size_t widest = 0;
  for (std::size_t i = first; i < widths.size() && i - first < count; ++i)
    widest = std::max<std::size_t>(widest, widths[i]);
  return widest > text_width ? widest - text_width : 0;
}

namespace {

// A cut line scrolled past its cut: from the cut on, a column stands for a raw byte of the
// line, and the window read from the file around the columns shown is drawn from the column
// of its first byte. Without that window yet, the panel asks for it and the row ends at the cut.
void draw_past_cut(tui::Buffer& buf, const Theme& th, PreviewState& p, const files::CutLine& cut, std::size_t cut_col,
                   std::uint16_t text_x, std::uint16_t y, std::size_t text_w) {
  const std::size_t shown_to = p.hscroll + text_w;
  if (shown_to <= cut_col) return;
  const std::uint64_t need_from = cut.kept + (std::max(p.hscroll, cut_col) - cut_col);
  const std::uint64_t need_to = cut.kept + (shown_to - cut_col);
  const PreviewState::LineWindow* w = p.window_of(cut.line);
  const bool covers = w && w->piece.from <= need_from &&
                      (w->piece.to >= need_to || (w->piece.line_length && w->piece.to >= *w->piece.line_length));
  if (!covers) {
    // Room before the columns shown too, so scrolling back a little needs no new read.
    const std::uint64_t margin = tasks::kLineWindowBytes / 4;
    p.windows_wanted.emplace_back(cut.line,
                                  std::max<std::uint64_t>(cut.kept, need_from > margin ? need_from - margin : 0));
    if (!w) return;
  }
  const std::size_t start_col = cut_col + static_cast<std::size_t>(w->piece.from - std::min(w->piece.from, cut.kept));
  const std::size_t skip = p.hscroll > start_col ? p.hscroll - start_col : 0;  // window columns left of the view
  const std::size_t at = start_col > p.hscroll ? start_col - p.hscroll : 0;    // view columns before the window
  if (at >= text_w) return;
  const std::vector<tui::SpanRef> spans{tui::SpanRef{w->piece.text, tui::fg(th.text)}};
  text_view::draw_text(buf, text_view::column(text_x, at), y, spans, skip, text_w - at, std::nullopt);
}

}  // namespace

void render_preview(tui::Frame& frame, const Theme& th, PreviewState& p, const SearchPreviewTarget* target,
                    tui::Rect area, const SearchState* find, std::optional<std::string_view> note) {
  tui::Buffer& buf = frame.buffer();
  const tui::Rect inner = area.inner({1, 0});
  p.inner = inner;
  p.text_area.reset();
  // The body's height even while nothing is shown: a preview arriving for a search hit is
  // centred on its line with it.
  p.height = inner.height >= 2 ? static_cast<std::uint16_t>(inner.height - 2) : 0;
  if (inner.is_empty()) return;
  if (!p.content || note) {
    centred(buf, th, inner, note ? *note : i18n::t(i18n::Msg::select_file_for_preview));
    return;
  }
  const PreviewContent& c = *p.content;
  buf.set_stringn(inner.x, inner.y, c.file_path, inner.width, tui::fg(th.text).bold());
  if (c.is_binary) {
    centred(buf, th, inner, i18n::t(kBinaryFile));
    return;
  }
  if (inner.height < 2) return;
  std::string rule;
  rule.reserve(std::size_t{inner.width} * 3);
  for (std::uint16_t i = 0; i < inner.width; ++i) rule += "─";
  buf.set_stringn(inner.x, tui::Rect::sat_add(inner.y, 1), rule, inner.width, tui::fg(th.muted));

  const tui::Rect body{inner.x, tui::Rect::sat_add(inner.y, 2), inner.width,
                       static_cast<std::uint16_t>(inner.height - 2)};
  p.height = body.height;
  // Widths come measured with the content; content made elsewhere is measured once here.
  if (p.widths.size() != c.lines.size()) p.widths = tasks::measure_lines(c.lines);
  const std::size_t first = text_view::clamp_rows(p.scroll, c.lines.size(), body.height);
  const std::size_t count = std::min<std::size_t>(body.height, c.lines.size() - first);
  const std::size_t text_w = body.width > kGutterWidth ? body.width - kGutterWidth : 0;
  p.hscroll = std::min(p.hscroll, horizontal_limit(p.widths, first, count, text_w));
  const std::uint16_t text_x = text_view::column(body.x, kGutterWidth);
  p.text_area = tui::Rect{text_x, body.y, static_cast<std::uint16_t>(text_w), body.height};

  const bool target_here = target && target->path == c.file_path;
  const tui::Style muted = tui::fg(th.muted);
  p.windows_wanted.clear();
  std::erase_if(p.windows,
                [&](const PreviewState::LineWindow& w) { return w.line < first || w.line >= first + count; });
  const bool cuts_measured = c.cut_columns.size() == c.cut_lines.size();
  std::size_t next_cut = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t index = first + i;
    const std::uint16_t y = tui::Rect::sat_add(body.y, static_cast<std::uint32_t>(i));
    buf.set_stringn(body.x, y, gutter(static_cast<std::size_t>(c.first_line) + index),
                    std::min<std::size_t>(kGutterWidth, body.width), muted);
    if (text_w == 0) continue;
    const std::vector<tui::SpanRef> spans = line_spans(c, index, th);
    if (auto sel = p.selection.range_on_line(index, c.lines[index].size())) {
      // Text selected with the mouse is drawn over everything else on its line.
      text_view::FindOverlay overlay{
          {tui::ByteRange{sel->first, sel->second}}, std::nullopt, th.marked_bg, th.marked_bg};
      text_view::draw_text(buf, text_x, y, spans, p.hscroll, text_w, std::nullopt, &overlay);
    } else if (auto found = find_overlay::preview_line(
                   find, th, c.lines[index], index,
                   target_here && target->line == c.first_line + index ? &target->range : nullptr)) {
      text_view::draw_text(buf, text_x, y, spans, p.hscroll, text_w, std::nullopt, &*found);
    } else {
      text_view::draw_text(buf, text_x, y, spans, p.hscroll, text_w, std::nullopt);
    }
    while (next_cut < c.cut_lines.size() && c.cut_lines[next_cut].line < index) ++next_cut;
    if (cuts_measured && next_cut < c.cut_lines.size() && c.cut_lines[next_cut].line == index) {
      draw_past_cut(buf, th, p, c.cut_lines[next_cut], c.cut_columns[next_cut], text_x, y, text_w);
    }
  }
}

}  // namespace quor::ui::file_preview_panel
