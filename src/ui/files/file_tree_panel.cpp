/*
 * Draws the Files tab's sidebar each frame: a bordered area, a toolbar line of buttons, then the
 * tree's rows. The rows are placed through list_view, with tree_edit_view's inline editor and its
 * error lines interleaved. toolbar_layout picks labelled or short buttons and drops those that do
 * not fit. row_spans builds each row's indentation, fold mark, name and status marker, and
 * marker_colour colours the marker. render reads FilesState, keeps the scroll-follow state in
 * TreeView, and registers a background region under the rows, then one region per drawn row and
 * per button.
 */
#include "ui/files/file_tree_panel.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/utf8.h"
#include "tui/buffer.h"
#include "tui/width.h"
#include "ui/files/tree_edit_view.h"
#include "ui/find/find_overlay.h"
#include "ui/widgets/body.h"
#include "ui/widgets/list_view.h"
#include "ui/widgets/text_view.h"

namespace quor::ui::file_tree_panel {

namespace {

constexpr i18n::Text kNewFile{"New File", "新建文件"};
constexpr i18n::Text kNewFolder{"New Folder", "新建文件夹"};

using tui::Color;
using tui::Style;

// Each mark is two columns, kFileMark blank, so files and folders at one depth start their names
// in the same column.
constexpr std::string_view kCollapsedMark = "▸ ";
constexpr std::string_view kExpandedMark = "▾ ";
constexpr std::string_view kFileMark = "  ";

// Without labels only the icon is drawn between spaces; Refresh and CollapseAll are icon-only
// either way.
std::string button_text(Button b, bool labels) {
  switch (b) {
    case Button::NewFile: return labels ? " + " + std::string(i18n::t(kNewFile)) + " " : " + ";
    case Button::NewFolder: return labels ? " ⊞ " + std::string(i18n::t(kNewFolder)) + " " : " ⊞ ";
    case Button::Refresh: return " ↻ ";
    case Button::CollapseAll: return " ⊟ ";
  }
  return {};
}

std::string_view command_of(Button b) {
  switch (b) {
    case Button::NewFile: return "files.newFile";
    case Button::NewFolder: return "files.newFolder";
    case Button::Refresh: return "files.refreshTree";
    case Button::CollapseAll: return "files.collapseAll";
  }
  return {};
}

constexpr Button kButtons[] = {Button::NewFile, Button::NewFolder, Button::Refresh, Button::CollapseAll};

// The four buttons laid out one space apart, whether or not they fit.
std::vector<PlacedButton> lay_out(bool labels) {
  std::vector<PlacedButton> out;
  std::size_t x = 0;
  for (Button b : kButtons) {
    std::string text = button_text(b, labels);
    const std::size_t w = tui::str_width(text);
    // x and the width saturate at the 16-bit limit rather than wrap.
    out.push_back(PlacedButton{b, std::move(text), tui::sat_u16(x), tui::sat_u16(w)});
    // Each next button starts one column past the previous end, leaving the single-space gap.
    x += w + 1;
  }
  return out;
}

void draw_toolbar(const Canvas& canvas, const FilesState& files, const PanelLook& look, tui::Rect line) {
  const Theme& th = look.theme;
  tui::Buffer& buf = canvas.buf;
  // Clears the whole line first, so gaps and any room right of the buttons are blank.
  text_view::fill(buf, line.x, line.y, line.width, Style{});
  for (const PlacedButton& b : toolbar_layout(line.width)) {
    const tui::Rect r{text_view::column(line.x, b.x), line.y, b.width, 1};
    // Hover is ignored while the context menu is open, so a button under the menu does not light.
    const bool hovered = !files.context_menu.is_open && list_view::hovered(look.pointer, r);
    const Style style = tui::fg(th.text).bg_(hovered ? th.button_hover_bg : th.bar_bg).bold();
    buf.set_stringn(r.x, r.y, b.text, b.width, style);
    // Each button registers its command with no argument.
    canvas.hits.add(r.x, r.y, r.width, 1, click::Command{Command{std::string(command_of(b.button)), {}}, {}});
  }
}

Value row_arg(std::size_t row) { return Value(Value::Map{{"row", Value(static_cast<unsigned long long>(row))}}); }

}  // namespace

std::vector<PlacedButton> toolbar_layout(std::uint16_t width) {
  std::vector<PlacedButton> full = lay_out(true);
  const PlacedButton& last = full.back();
  // The labelled set is kept only if its last button ends within `width`; otherwise every button
  // falls back to its short form.
  std::vector<PlacedButton> out = std::size_t{last.x} + last.width <= width ? std::move(full) : lay_out(false);
  // A button that would end past the edge is not drawn, and neither is any after it.
  auto past =
      std::find_if(out.begin(), out.end(), [&](const PlacedButton& b) { return std::size_t{b.x} + b.width > width; });
  // Offsets only grow left to right, so removing from the first overflowing button on drops
  // exactly those past the edge.
  out.erase(past, out.end());
  return out;
}

tui::Color marker_colour(const Theme& th, char32_t m) {
  switch (m) {
    case U'A':
    case U'U':
    case U'?': return th.added;
    case U'D': return th.removed;
    // M is a fixed yellow, not a theme colour.
    case U'M': return tui::colors::Yellow;
    default: return th.muted;
  }
}

std::vector<tui::Span> row_spans(const files::TreeEntry& e, const Theme& th, std::optional<Color> bg,
                                 std::size_t width) {
  // Overrides each style's background with `bg`; when it is empty, no background is set.
  auto on_bg = [&](Style s) {
    s.bg = bg;
    return s;
  };
  std::vector<tui::Span> spans;
  spans.reserve(4);
  // Deeper than the panel is wide, the indentation alone fills it.
  const std::size_t indent = std::min(e.depth, width / 2 + 1) * 2;
  // Depth 0 adds no indentation span, so the number of spans varies from row to row.
  if (indent > 0) spans.push_back(tui::Span{std::string(indent, ' '), on_bg({})});
  const std::string_view mark = !e.is_dir ? kFileMark : e.is_expanded ? kExpandedMark : kCollapsedMark;
  spans.push_back(tui::Span{std::string(mark), on_bg(tui::fg(th.muted))});
  spans.push_back(tui::Span{e.name, on_bg(e.is_dir ? tui::fg(th.accent).bold() : tui::fg(th.text))});
  // The marker follows the name after one space.
  if (e.git_status) {
    std::string marker = " ";
    utf8::append(marker, *e.git_status);
    spans.push_back(tui::Span{std::move(marker), on_bg(tui::fg(marker_colour(th, *e.git_status)))});
  }
  return spans;
}

void render(const Canvas& canvas, const FilesState& files, TreeView& view, const PanelLook& look, tui::Rect area) {
  tui::Buffer& buf = canvas.buf;
  const Theme& th = look.theme;
  const tui::Rect inner = bordered_sidebar(buf, th, area);
  if (inner.is_empty()) return;
  draw_toolbar(canvas, files, look, inner.row(0));

  const tui::Rect rows_area{inner.x, tui::Rect::sat_add(inner.y, 1), inner.width,
                            static_cast<std::uint16_t>(inner.height - 1)};
  // No room is left below the toolbar.
  if (rows_area.is_empty()) return;
  const files::FileTree& tree = files.tree;
  const auto& rows = tree.entries();
  // The empty label is shown only when no edit is active, because the inline editor draws even in
  // an empty tree.
  if (rows.empty() && !files.tree_edit.active) {
    buf.set_stringn(rows_area.x, rows_area.y, i18n::t(i18n::Msg::empty_label), rows_area.width, tui::fg(th.muted));
    return;
  }

  const std::size_t sel = tree.selected();
  // The inline editor takes display lines of its own among the rows, and stays in view.
  const auto edit = tree_edit_view::placement(files, rows_area.width);
  std::optional<std::size_t> cursor;
  // A selection out of range gives no cursor line.
  if (sel < rows.size()) cursor = tree_edit_view::line_of_row(sel, edit);
  // During an edit the cursor is the editor's last display line, so the editor and its error lines
  // stay in view.
  if (edit) cursor = edit->at + edit->lines - 1;
  // The list follows the cursor only after the selection changed since the last frame, or while
  // editing; otherwise a wheel scroll is kept.
  if (view.last_drawn_selection != sel || edit) view.list.follow_cursor = true;
  view.last_drawn_selection = sel;
  // The count includes the editor's display lines, so the window covers rows and editor lines
  // together.
  const list_view::Window win =
      list_view::place(view.list, tree_edit_view::display_count(rows.size(), edit), rows_area.height, cursor);

  // Under the rows: a click on a line without a row selects nothing.
  canvas.hits.add(rows_area.x, rows_area.y, rows_area.width, rows_area.height,
                  click::Command{Command{"files.treeBackground", {}}, {}});
  const Theme::RowLook& selected = th.selected_row(look.focused);
  for (std::size_t i = 0; i < win.count; ++i) {
    const tui::Rect line = rows_area.row(static_cast<std::uint16_t>(i));
    const tree_edit_view::LineContent content = tree_edit_view::line_content(win.first + i, edit);
    // A line with no tree row belongs to the editor: edit_line 0 is its input row, and each later
    // one is an error line numbered from 0.
    if (!content.row) {
      if (content.edit_line == 0) tree_edit_view::render_edit_row(buf, files.tree_edit, th, line, edit->depth);
      else tree_edit_view::render_edit_error(buf, files.tree_edit, th, line, content.edit_line - 1);
      continue;
    }
    const std::size_t index = *content.row;
    std::optional<Color> bg;
    // Selection wins over hover, and hover is ignored while the context menu is open.
    if (index == sel) bg = selected.bg;
    else if (!files.context_menu.is_open && list_view::hovered(look.pointer, line)) bg = th.hover_bg;
    const std::vector<tui::Span> spans = row_spans(rows[index], th, bg, line.width);
    std::vector<tui::SpanRef> refs(spans.begin(), spans.end());
    const std::uint16_t end = buf.set_spans(line.x, line.y, refs, line.width);
    // set_spans returns the column after the text, and the rest of the line is filled so the row's
    // background spans the full width.
    if (end < line.right()) text_view::fill(buf, end, line.y, line.right() - end, bg ? tui::Style{}.bg_(*bg) : Style{});
    if (index == sel) list_view::recolour_selected(buf, line, selected);
    if (look.find)
      find_overlay::paint_list_row(buf, find_overlay::Marks{*look.find, th}, FindView::FileTree, index, line, refs,
                                   spans.size() - (rows[index].git_status ? 2 : 1), rows[index].name,
                                   find_overlay::Drawn::Head);
    // The region carries the tree entry's index, not the display line, so editor lines do not
    // shift it.
    canvas.hits.add(line.x, line.y, line.width, 1, click::Command{Command{"files.treeRow", row_arg(index)}, {}});
  }
}

}  // namespace quor::ui::file_tree_panel
