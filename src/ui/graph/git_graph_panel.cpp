#include "ui/graph/git_graph_panel.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "core/i18n.h"
#include "git/graph.h"
#include "tui/buffer.h"
#include "tui/width.h"
#include "ui/widgets/find_overlay.h"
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

std::string right_aligned(std::string text, std::size_t width) {
  const std::size_t w = tui::str_width(text);
  if (w < width) text.insert(0, width - w, ' ');
  return text;
}

Value oid_arg(const std::string& oid) { return Value(Value::Map{{"oid", Value(oid)}}); }

std::int64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return now;
}

}  // namespace

tui::Style label_style(graph_text::LabelKind kind, const Theme& th) {
  switch (kind) {
    case graph_text::LabelKind::Head: return tui::fg(th[18]).bg_(colors::Cyan).bold();
    case graph_text::LabelKind::Branch: return tui::fg(th[18]).bg_(colors::Green).bold();
    case graph_text::LabelKind::Remote: return tui::fg(colors::White).bg_(colors::DarkGray).bold();
    case graph_text::LabelKind::Tag: break;
  }
  return tui::fg(th[18]).bg_(colors::Yellow).bold();
}

std::vector<Span> build_row(const GraphState& graph, const Theme& th, std::size_t index, std::uint16_t width,
                            bool hovered, std::int64_t now, bool focused) {
  const GitGraphState& g = graph.git_graph;
  const GraphRow& row = g.rows[index];
  const bool range = g.range_active();
  std::vector<Span> spans;
  spans.reserve(row.cells.size() + 12);

  if (range && index == *g.anchor) spans.push_back(Span::styled(std::string(kRangeMarker), tui::fg(th[17])));

  const bool head = g.head_oid && *g.head_oid == row.commit.id;
  const auto glyphs = git::render_lane_chars(row.cells);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    Style s = tui::fg(lane_colour(i));
    if (row.cells[i].kind == git::LaneCell::Kind::CommitNode) s = head ? s.bold() : s.dim();
    spans.push_back(Span::styled(std::string(glyphs[i]), s));
  }
  spans.push_back(Span::raw(" "));
  spans.push_back(Span::styled(row.commit.short_id, tui::fg(colors::Yellow).dim()));
  spans.push_back(Span::raw(" "));

  const bool wide = width >= kWideList;
  if (wide) {
    spans.push_back(Span::styled(graph_text::fit_field(row.commit.author, kAuthorField), tui::fg(th[17])));
    spans.push_back(Span::raw(" "));
    spans.push_back(
        Span::styled(right_aligned(graph_text::relative_time_at(now, row.commit.time), kAgeField), tui::fg(th[16])));
    spans.push_back(Span::raw(" "));
  }
  if (auto it = g.refs.find(row.commit.id); it != g.refs.end()) {
    for (const RefLabel& l : it->second) {
      graph_text::LabelText label = graph_text::ref_label(l);
      spans.push_back(Span::styled(std::move(label.text), label_style(label.kind, th)));
      spans.push_back(Span::raw(" "));
    }
  }

  const std::size_t reserved = wide ? 40 : 14;
  std::string summary = row.commit.summary;
  graph_text::truncate_in_place(summary, width > reserved ? width - reserved : 0);
  spans.push_back(Span::styled(std::move(summary), tui::fg(th[15])));

  const bool selected = index == g.selected;
  const bool in_range = range && index >= std::min(*g.anchor, g.selected) && index <= std::max(*g.anchor, g.selected);
  // The selected commit is one bar in the selection's colours, as on the other tabs' lists
  // (quieter while the details have the focus); the rest of a range is tinted and keeps the
  // lanes' colours. A reference label keeps its own background: its text is chosen to read
  // on that.
  const Theme::RowLook& bar = th.selected_row(focused);
  for (Span& s : spans) {
    if (selected) {
      if (!s.style.bg) {
        s.style.bg = bar.bg;
        s.style.fg = bar.fg;
      }
      if (in_range) s.style.add_modifier(tui::Modifier::Bold);
    } else if (in_range) {
      if (!s.style.bg) s.style.bg = th[focused ? 6 : 7];
    } else if (hovered && !s.style.bg) {
      s.style.bg = th[7];
    }
  }
  return spans;
}

void render(const Canvas& canvas, const GraphState& graph, CommitListView& view, const PanelLook& look,
            tui::Rect area) {
  if (area.is_empty()) return;
  const GitGraphState& g = graph.git_graph;
  tui::Buffer& buf = canvas.buf;
  const Theme& th = look.theme;
  if (g.rows.empty()) {
    const RequestSlot& slot = graph.graph_slot;
    // A history that could not be read says why; one still on its way says nothing yet.
    if (slot.error)
      buf.set_stringn(area.x, area.y, "  " + tui::one_line(*slot.error), area.width, tui::fg(colors::Red));
    else if (!slot.in_flight || g.head_known)
      buf.set_stringn(area.x, area.y, i18n::t(i18n::Msg::no_commits), area.width, tui::fg(th[16]));
    return;
  }

  // The selection is brought into view only when it changed since the last draw.
  if (view.scroll_follow != g.selected) view.list.follow_cursor = true;
  view.scroll_follow = g.selected;
  const list_view::Window win = list_view::place(view.list, g.rows.size(), area.height, g.selected);

  const std::int64_t now = now_seconds();
  for (std::size_t i = 0; i < win.count; ++i) {
    const std::size_t index = win.first + i;
    const tui::Rect line = area.row(static_cast<std::uint16_t>(i));
    const bool hovered = list_view::hovered(look.pointer, line);
    const std::vector<Span> spans = build_row(graph, th, index, area.width, hovered, now, look.focused);
    std::vector<tui::SpanRef> refs(spans.begin(), spans.end());
    const std::uint16_t end = buf.set_spans(line.x, line.y, refs, line.width);
    if (look.find)
      find_overlay::paint_list_row(buf, find_overlay::Marks{*look.find, th}, FindView::CommitList, index, line, refs,
                                   refs.size() - 1, g.rows[index].commit.summary, find_overlay::Drawn::Head);
    const std::string& oid = g.rows[index].commit.id;
    canvas.hits.add(line.x, line.y, static_cast<std::uint16_t>(end - line.x), 1,
                    click::Command{Command{"git.selectCommit", oid_arg(oid)}, std::nullopt,
                                   Command{"git.graph.extendToCommit", oid_arg(oid)}});
  }
}

}  // namespace quor::ui::git_graph_panel
