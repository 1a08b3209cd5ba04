// Drawing the commit detail: the visible rows of the plan, their pieces coloured by what they
// are, scrolled both ways, with hover, the find's marks and click regions.
#include "ui/graph/commit_detail_panel.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "tui/buffer.h"
#include "tui/width.h"
#include "ui/find/find_overlay.h"
#include "ui/graph/git_graph_panel.h"
#include "ui/widgets/diff_view.h"
#include "ui/widgets/list_view.h"
#include "ui/widgets/status_colour.h"
#include "ui/widgets/text_view.h"

namespace quor::ui::commit_detail_panel {

namespace {

using commit_detail::Piece;
using commit_detail::Role;
using commit_detail::Row;
namespace colors = tui::colors;

// Column layout worked out once per render and read by draw_row and draw_pair.
struct Geometry {
  tui::Rect area;
  std::size_t hscroll = 0;  // unified layout: the whole row; side by side: rows that are not pairs (0)
  std::size_t left_hscroll = 0, right_hscroll = 0;
  // half is the width of the left cell. left_text and right_text are what remains of each cell
  // after its gutter.
  std::size_t half = 0, left_text = 0, right_text = 0;  // side-by-side cells
};

tui::Color kind_fg(const Theme& th, git::LineKind k) {
  switch (k) {
    case git::LineKind::Added: return th.added;
    case git::LineKind::Deleted: return th.removed;
    case git::LineKind::Context: break;
  }
  return th.text;
}

// Context lines get no background, which leaves room for hover or the selection colour to show.
std::optional<tui::Color> kind_bg(const Theme& th, git::LineKind k) {
  switch (k) {
    case git::LineKind::Added: return th.added_bg;
    case git::LineKind::Deleted: return th.removed_bg;
    case git::LineKind::Context: break;
  }
  return std::nullopt;
}

tui::Style on_bg(tui::Color fg, std::optional<tui::Color> bg) {
  tui::Style s = tui::fg(fg);
  s.bg = bg;
  return s;
}

// The colours of every piece but code, which keeps its syntax colours.
tui::Style style_of(const Theme& th, const Piece& p) {
  // Plain returns a default style, so the piece takes whatever the row or hover supplies.
  switch (p.role) {
    case Role::Plain: return {};
    case Role::Text: return tui::fg(th.text);
    case Role::Muted:
    case Role::Separator:
    case Role::Divider: return tui::fg(th.muted);
    case Role::Title: return tui::fg(th.accent).bold();
    case Role::CommitId: return tui::fg(colors::Yellow).bold();
    case Role::ShortId: return tui::fg(colors::Yellow).dim();
    case Role::FilesTitle: return tui::fg(colors::Green).bold();
    case Role::Error: return tui::fg(colors::Red);
    case Role::Status: return tui::fg(status_colour(p.status));
    case Role::Path: return tui::fg(th.text).bold();
    case Role::Label: return git_graph_panel::label_style(p.label, th);
    // The gutter's numbers are muted but sit on the added or removed background of their line.
    case Role::Gutter: return on_bg(th.muted, kind_bg(th, p.line));
    case Role::Sign:
    case Role::Code: return on_bg(kind_fg(th, p.line), kind_bg(th, p.line));
    case Role::HunkHeader: return tui::fg(th.accent).dim();
  }
  return {};
}

// The spans of one piece (borrowing its text): code as its syntax colours on its line's
// background, the rest in the colours of what it is, on the selection when the row is selected.
void append_spans(const Theme& th, const Piece& p, bool selected, std::vector<tui::SpanRef>& out) {
  // Code takes its colours from its tokens, so the selection background is never applied to it.
  if (p.role == Role::Code) {
    for (const tui::SpanRef& s :
         diff_view::build_sbs_body_tokens(p.text(), p.tokens, kind_fg(th, p.line), kind_bg(th, p.line)))
      out.push_back(s);
    return;
  }
  tui::Style s = style_of(th, p);
  if (selected && !s.bg) s.bg = th.marked_bg;  // a label keeps the background its text reads on
  out.emplace_back(p.text(), s);
}

// Only spans without their own background take the hover, so added and removed lines and labels
// keep their colours.
void with_hover(std::vector<tui::SpanRef>& spans, std::optional<tui::Color> hover) {
  if (hover)
    for (tui::SpanRef& s : spans)
      if (!s.style.bg) s.style.bg = *hover;
}

void draw_rule(tui::Buffer& buf, tui::Color colour, std::uint16_t x, std::uint16_t y, std::size_t width) {
  // The rule text is 64 horizontal line characters, built once on the first call.
  static const std::string rule = [] {
    std::string s;
    for (int i = 0; i < 64; ++i) s += "\u2500";
    return s;
  }();
  // Wide rules are drawn in chunks of at most 64: for width 150 they start at columns 0, 64 and
  // 128, the last one 22 wide.
  for (std::size_t done = 0; done < width; done += 64)
    buf.set_stringn(text_view::column(x, done), y, rule, std::min<std::size_t>(64, width - done), tui::fg(colour));
}

// A row that is not a side-by-side pair: clipped from the sideways offset, padded with its
// fill, its click registered over the columns its text shows.
void draw_row(const Canvas& canvas, const Theme& th, const Row& row, const Geometry& g, std::uint16_t y,
              std::optional<tui::Color> hover, const text_view::FindOverlay* found, bool focused) {
  const std::uint16_t x = g.area.x;
  const std::size_t width = g.area.width;
  if (row.rule) {
    draw_rule(canvas.buf, focused ? th.accent : th.muted, x, y, width);  // the focus, as the diff shows it
    return;
  }
  std::vector<tui::SpanRef> spans;
  spans.reserve(row.pieces.size());
  for (const Piece& p : row.pieces) append_spans(th, p, row.selected, spans);
  with_hover(spans, hover);
  // The fill pads the rest of the row in its line kind's background; rows without a fill pad with
  // nothing.
  const std::optional<tui::Color> fill = row.fill ? kind_bg(th, *row.fill) : std::nullopt;
  text_view::draw_text(canvas.buf, x, y, spans, g.hscroll, width, fill, found);

  if (!row.click) return;
  std::size_t text_width = 0;
  for (const Piece& p : row.pieces) text_width += tui::str_width(p.text());
  // The click covers only the text's visible columns. For example, with text 30 wide, an offset of
  // 10 and width 80, it spans 20 columns from x. When the offset passes the text, nothing is
  // registered.
  const std::size_t from = g.hscroll, to = std::min(text_width, g.hscroll + width);
  if (from < to)
    canvas.hits.add(text_view::column(x, 0), y, static_cast<std::uint16_t>(to - from), 1,
                    click::Command{*row.click, std::nullopt});
}

// One half of a side-by-side pair: its gutter and its text, on the background of its kind.
void draw_cell(tui::Buffer& buf, const Theme& th, const Piece& gutter, const Piece& text, std::uint16_t x,
               std::uint16_t y, std::size_t cell_width, std::size_t text_width, std::size_t hscroll,
               std::optional<tui::Color> hover, const std::optional<text_view::FindOverlay>& found) {
  // A cell with no width draws neither its gutter nor its text.
  if (cell_width == 0) return;
  // A line's own kind background wins over hover, so only context halves show the hover.
  std::optional<tui::Color> bg = kind_bg(th, text.line);
  if (!bg) bg = hover;
  buf.set_stringn(x, y, gutter.text(), cell_width, on_bg(th.muted, bg));
  if (text_width == 0) return;
  // The text starts right after the gutter, offset by the length of the gutter's text, and is
  // clipped from this side's own sideways offset.
  text_view::draw_text(buf, text_view::column(x, gutter.text().size()), y,
                       diff_view::build_sbs_body_tokens(text.text(), text.tokens, kind_fg(th, text.line), bg), hscroll,
                       text_width, bg, found ? &*found : nullptr);
}

struct PairMarks {
  std::optional<text_view::FindOverlay> left, right;
};

// The find's marks of pair row `index`, split onto its two texts.
PairMarks pair_marks(const find_overlay::Marks& marks, std::size_t index, const Row& row) {
  PairMarks out;
  const RowMatches m = marks.find.ranges_on_row(FindView::CommitDetail, index);
  if (m.empty()) return out;
  // Matches are byte ranges over the whole row's text, so they are rebased onto each half's text
  // here.
  const SbsRanges all = split_sbs_matches(row, m.ranges);
  SbsRanges cur;
  // The current match is split on its own and becomes that side's current mark when it falls
  // inside one text.
  if (m.current) cur = split_sbs_matches(row, {*m.current});
  const RowMatches left{all.left, cur.left.empty() ? std::nullopt : std::optional(cur.left[0])};
  const RowMatches right{all.right, cur.right.empty() ? std::nullopt : std::optional(cur.right[0])};
  // pieces[1] and pieces[4] are the left and right texts, the same ones split_sbs_matches
  // measures.
  out.left = find_overlay::fit(left, marks.theme, row.pieces[1].text());
  out.right = find_overlay::fit(right, marks.theme, row.pieces[4].text());
  return out;
}

void draw_pair(tui::Buffer& buf, const Theme& th, const Row& row, const Geometry& g, std::uint16_t y,
               std::optional<tui::Color> hover, const PairMarks& marks) {
  const std::uint16_t x = g.area.x;
  draw_cell(buf, th, row.pieces[0], row.pieces[1], x, y, g.half, g.left_text, g.left_hscroll, hover, marks.left);
  // The separator takes the single column after the left cell, but only when that column exists.
  if (g.half < g.area.width)
    buf.set_stringn(text_view::column(x, g.half), y, row.pieces[2].text(), 1, on_bg(th.muted, hover));
  // The right cell gets whatever follows the separator. For W 80, half is 39 and the right cell is
  // 40; W of 1 gives 0.
  const std::size_t right_cell = g.area.width > g.half + 1 ? g.area.width - g.half - 1 : 0;
  draw_cell(buf, th, row.pieces[3], row.pieces[4], text_view::column(x, g.half + 1), y, right_cell, g.right_text,
            g.right_hscroll, hover, marks.right);
}

constexpr std::size_t kMaxPlanWidth = commit_detail::kUnlimited;

}  // namespace

// A pair row is laid out as left gutter, left text, separator, right gutter, right text. A match
// is kept only if it lies wholly inside one text and is not empty. Example: with a 6-byte gutter
// and a 20-byte left text, the left text spans 6 to 26, so the match (10,14) becomes (4,8) on the
// left.
SbsRanges split_sbs_matches(const Row& row, const std::vector<tui::ByteRange>& matches) {
  SbsRanges out;
  // Rows that are not pairs, or that have fewer than five pieces, yield no ranges.
  if (!row.pair || row.pieces.size() < 5) return out;
  const std::size_t left_start = row.pieces[0].text().size();
  const std::size_t left_end = left_start + row.pieces[1].text().size();
  const std::size_t right_start = left_end + row.pieces[2].text().size() + row.pieces[3].text().size();
  const std::size_t right_end = right_start + row.pieces[4].text().size();
  for (const auto& [from, to] : matches) {
    if (from >= left_start && to <= left_end && from < to) out.left.emplace_back(from - left_start, to - left_start);
    else if (from >= right_start && to <= right_end && from < to)
      out.right.emplace_back(from - right_start, to - right_start);
  }
  return out;
}

tui::Rect text_area(tui::Rect panel) {
  // Panels two columns wide or narrower leave a text area of zero width; otherwise one column is
  // kept clear on each side.
  if (panel.width <= 2) return tui::Rect{panel.x, panel.y, 0, panel.height};
  return tui::Rect{static_cast<std::uint16_t>(panel.x + 1), panel.y, static_cast<std::uint16_t>(panel.width - 2),
                   panel.height};
}

void render(const Canvas& canvas, const GraphState& graph, CommitDetailView& view, const PanelLook& look,
            tui::Rect panel) {
  const tui::Rect area = text_area(panel);
  const bool side_by_side = graph.commit_detail.side_by_side;
  // The height is stored before the empty check, so scrolling code sees 0 for a hidden panel.
  view.height = area.height;
  if (area.is_empty()) return;
  const Theme& th = look.theme;
  const std::size_t W = area.width, H = area.height;

  // The unified plan is as wide as the offset plus the screen, so rows are cut only past what can
  // show. For offset 30 and W 80 it is 110. The min keeps the sum from going past kUnlimited.
  const std::size_t plan_width = side_by_side ? W : std::min(view.unified_hscroll, kMaxPlanWidth - W) + W;
  const commit_detail::Plan plan(graph, plan_width);
  // The first row is clamped against the plan's length, so a stale scroll offset cannot run past
  // the end.
  const std::size_t first = text_view::clamp_rows(view.scroll, plan.size(), H);
  std::vector<Row> rows;
  plan.rows(first, H, [&](std::size_t, const Row& r) {
    rows.push_back(r);
    return true;
  });

  // The find searches the rows planned without a width limit; drawn rows may be cut shorter.
  const std::optional<find_overlay::Marks> marks =
      look.find ? std::optional(find_overlay::Marks{*look.find, th}) : std::nullopt;
  const bool finding = marks && find_overlay::active(*marks, FindView::CommitDetail);
  std::vector<std::string> searched;
  if (finding) {
    const commit_detail::Plan unlimited(graph, commit_detail::kUnlimited);
    // The same window from the same first row, so searched[k] is the full text of rows[k].
    unlimited.rows(first, H, [&](std::size_t, const Row& r) {
      searched.push_back(r.text());
      return true;
    });
  }

  Geometry g;
  g.area = area;
  if (side_by_side) {
    // One column is kept for the separator. For W 80 the left cell gets 39 columns.
    g.half = (W - 1) / 2;
    g.left_text = g.half > diff_view::kCellGutter ? g.half - diff_view::kCellGutter : 0;
    g.right_text = W > g.half + 1 + diff_view::kCellGutter ? W - g.half - 1 - diff_view::kCellGutter : 0;
    std::size_t widest_left = 0, widest_right = 0;
    // Only the visible pair rows set the widest text, and each side clamps its own sideways offset
    // against it.
    for (const Row& r : rows)
      if (r.pair) {
        widest_left = std::max(widest_left, r.pieces[1].width);
        widest_right = std::max(widest_right, r.pieces[4].width);
      }
    g.left_hscroll = text_view::clamp_columns(view.sbs_left_hscroll, widest_left, g.left_text);
    g.right_hscroll = text_view::clamp_columns(view.sbs_right_hscroll, widest_right, g.right_text);
  } else {
    std::size_t widest = 0;
    for (const Row& r : rows) widest = std::max(widest, r.width);
    // In the unified layout the offset is clamped against the widest visible row.
    g.hscroll = text_view::clamp_columns(view.unified_hscroll, widest, W);
  }

  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::size_t i = first + k;
    const Row& row = rows[k];
    const std::uint16_t y = static_cast<std::uint16_t>(area.y + k);
    std::optional<tui::Color> hover;
    if (list_view::hovered(look.pointer, area.row(static_cast<std::uint16_t>(k)))) hover = th.hover_bg;
    if (row.pair) {
      // Pair rows get their find marks split per side and register no click.
      draw_pair(canvas.buf, th, row, g, y, hover, finding ? pair_marks(*marks, i, row) : PairMarks{});
      continue;
    }
    std::optional<text_view::FindOverlay> found;
    // The guard covers the case where the unlimited plan yields fewer rows than the drawn one.
    if (finding && k < searched.size())
      found = find_overlay::for_row_head(*marks, FindView::CommitDetail, i, row.text(), searched[k]);
    draw_row(canvas, th, row, g, y, hover, found ? &*found : nullptr, look.focused);
  }
}

}  // namespace quor::ui::commit_detail_panel
