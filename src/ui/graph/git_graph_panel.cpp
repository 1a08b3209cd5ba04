/*
 * Draws the Graph tab's commit list and registers a click region for each drawn row. render asks
 * the shared list view which rows are visible and computes one lane window over all of them. It
 * then walks those rows in order, carrying the lane occupancy bits from row to row, so each row's
 * lane slice is cut before the bits are stepped past it. build_row_with turns a row and its slice
 * into spans and paints the selection, range and hover backgrounds; build_row does the same for
 * one row on its own. Each draw writes the view's scroll, lane scroll and followed selection back.
 */
#include "ui/graph/git_graph_panel.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "core/i18n.h"
#include "git/graph.h"
#include "tui/buffer.h"
#include "tui/width.h"
#include "ui/find/find_overlay.h"
#include "ui/widgets/list_view.h"

namespace quor::ui::git_graph_panel {

namespace {

using tui::Span;
using tui::Style;
namespace colors = tui::colors;

constexpr std::string_view kRangeMarker = "\u258c";  // ▌
constexpr std::size_t kAuthorField = 12;
constexpr std::size_t kAgeField = 4;
constexpr std::uint16_t kWideList = 60;

// Maps a lane's position colour to a terminal colour; a value outside the six cases falls back to
// cyan.
tui::Color lane_colour(std::size_t lane) {
  switch (git::lane_color(lane)) {
    case git::LaneColor::Cyan: return colors::Cyan;
    case git::LaneColor::Magenta: return colors::Magenta;
    case git::LaneColor::Green: return colors::Green;
    case git::LaneColor::Yellow: return colors::Yellow;
    case git::LaneColor::Blue: return colors::Blue;
    case git::LaneColor::Red: return colors::Red;
  }
  return colors::Cyan;
}

// Pads on the left by display width, not by bytes: "3d" in 4 columns becomes "  3d", and text
// already as wide or wider comes back unchanged.
std::string right_aligned(std::string text, std::size_t width) {
  const std::size_t w = tui::str_width(text);
  if (w < width) text.insert(0, width - w, ' ');
  return text;
}

// The "oid" argument that the select and extend click commands read back.
Value oid_arg(const std::string& oid) { return Value(Value::Map{{"oid", Value(oid)}}); }

// The list draws a footer line from this many lines up.
constexpr std::uint16_t kFooterMinHeight = 6;

// Right-aligned, muted: "lanes 41–46 of 212 · 12 of 500+"; the position alone when both do
// not fit.
void draw_footer(tui::Buffer& buf, const GitGraphState& g, const LaneWindow& lanes, std::size_t widest, const Theme& th,
                 tui::Rect line) {
  // The position comes first and is 1-based; the lane range is put in front of it only while lanes
  // are folded, and only when the combined text fits the line.
  std::string text = graph_text::list_position_text(g.selected + 1, g.rows.size(), g.complete) + ' ';
  if (lanes.folded) {
    std::string both = graph_text::lane_window_text(lanes.first + 1, lanes.first + lanes.count, widest) + " · " + text;
    if (tui::str_width(both) <= line.width) text = std::move(both);
  }
  const std::size_t w = tui::str_width(text);
  // Right-aligned when shorter than the line; otherwise the text starts at the line's left edge
  // and set_stringn cuts it off at the right edge.
  const std::uint16_t x = w < line.width ? static_cast<std::uint16_t>(line.right() - w) : line.x;
  buf.set_stringn(x, line.y, text, line.right() - x, tui::fg(th.muted));
}

std::int64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return now;
}

}  // namespace

tui::Style label_style(graph_text::LabelKind kind, const Theme& th) {
  switch (kind) {
    case graph_text::LabelKind::Head: return tui::fg(th.on_badge).bg_(colors::Cyan).bold();
    case graph_text::LabelKind::Branch: return tui::fg(th.on_badge).bg_(colors::Green).bold();
    case graph_text::LabelKind::Remote: return tui::fg(colors::White).bg_(colors::DarkGray).bold();
    case graph_text::LabelKind::Tag: break;
  }
  return tui::fg(th.on_badge).bg_(colors::Yellow).bold();
}

