/*
 * Draws the tree's inline name editor, its wrapped error lines and the delete prompt on the status
 * line. placement decides where the editor sits among the tree rows: a rename replaces its anchor
 * row, a new entry goes right after its anchor. display_count, line_content and line_of_row then
 * convert between tree rows and displayed lines with the editor's lines (input plus error lines)
 * inserted. render_edit_row and render_edit_error draw those inserted lines; error_lines wraps the
 * message again for each width, so the line count and the drawing agree when both are given the
 * same width.
 */
#include "ui/files/tree_edit_view.h"

#include <algorithm>
#include <string>

#include "core/i18n.h"
#include "core/utf8.h"
#include "tui/spans.h"
#include "tui/width.h"
#include "ui/widgets/text_view.h"

namespace quor::ui::tree_edit_view {

namespace {

constexpr i18n::Text kNewFileName{"New file name…", "新文件名…"};
constexpr i18n::Text kNewFolderName{"New folder name…", "新文件夹名…"};
constexpr i18n::Text kNewName{"New name…", "新名字…"};
constexpr i18n::Text kTrashBadge{" ♻ TRASH ", " ♻ 回收站 "};
constexpr i18n::Text kDeleteBadge{" ⚠ DELETE ", " ⚠ 删除 "};

using tui::Style;

// NewFile and any mode not named here take the new-file placeholder.
i18n::Text placeholder(TreeEditMode mode) {
  switch (mode) {
    case TreeEditMode::NewFolder: return kNewFolderName;
    case TreeEditMode::Rename: return kNewName;
    default: return kNewFileName;
  }
}

constexpr std::string_view kErrorMark = "  ✖ ";
constexpr std::size_t kErrorIndent = 4;  // the mark's columns: continued lines start under the text

// The next line of `rest`, at most `room` columns: up to the last space that fits when the
// text goes on past it, else as much as fits (at least one character, so the wrap ends).
// The spaces at a break belong to neither line.
std::string_view take_line(std::string_view& rest, std::size_t room) {
  // When even the first glyph is wider than room, one glyph (at least one byte) is taken anyway,
  // so the caller's loop always advances.
  std::string_view head = tui::truncate_to_width(rest, room);
  if (head.empty()) {
    tui::GlyphWalker walk(rest);
    walk.next();
    head = rest.substr(0, std::max<std::size_t>(1, walk.offset()));
  }
  // The break moves back to the last space only when the cut falls inside a word and some text
  // precedes that space. Example: "abc def ghi" with room 6 cuts "abc de", then breaks after
  // "abc"; the rest becomes "def ghi".
  if (head.size() < rest.size() && rest[head.size()] != ' ') {
    const std::size_t space = head.rfind(' ');
    if (space != std::string_view::npos && head.find_first_not_of(' ') < space) head = head.substr(0, space);
  }
  rest.remove_prefix(head.size());
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
  return head;
}

std::vector<std::string> wrap_error(std::string_view message, std::size_t width) {
  std::vector<std::string> out;
  // At 8 columns or fewer an indent would leave too little room, so the mark is wrapped as part of
  // the text.
  if (width <= 2 * kErrorIndent) {
    // Too narrow to indent: the mark and the message as one text, cut into lines.
    const std::string all = std::string(kErrorMark) + std::string(message);
    std::string_view rest = all;
    do out.emplace_back(take_line(rest, width));
    while (!rest.empty());
    return out;
  }
  const std::size_t room = width - kErrorIndent;
  std::string_view rest = message;
  // The do-while gives at least one line even for an empty message; the first line starts with the
  // mark and the others with four spaces. Example: width 20 leaves 16 columns for the text on each
  // line.
  do {
    std::string line(out.empty() ? kErrorMark : std::string_view("    "));
    line += take_line(rest, room);
    out.push_back(std::move(line));
  } while (!rest.empty());
  return out;
}

}  // namespace

std::vector<std::string> error_lines(const TreeEditState& e, std::uint16_t width) {
  if (!e.error) return {};
  return wrap_error(i18n::tree_edit_error(e.error->kind, e.error->name), width);
}

std::optional<EditPlacement> placement(const FilesState& files, std::uint16_t width) {
  const TreeEditState& e = files.tree_edit;
  if (!e.active) return std::nullopt;
  const auto& rows = files.tree.entries();
  EditPlacement p;
  // The editor takes one input line plus one line per wrapped error line at this width.
  p.lines = 1 + error_lines(e, width).size();
  // An anchor past the end of the rows counts as no anchor: a rename then shows no editor, and a
  // new entry keeps EditPlacement's defaults.
  const bool anchored = e.anchor && *e.anchor < rows.size();
  if (e.mode == TreeEditMode::Rename) {
    if (!anchored) return std::nullopt;
    p.at = *e.anchor;
    p.replaced = 1;
    p.depth = rows[*e.anchor].depth;
  } else if (anchored) {
    const files::TreeEntry& r = rows[*e.anchor];
    p.at = *e.anchor + 1;
    // A new entry under a folder goes one level deeper; under a file it sits beside that file.
    p.depth = r.is_dir ? r.depth + 1 : r.depth;
  }
  return p;
}

std::size_t display_count(std::size_t rows, const std::optional<EditPlacement>& p) {
  if (!p) return rows;
  return rows - std::min(rows, p->replaced) + p->lines;
}

LineContent line_content(std::size_t line, const std::optional<EditPlacement>& p) {
  if (!p || line < p->at) return LineContent{line, 0};
  if (line < p->at + p->lines) return LineContent{std::nullopt, line - p->at};
  return LineContent{line - p->lines + p->replaced, 0};
}

std::size_t line_of_row(std::size_t row, const std::optional<EditPlacement>& p) {
  if (!p || row < p->at) return row;
  if (row < p->at + p->replaced) return p->at;
  return row - p->replaced + p->lines;
}

void render_edit_row(tui::Buffer& buf, const TreeEditState& e, const Theme& th, tui::Rect line, std::size_t depth) {
  const Style base = Style{}.bg_(th.marked_bg);
  const Style text = base.fg_(th.text);
  Style cursor = text;
  cursor.add_modifier(tui::Modifier::Reversed);
  text_view::fill(buf, line.x, line.y, line.width, base);

  std::uint16_t x = line.x;
  auto put = [&](std::string_view s, const Style& st) {
    if (x < line.right()) x = buf.set_stringn(x, line.y, s, line.right() - x, st);
  };
  // The indent is two columns per depth, capped at line.width / 2 + 1 levels so deep nesting
  // cannot ask for a string much wider than the line.
  put(std::string(std::min<std::size_t>(depth, line.width / 2 + 1) * 2, ' '), base);
  put(e.mode == TreeEditMode::NewFolder ? "▸ " : "  ", base.fg_(th.muted));
  // An empty name shows the cursor cell first, followed by the muted placeholder.
  if (e.buffer.empty()) {
    put(" ", cursor);
    put(i18n::t(placeholder(e.mode)), base.fg_(th.muted));
    return;
  }
  std::size_t at = std::min(e.cursor, e.buffer.size());
  std::string_view all = e.buffer;
  // A name longer than the line scrolls so the cursor stays in view: leading characters are
  // left out until the text before the cursor and the cursor cell fit.
  const std::size_t room = x < line.right() ? line.right() - x : 0;
  std::size_t before = tui::str_width(all.substr(0, at));
  // Example: room 10 and 15 columns before the cursor drops leading glyphs one at a time until at
  // most 9 columns come before the cursor. A zero-length step is forced to one byte so the loop
  // ends.
  while (before + 1 > room && at > 0) {
    tui::GlyphWalker walk(all);
    walk.next();
    const std::size_t skip = walk.offset() > 0 ? walk.offset() : 1;
    all.remove_prefix(std::min(skip, all.size()));
    at -= std::min(skip, at);
    before = tui::str_width(all.substr(0, at));
  }
  put(all.substr(0, at), text);
  // A cursor at the end of the text is drawn as a reversed blank cell.
  if (at >= all.size()) {
    put(" ", cursor);
    return;
  }
  // The cursor covers one UTF-8 sequence at `at`, at least one byte even when decoding fails.
  const std::size_t len = std::max<std::size_t>(1, utf8::decode(all, at).len);
  put(all.substr(at, len), cursor);
  put(all.substr(at + len), text);
}

void render_edit_error(tui::Buffer& buf, const TreeEditState& e, const Theme& th, tui::Rect line, std::size_t index) {
  // The wrap is redone at this line's width; an index past the last wrapped line draws nothing.
  const std::vector<std::string> lines = error_lines(e, line.width);
  if (index >= lines.size()) return;
  const Style st = Style{}.fg_(th.text).bg_(th.danger_bg);
  text_view::fill(buf, line.x, line.y, line.width, st);
  buf.set_stringn(line.x, line.y, lines[index], line.width, st);
}

bool draw_delete_prompt(tui::Buffer& buf, const FilesState& files, const Theme& th, tui::Rect row) {
  const auto& p = files.tree_delete_pending;
  // Nothing is drawn without a pending delete, so status_line can try other modes; the badge
  // depends on whether the delete is permanent.
  if (!p) return false;
  std::uint16_t x = row.x;
  auto put = [&](std::string_view s, const Style& st) {
    if (x < row.right()) x = buf.set_stringn(x, row.y, s, row.right() - x, st);
  };
  put(i18n::t(p->permanent ? kDeleteBadge : kTrashBadge), Style{}.fg_(th.text).bg_(th.danger_bg).bold());
  put(i18n::tree_delete_confirm_prompt(p->name, p->is_dir, p->permanent), Style{}.fg_(th.text).bold());
  return true;
}

}  // namespace quor::ui::tree_edit_view
