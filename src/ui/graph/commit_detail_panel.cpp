// Drawing the commit detail: the visible rows of the plan, scrolled both ways, with hover and
// click regions; and the panel's click commands.
#include "ui/graph/commit_detail_panel.h"

#include <algorithm>
#include <utility>

#include "tui/buffer.h"
#include "tui/width.h"
#include "ui/widgets/find_overlay.h"
#include "ui/graph/commit_diff_lines.h"
#include "ui/widgets/list_view.h"
#include "ui/widgets/text_view.h"

namespace quor::ui::commit_detail_panel {

namespace {

using commit_diff_lines::LineSpans;

constexpr std::size_t kMutedFg = 16, kHoverBg = 7;
constexpr std::size_t kMaxPlanWidth = 65535;

struct Geometry {
  tui::Rect area;
  std::size_t hscroll = 0;  // unified layout: the whole row; side by side: rows that are not pairs (0)
  std::size_t left_hscroll = 0, right_hscroll = 0;
  std::size_t half = 0, left_text = 0, right_text = 0;  // side-by-side cells
};

std::vector<tui::SpanRef> with_hover(const std::vector<tui::SpanRef>& spans, std::optional<tui::Color> hover) {
  std::vector<tui::SpanRef> out = spans;
  if (hover)
    for (tui::SpanRef& s : out)
      if (!s.style.bg) s.style.bg = *hover;
  return out;
}

void draw_rule(tui::Buffer& buf, const Theme& th, std::uint16_t x, std::uint16_t y, std::size_t width) {
  static const std::string rule = [] {
    std::string s;
    for (int i = 0; i < 64; ++i) s += "\u2500";
    return s;
  }();
  for (std::size_t done = 0; done < width; done += 64)
    buf.set_stringn(text_view::column(x, done), y, rule, std::min<std::size_t>(64, width - done), tui::fg(th[kMutedFg]));
}

// A row of spans: clipped from the sideways offset, padded with its fill, its clickable
// pieces registered over the columns they show.
void draw_row(tui::Buffer& buf, App& app, const Row& row, const Geometry& g, std::uint16_t y, bool hovered,
              const text_view::FindOverlay* found = nullptr) {
  const std::uint16_t x = g.area.x;
  const std::size_t width = g.area.width;
  if (row.rule) {
    draw_rule(buf, app.theme, x, y, width);
    return;
  }
  const std::optional<tui::Color> hover = hovered ? std::optional(app.theme[kHoverBg]) : std::nullopt;
  std::vector<tui::SpanRef> spans;
  spans.reserve(row.spans.size());
  for (const RowSpan& s : row.spans) spans.emplace_back(s.text, s.style);
  text_view::draw_text(buf, x, y, with_hover(spans, hover), g.hscroll, width, row.fill, found);

  std::size_t start = 0;
  for (const RowSpan& s : row.spans) {
    const std::optional<Command>& action = s.action ? s.action : row.action;
    if (!action) continue;
    const std::size_t w = tui::str_width(s.text);
    const std::size_t from = std::max(start, g.hscroll), to = std::min(start + w, g.hscroll + width);
    if (w > 0 && from < to)
      app.hit_registry.add(text_view::column(x, from - g.hscroll), y, static_cast<std::uint16_t>(to - from), 1,
                           click::Command{*action, std::nullopt});
    start += w;
  }
}

void draw_cell(tui::Buffer& buf, const Theme& th, const diff_view::SbsCell& c, std::uint16_t x, std::uint16_t y,
               std::size_t cell_width, std::size_t text_width, std::size_t hscroll, std::optional<tui::Color> hover,
               const std::optional<text_view::FindOverlay>& found = std::nullopt) {
  if (cell_width == 0) return;
  std::optional<tui::Color> bg = commit_diff_lines::kind_bg(th, c.kind);
  if (!bg) bg = hover;
  tui::Style gutter = tui::fg(th[kMutedFg]);
  gutter.bg = bg;
  const std::string number = " " + commit_diff_lines::number_field(c.lineno) + " ";
  buf.set_stringn(x, y, number, cell_width, gutter);
  if (text_width == 0) return;
  text_view::draw_text(buf, text_view::column(x, number.size()), y,
                       diff_view::build_sbs_body_tokens(c.text, c.tokens, commit_diff_lines::kind_fg(th, c.kind), bg),
                       hscroll, text_width, bg, found ? &*found : nullptr);
}

void draw_pair(tui::Buffer& buf, const Theme& th, const diff_view::Pair& p, const Geometry& g, std::uint16_t y,
               bool hovered, const find_overlay::PairMarks& marks = {}) {
  const std::optional<tui::Color> hover = hovered ? std::optional(th[kHoverBg]) : std::nullopt;
  const std::uint16_t x = g.area.x;
  draw_cell(buf, th, p.left, x, y, g.half, g.left_text, g.left_hscroll, hover, marks.left);
  if (g.half < g.area.width) {
    tui::Style divider = tui::fg(th[kMutedFg]);
    divider.bg = hover;
    buf.set_stringn(text_view::column(x, g.half), y, "\u2502", 1, divider);
  }
  const std::size_t right_cell = g.area.width > g.half + 1 ? g.area.width - g.half - 1 : 0;
  draw_cell(buf, th, p.right, text_view::column(x, g.half + 1), y, right_cell, g.right_text, g.right_hscroll, hover,
            marks.right);
}

std::string joined(const LineSpans& spans) {
  std::string out;
  for (const tui::SpanRef& s : spans.spans) out += s.text;
  return out;
}

std::size_t measured(std::string_view text, std::size_t width) {
  return width != diff_view::kUnmeasured ? width : tui::str_width(text);
}

void select_file(App& app, const Value& args) {
  const auto path = args.get_string("path");
  if (!path || path->empty()) return;
  app.select_commit_file(args.get_string("oid").value_or(""), *path);
}

void toggle_dir(App& app, const Value& args) {
  const auto path = args.get_string("path");
  if (!path) return;
  auto& dirs = app.graph.commit_detail.collapsed_dirs;
  if (!dirs.erase(*path)) dirs.insert(*path);
}

void toggle_files_view(App& app, const Value&) { app.toggle_commit_files_view(); }

constexpr CommandEntry kCommands[] = {
    {"git.selectCommitFile", select_file},
    {"git.toggleCommitDir", toggle_dir},
    {"git.toggleCommitFilesView", toggle_files_view},
};

}  // namespace

tui::Rect text_area(tui::Rect panel) {
  if (panel.width <= 2) return tui::Rect{panel.x, panel.y, 0, panel.height};
  return tui::Rect{static_cast<std::uint16_t>(panel.x + 1), panel.y, static_cast<std::uint16_t>(panel.width - 2),
                   panel.height};
}

void render(tui::Frame& frame, App& app, tui::Rect panel) {
  const tui::Rect area = text_area(panel);
  GraphTab& tab = app.graph;
  CommitDetailState& d = tab.commit_detail;
  tab.detail_view_height = area.height;
  if (area.is_empty()) return;
  tui::Buffer& buf = frame.buffer();
  const Theme& th = app.theme;
  const std::size_t W = area.width, H = area.height;

  const std::size_t plan_width = d.side_by_side ? W : std::min(d.unified_hscroll, kMaxPlanWidth - W) + W;
  const RowPlan plan(app, plan_width);
  // The find searches the rows planned without a width limit; drawn rows may be cut shorter.
  app.search.detail_rows = &find_overlay::commit_detail_rows;
  const bool finding = find_overlay::active(find_overlay::Marks{app.search, app.theme}, FindView::CommitDetail);
  std::optional<RowPlan> searched;
  if (finding) searched.emplace(app, 65535);
  const std::size_t first = text_view::clamp_rows(d.scroll, plan.size(), H);
  const std::size_t end = std::min(plan.size(), first + H);

  // The visible rows: those before the diff built whole, the diff's from its layout.
  std::vector<Row> rows;
  for (std::size_t i = first; i < std::min(end, plan.diff_first()); ++i) rows.push_back(plan.row(i));
  const std::size_t diff_from = std::max(first, plan.diff_first());
  const std::size_t diff_count = end > diff_from ? end - diff_from : 0;
  std::vector<diff_view::UnifiedLine> unified;
  std::vector<diff_view::SbsDisplayLine> sbs;
  if (diff_count > 0) {
    const std::size_t k = diff_from - plan.diff_first();
    if (d.side_by_side) sbs = diff_view::sbs_window(*plan.diff(), *plan.layout(), k, diff_count);
    else unified = diff_view::unified_window(*plan.diff(), *plan.layout(), k, diff_count);
  }
  // Spans of the unified diff lines, filled in place (they borrow their own gutter texts).
  std::vector<LineSpans> unified_spans(unified.size());
  for (std::size_t i = 0; i < unified.size(); ++i) commit_diff_lines::unified_spans(unified[i], th, unified_spans[i]);

  Geometry g;
  g.area = area;
  if (d.side_by_side) {
    g.half = (W - 1) / 2;
    g.left_text = g.half > diff_view::kCellGutter ? g.half - diff_view::kCellGutter : 0;
    g.right_text = W > g.half + 1 + diff_view::kCellGutter ? W - g.half - 1 - diff_view::kCellGutter : 0;
    std::size_t widest_left = 0, widest_right = 0;
    for (const auto& line : sbs)
      if (const auto* p = std::get_if<diff_view::Pair>(&line)) {
        widest_left = std::max(widest_left, measured(p->left.text, p->left.width));
        widest_right = std::max(widest_right, measured(p->right.text, p->right.width));
      }
    g.left_hscroll = text_view::clamp_columns(d.sbs_left_hscroll, widest_left, g.left_text);
    g.right_hscroll = text_view::clamp_columns(d.sbs_right_hscroll, widest_right, g.right_text);
  } else {
    std::size_t widest = 0;
    for (const Row& r : rows) widest = std::max(widest, r.width);
    for (const LineSpans& s : unified_spans) widest = std::max(widest, s.width);
    g.hscroll = text_view::clamp_columns(d.unified_hscroll, widest, W);
  }

  for (std::size_t i = first; i < end; ++i) {
    const std::uint16_t y = static_cast<std::uint16_t>(area.y + (i - first));
    const bool hovered = list_view::hovered(app.mouse.pos, area.row(static_cast<std::uint16_t>(i - first)));
    if (i < plan.diff_first()) {
      const Row& row = rows[i - first];
      const auto found = finding ? find_overlay::for_row_head(find_overlay::Marks{app.search, app.theme}, FindView::CommitDetail, i, row.text(), searched->row(i).text())
                                 : std::nullopt;
      draw_row(buf, app, row, g, y, hovered, found ? &*found : nullptr);
      continue;
    }
    const std::size_t k = i - diff_from;
    if (d.side_by_side) {
      if (k >= sbs.size()) continue;
      if (const auto* p = std::get_if<diff_view::Pair>(&sbs[k])) {
        draw_pair(buf, th, *p, g, y, hovered, finding ? find_overlay::detail_pair(find_overlay::Marks{app.search, app.theme}, i, *p) : find_overlay::PairMarks{});
      } else {
        LineSpans spans;
        commit_diff_lines::sbs_frame_spans(sbs[k], th, spans);
        const auto found = finding ? find_overlay::for_row(find_overlay::Marks{app.search, app.theme}, FindView::CommitDetail, i, joined(spans)) : std::nullopt;
        text_view::draw_text(buf, area.x, y, with_hover(spans.spans, hovered ? std::optional(th[kHoverBg]) : std::nullopt), 0, W,
                             std::nullopt, found ? &*found : nullptr);
      }
    } else if (k < unified_spans.size()) {
      const LineSpans& spans = unified_spans[k];
      const std::optional<tui::Color> hover = hovered ? std::optional(th[kHoverBg]) : std::nullopt;
      const auto found = finding ? find_overlay::for_row(find_overlay::Marks{app.search, app.theme}, FindView::CommitDetail, i, joined(spans)) : std::nullopt;
      text_view::draw_text(buf, area.x, y, with_hover(spans.spans, hover), g.hscroll, W, spans.fill, found ? &*found : nullptr);
    }
  }
}

std::span<const CommandEntry> commands() { return kCommands; }

}  // namespace quor::ui::commit_detail_panel