// A third of the width, never less than three columns: 60 columns give 20, and 8 columns give 3.
std::size_t lane_budget(std::uint16_t width) { return std::max<std::size_t>(3, width / 3); }

LaneWindow lane_window(std::size_t widest, std::uint16_t width, std::size_t lane_scroll) {
  const std::size_t budget = lane_budget(width);
  // Every lane fits, so there are no markers and the window starts at lane 0.
  if (widest <= budget) return {0, widest, false};
  // Folded: a marker column on the right, and one on the left once scrolled.
  const std::size_t first = std::min(lane_scroll, widest - (budget - 2));
  // first is clamped so the window never runs past the last lane. Unscrolled, only the right
  // marker column is reserved, so one more lane fits. Example: width 60 and widest 50 give a
  // budget of 20, and first is at most 50 - 18 = 32. At first 0 the window shows lanes 0..18 (19
  // lanes); at first 32 it shows lanes 32..49 (18 lanes).
  return {first, first == 0 ? budget - 1 : budget - 2, true};
}

namespace {

void push_lanes(std::vector<Span>& spans, const GraphRow& row, const git::LaneSlice& slice, const LaneWindow& win,
                bool head, const Theme& th) {
  // The commit node is bold on HEAD's commit and dimmed on every other row.
  auto node_style = [&](std::size_t lane) {
    const Style s = tui::fg(lane_colour(lane));
    return head ? s.bold() : s.dim();
  };
  // A marker column shows the node glyph when the row's node lies beyond that side, otherwise the
  // line glyph when lanes continue there, otherwise a blank that keeps the column.
  auto marker = [&](bool node, bool more, std::string_view node_glyph, std::string_view line_glyph) {
    if (node) spans.push_back(Span::styled(std::string(node_glyph), node_style(row.column)));
    else if (more) spans.push_back(Span::styled(std::string(line_glyph), tui::fg(th.muted)));
    else spans.push_back(Span::raw(" "));
  };
  if (win.folded && win.first > 0) marker(slice.node_left, slice.more_left, "\u00ab", "\u2039");  // « ‹
  // Only the lanes the row actually has inside the window are drawn; a row narrower than the
  // window's first lane draws none.
  const std::size_t drawn = row.width > win.first ? std::min<std::size_t>(win.count, row.width - win.first) : 0;
  for (std::size_t i = 0; i < drawn; ++i) {
    const std::size_t lane = win.first + i;
    Style s = tui::fg(lane_colour(lane));
    if (slice.cells[i].kind == git::LaneCell::Kind::CommitNode) s = node_style(lane);
    spans.push_back(Span::styled(std::string(slice.glyphs[i]), s));
  }
  // The right marker is pushed only when something lies past the right edge, so `more` is passed
  // as true.
  if (win.folded && (slice.more_right || slice.node_right)) marker(slice.node_right, true, "\u00bb", "\u203a");  // » ›
}

std::vector<Span> build_row_with(const GraphState& graph, const Theme& th, std::size_t index, std::uint16_t width,
                                 bool hovered, std::int64_t now, bool focused, const git::LaneSlice& slice,
                                 const LaneWindow& win) {
  const GitGraphState& g = graph.git_graph;
  const GraphRow& row = g.rows[index];
  const bool range = g.range_active();
  std::vector<Span> spans;
  spans.reserve(win.count + 14);

  if (range && index == *g.anchor) spans.push_back(Span::styled(std::string(kRangeMarker), tui::fg(th.accent)));

  // HEAD is recognised by commit id; this only changes how the node glyphs are styled.
  const bool head = g.head_oid && *g.head_oid == row.commit.id;
  push_lanes(spans, row, slice, win, head, th);
  spans.push_back(Span::raw(" "));
  spans.push_back(Span::styled(row.commit.short_id, tui::fg(colors::Yellow).dim()));
  spans.push_back(Span::raw(" "));

  const bool wide = width >= kWideList;
  if (wide) {
    spans.push_back(Span::styled(graph_text::fit_field(row.commit.author, kAuthorField), tui::fg(th.accent)));
    spans.push_back(Span::raw(" "));
    spans.push_back(
        Span::styled(right_aligned(graph_text::relative_time_at(now, row.commit.time), kAgeField), tui::fg(th.muted)));
    spans.push_back(Span::raw(" "));
  }
  if (auto it = g.refs.find(row.commit.id); it != g.refs.end()) {
    // Labels past the line's end are not drawn, so not made: a commit can carry 100,000 tags.
    std::size_t used = 0;
    // The width used so far counts every span already pushed. Each label then adds its own width
    // plus its trailing space, so the loop stops making labels once the row is full.
    for (const Span& s : spans) used += tui::str_width(s.text);
    for (const RefLabel& l : it->second) {
      if (used >= width) break;
      graph_text::LabelText label = graph_text::ref_label(l);
      used += tui::str_width(label.text) + 1;
      spans.push_back(Span::styled(std::move(label.text), label_style(label.kind, th)));
      spans.push_back(Span::raw(" "));
    }
  }

  // Columns held back from the summary: 40 when author and age are shown, 14 without them.
  // Example: a wide list of 80 columns leaves 40 for the summary, and a list no wider than the
  // reserve gets an empty summary.
  const std::size_t reserved = wide ? 40 : 14;
  std::string summary = row.commit.summary;
  graph_text::truncate_in_place(summary, width > reserved ? width - reserved : 0);
  spans.push_back(Span::styled(std::move(summary), tui::fg(th.text)));

  const bool selected = index == g.selected;
  // A row is in the range when it lies between anchor and selection inclusive, whichever of the
  // two comes first.
  const bool in_range = range && index >= std::min(*g.anchor, g.selected) && index <= std::max(*g.anchor, g.selected);
  // The selected commit is one bar in the selection's colours, as on the other tabs' lists
  // (quieter while the details have the focus); the rest of a range is tinted and keeps the
  // lanes' colours. A reference label keeps its own background: its text is chosen to read
  // on that.
  const Theme::RowLook& bar = th.selected_row(focused);
  // Only spans without a background of their own are recoloured, so labels keep theirs; the
  // selected row of a range is also made bold.
  for (Span& s : spans) {
    if (selected) {
      if (!s.style.bg) {
        s.style.bg = bar.bg;
        s.style.fg = bar.fg;
      }
      if (in_range) s.style.add_modifier(tui::Modifier::Bold);
    } else if (in_range) {
      // The other rows of a range use the marked background while the list has the focus, and the
      // hover background otherwise.
      if (!s.style.bg) s.style.bg = focused ? th.marked_bg : th.hover_bg;
    } else if (hovered && !s.style.bg) {
      s.style.bg = th.hover_bg;
    }
  }
  return spans;
}

}  // namespace

