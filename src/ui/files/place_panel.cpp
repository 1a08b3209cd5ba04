/*
 * Draws the tree panel while place mode is on, turning its rows into drop targets under a banner.
 * render first works out what the pointer designates (a folder row through place_target_of_row, or
 * the root when it has no target), then uses that to colour the border and the rows, so the
 * highlight shows the same target a click would use. It registers "files.placeIntoRoot" over the
 * whole area before adding a "files.placeIntoRow" region for each row that has a target.
 * banner_text and status_line switch between the placing text and the copying text on
 * copy_slot.in_flight.
 */
#include "ui/files/place_panel.h"

#include <algorithm>
#include <cstdio>

#include "core/i18n.h"
#include "tui/widgets.h"
#include "tui/width.h"
#include "ui/files/file_tree_panel.h"
#include "ui/widgets/list_view.h"
#include "ui/widgets/text_view.h"

namespace quor::ui::place_panel {

namespace {

constexpr i18n::Text kPlaceBadge{" ❐ PLACE ", " ❐ PLACE "};
constexpr i18n::Text kCopyingBadge{" ❐ COPYING ", " ❐ COPYING "};
constexpr i18n::Text kEscCancels{" Esc cancels", " Esc 取消"};

using tui::Style;

// A copy shorter than this shows no counters: they would only flicker.
constexpr auto kProgressAfter = std::chrono::milliseconds(300);

// Example: 12 files and 1572864 bytes give "12 · 1.5 MiB " (bytes divided by 1024 × 1024, one
// decimal).
std::string progress_text(std::uint64_t files, std::uint64_t bytes) {
  char buf[64];
  const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
  std::snprintf(buf, sizeof buf, "%llu · %.1f MiB ", static_cast<unsigned long long>(files), mib);
  return buf;
}

// The row index goes in as an unsigned number under "row"; place_into_row reads it back with
// index_of.
Value row_arg(std::size_t row) { return Value(Value::Map{{"row", Value(static_cast<unsigned long long>(row))}}); }

}  // namespace

// The counters need both a running copy with a copy_control and at least kProgressAfter since
// copy_started_at; before that only the copying line shows.
std::string banner_text(const FilesState& files, Instant now) {
  if (!files.copy_slot.in_flight)
    return i18n::place_mode_banner(files.place_mode.primary_name(), files.place_mode.sources.size());
  std::string text(i18n::copying_text());
  // The counters are atomics read with relaxed order, so the file and byte counts may come from
  // slightly different moments of the copy.
  if (files.copy_control && now - files.copy_started_at >= kProgressAfter)
    text += progress_text(files.copy_control->files.load(std::memory_order_relaxed),
                          files.copy_control->bytes.load(std::memory_order_relaxed));
  return text;
}

Pointer render(const Canvas& canvas, const FilesState& files, TreeView& view, const PanelLook& look, tui::Rect area,
               Instant now) {
  tui::Buffer& buf = canvas.buf;
  const Theme& th = look.theme;
  // Where the pointer is decides the colours, so it is worked out before drawing.
  Pointer ptr;
  // An empty area returns a Pointer with inside false, so the hover timer sees the pointer as
  // outside.
  if (area.is_empty()) return ptr;
  const auto& rows = files.tree.entries();

  // rows_area is the space inside the border minus the banner line; for a 30×10 area that is 28
  // columns by 7 rows starting two lines down. The height is guarded so a zero-height inside gives
  // zero rather than wrapping.
  const tui::Rect outer_inner = tui::Rect{area}.inner({1, 1});
  const tui::Rect rows_area{outer_inner.x, tui::Rect::sat_add(outer_inner.y, 1), outer_inner.width,
                            static_cast<std::uint16_t>(outer_inner.height > 0 ? outer_inner.height - 1 : 0)};
  const list_view::Window win = list_view::place(view.list, rows.size(), rows_area.height, std::nullopt);
  if (look.pointer && area.contains(look.pointer->first, look.pointer->second)) {
    ptr.inside = true;
    const auto [px, py] = *look.pointer;
    if (rows_area.contains(px, py)) {
      // Example: with win.first 5 and the pointer two lines below rows_area's top, the row is 7;
      // rows past the visible window give no target, so the root stays designated.
      const std::size_t row = win.first + (py - rows_area.y);
      if (row < win.first + win.count) ptr.target = files.place_target_of_row(row);
    }
  }

  // The pointer is over the banner, empty space or a row without a folder target, so the root is
  // the target and every row takes marked_bg.
  const bool root_target = ptr.inside && !ptr.target;
  tui::Block block = tui::Block::bordered();
  block.border_type = tui::BorderType::Double;
  block.border_style = tui::fg(root_target ? th.marked_bg : th.accent);
  tui::render_clear(area, buf);
  tui::render_block(block, area, buf);
  const tui::Rect inner = block.inner(area);
  if (inner.is_empty()) return ptr;

  // This region covers the whole area, border and banner included; the row regions are added
  // later, over it.
  canvas.hits.add(area.x, area.y, area.width, area.height, click::Command{Command{"files.placeIntoRoot", {}}, {}});

  const Style banner = Style{}.fg_(th.on_accent).bg_(th.accent).bold();
  text_view::fill(buf, inner.x, inner.y, inner.width, banner);
  buf.set_stringn(inner.x, inner.y, banner_text(files, now), inner.width, banner);

  // With no room below the banner only the border and banner are drawn.
  if (rows_area.is_empty()) return ptr;
  if (rows.empty()) {
    buf.set_stringn(rows_area.x, rows_area.y, i18n::t(i18n::Msg::empty_label), rows_area.width, tui::fg(th.muted));
    return ptr;
  }
  // The target folder and the rows listed inside it: [target, target_end).
  std::size_t target_end = 0;
  // Example: target row 3 at depth 0 with rows 4 and 5 at depth 1 and row 6 at depth 0 gives
  // target_end 6, so rows 3–5 are lit. The scan stops at the end of the visible window.
  if (ptr.target) {
    const std::size_t depth = rows[*ptr.target].depth;
    target_end = *ptr.target + 1;
    while (target_end < rows.size() && target_end < win.first + win.count && rows[target_end].depth > depth)
      ++target_end;
  }
  for (std::size_t i = 0; i < win.count; ++i) {
    const std::size_t index = win.first + i;
    const files::TreeEntry& e = rows[index];
    const tui::Rect line = rows_area.row(static_cast<std::uint16_t>(i));
    const bool in_target = ptr.target && index >= *ptr.target && index < target_end;
    std::optional<tui::Color> bg;
    if (in_target) bg = th.accent;
    else if (root_target) bg = th.marked_bg;
    const Style name_style = in_target  ? Style{}.fg_(th.on_accent).bold()
                             : e.is_dir ? tui::fg(th.accent).bold()
                                        : tui::fg(th.muted);
    const Style muted = in_target ? Style{}.fg_(th.on_accent) : tui::fg(th.muted);
    files::TreeEntry plain = e;
    // A copy of the entry is drawn, so the shared tree rows keep their git status.
    plain.git_status.reset();  // no markers in this mode
    std::vector<tui::Span> spans = file_tree_panel::row_spans(plain, th, bg, line.width);
    for (tui::Span& s : spans) {
      // The last span is the name; the spans before it (indent, arrow) take the muted style. Every
      // span gets the row's background.
      const bool is_name = &s == &spans.back();
      s.style = is_name ? name_style : muted;
      s.style.bg = bg;
    }
    std::vector<tui::SpanRef> refs(spans.begin(), spans.end());
    const std::uint16_t end = buf.set_spans(line.x, line.y, refs, line.width);
    // Filling the rest of the line makes the target or root background run the full width.
    if (end < line.right()) text_view::fill(buf, end, line.y, line.right() - end, bg ? Style{}.bg_(*bg) : Style{});
    // The region carries the target's index, not the clicked row's.
    if (auto t = files.place_target_of_row(index))
      canvas.hits.add(line.x, line.y, line.width, 1, click::Command{Command{"files.placeIntoRow", row_arg(*t)}, {}});
  }
  return ptr;
}

bool status_line(tui::Buffer& buf, const FilesState& files, const Theme& th, tui::Rect row) {
  if (!files.place_mode.active) return false;
  const bool copying = files.copy_slot.in_flight;
  std::uint16_t x = row.x;
  auto put = [&](std::string_view text, Style s) {
    if (x < row.right()) x = buf.set_stringn(x, row.y, text, row.right() - x, s);
  };
  put(i18n::t(copying ? kCopyingBadge : kPlaceBadge), Style{}.fg_(th.on_accent).bg_(th.accent).bold());
  if (copying) {
    put(i18n::copying_text(), tui::fg(th.accent));
    put(i18n::t(kEscCancels), tui::fg(th.accent));
  } else {
    put(i18n::place_mode_hint(), tui::fg(th.accent));
  }
  return true;
}

}  // namespace quor::ui::place_panel