// Takes the lane window from this row's own width and the lane bits in force just before it, so a
// lone row can be built without the frame's shared window.
std::vector<Span> build_row(const GraphState& graph, const Theme& th, std::size_t index, std::uint16_t width,
                            bool hovered, std::int64_t now, bool focused) {
  const GitGraphState& g = graph.git_graph;
  const GraphRow& row = g.rows[index];
  const LaneWindow win = lane_window(row.width, width, g.view.lane_scroll);
  const git::LaneSlice slice = git::lane_slice(row, g.lane_index.before(g.rows, index), win.first, win.count);
  return build_row_with(graph, th, index, width, hovered, now, focused, slice, win);
}

void render(const Canvas& canvas, const GraphState& graph, CommitListView& view, const PanelLook& look,
            tui::Rect area) {
  if (area.is_empty()) return;
  const GitGraphState& g = graph.git_graph;
  tui::Buffer& buf = canvas.buf;
  const Theme& th = look.theme;
  // With no rows, the list shows the read error in red if there is one. Otherwise it shows the
  // empty message once loading is over or HEAD is known, and nothing while the first load is still
  // in flight.
  if (g.rows.empty()) {
    const RequestSlot& slot = graph.graph_slot;
    // A history that could not be read says why; one still on its way says nothing yet.
    if (slot.error)
      buf.set_stringn(area.x, area.y, "  " + tui::one_line(*slot.error), area.width, tui::fg(colors::Red));
    else if (!slot.in_flight || g.head_known)
      buf.set_stringn(area.x, area.y, i18n::t(i18n::Msg::no_commits), area.width, tui::fg(th.muted));
    return;
  }

  // The last line says where the selection is and which lanes are shown, once the list has
  // room to spare one.
  const bool footer = area.height >= kFooterMinHeight;
  // The footer takes the list's last line.
  const tui::Rect list{area.x, area.y, area.width, static_cast<std::uint16_t>(area.height - (footer ? 1 : 0))};

  // The selection is brought into view only when it changed since the last draw.
  if (view.scroll_follow != g.selected) view.list.follow_cursor = true;
  view.scroll_follow = g.selected;
  const list_view::Window win = list_view::place(view.list, g.rows.size(), list.height, g.selected);

  // One lane window for every row shown, so that lines run straight down; it follows the
  // selected commit's node when the selection moved.
  std::size_t widest = 0;
  // The widest visible row sizes the shared window, so every row on screen uses the same lanes.
  for (std::size_t i = 0; i < win.count; ++i) widest = std::max<std::size_t>(widest, g.rows[win.first + i].width);
  LaneWindow lanes = lane_window(widest, area.width, view.lane_scroll);
  // The window follows the selected node only once per selection change, so a sideways scroll by
  // the user is not undone on the next frame.
  if (view.lane_follow != g.selected && g.selected < g.rows.size()) {
    view.lane_follow = g.selected;
    const std::size_t col = g.rows[g.selected].column;
    if (lanes.folded && (col < lanes.first || col >= lanes.first + lanes.count)) {
      const std::size_t shown = lane_budget(area.width) - 2;
      // Scrolls so the column lands at the window's left edge when it lies to the left, or at its
      // right edge otherwise. Example: width 60 leaves 18 lanes shown; for column 30 the scroll
      // becomes 31 - 18 = 13, showing lanes 13..30. lane_window clamps the result.
      lanes = lane_window(widest, area.width, col < lanes.first ? col : col + 1 - std::min(col + 1, shown));
    }
  }
  // The clamped first lane is stored back, so later sideways keys start from a lane that exists.
  view.lane_scroll = lanes.first;

  // The clock is read once per frame, so every row's age is measured from the same instant.
  const std::int64_t now = now_seconds();
  // These are the lane bits as they stand before the first visible row. Each row's slice must be
  // cut before step_lanes moves the bits past that row, so the two calls below keep this order.
  git::LaneBits busy = g.lane_index.before(g.rows, win.first);
  for (std::size_t i = 0; i < win.count; ++i) {
    const std::size_t index = win.first + i;
    const tui::Rect line = list.row(static_cast<std::uint16_t>(i));
    const bool hovered = list_view::hovered(look.pointer, line);
    const git::LaneSlice slice = git::lane_slice(g.rows[index], busy, lanes.first, lanes.count);
    git::step_lanes(busy, g.rows[index]);
    const std::vector<Span> spans =
        build_row_with(graph, th, index, area.width, hovered, now, look.focused, slice, lanes);
    // refs borrow the texts of spans, which lives until the end of this iteration.
    std::vector<tui::SpanRef> refs(spans.begin(), spans.end());
    const std::uint16_t end = buf.set_spans(line.x, line.y, refs, line.width);
    // The summary is the last span, hence refs.size() - 1.
    if (look.find)
      find_overlay::paint_list_row(buf, find_overlay::Marks{*look.find, th}, FindView::CommitList, index, line, refs,
                                   refs.size() - 1, g.rows[index].commit.summary, find_overlay::Drawn::Head);
    const std::string& oid = g.rows[index].commit.id;
    // The region ends where set_spans stopped drawing, so the empty space right of a short row is
    // not part of its click region.
    canvas.hits.add(line.x, line.y, static_cast<std::uint16_t>(end - line.x), 1,
                    click::Command{Command{"git.selectCommit", oid_arg(oid)}, std::nullopt,
                                   Command{"git.graph.extendToCommit", oid_arg(oid)}});
  }
  // The footer goes on the area's last line, below the shortened list.
  if (footer) draw_footer(buf, g, lanes, widest, th, area.row(static_cast<std::uint16_t>(area.height - 1)));
}

}  // namespace quor::ui::git_graph_panel
