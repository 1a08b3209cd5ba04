#include "ui/files/tree_edit_view.h"

#include <algorithm>
#include <string>

#include "core/i18n.h"
#include "core/utf8.h"
#include "tui/width.h"
#include "ui/files/tree_edit_texts.h"
#include "ui/widgets/text_view.h"

namespace quor::ui::tree_edit_view {

namespace {

using tui::Style;

constexpr std::size_t kEditErrorBg = 14, kSelectedBg = 6, kPanelFg = 15, kMutedFg = 16;

i18n::Text placeholder(TreeEditMode mode) {
  switch (mode) {
    case TreeEditMode::NewFolder: return tree_edit_texts::kNewFolderName;
    case TreeEditMode::Rename: return tree_edit_texts::kNewName;
    default: return tree_edit_texts::kNewFileName;
  }
}

}  // namespace

std::optional<EditPlacement> placement(const App& app) {
  const TreeEditState& e = app.files.tree_edit;
  if (!e.active) return std::nullopt;
  const auto& rows = app.files.tree.entries();
  EditPlacement p;
  p.lines = e.error ? 2 : 1;
  const bool anchored = e.anchor && *e.anchor < rows.size();
  if (e.mode == TreeEditMode::Rename) {
    if (!anchored) return std::nullopt;
    p.at = *e.anchor;
    p.replaced = 1;
    p.depth = rows[*e.anchor].depth;
  } else if (anchored) {
    const files::TreeEntry& r = rows[*e.anchor];
    p.at = *e.anchor + 1;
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

void render_edit_row(tui::Buffer& buf, const App& app, tui::Rect line, std::size_t depth) {
  const Theme& th = app.theme;
  const TreeEditState& e = app.files.tree_edit;
  const Style base = Style{}.bg_(th[kSelectedBg]);
  const Style text = base.fg_(th[kPanelFg]);
  Style cursor = text;
  cursor.add_modifier(tui::Modifier::Reversed);
  text_view::fill(buf, line.x, line.y, line.width, base);

  std::uint16_t x = line.x;
  auto put = [&](std::string_view s, const Style& st) {
    if (x < line.right()) x = buf.set_stringn(x, line.y, s, line.right() - x, st);
  };
  put(std::string(std::min<std::size_t>(depth, line.width / 2 + 1) * 2, ' '), base);
  put(e.mode == TreeEditMode::NewFolder ? "▸ " : "  ", base.fg_(th[kMutedFg]));
  if (e.buffer.empty()) {
    put(" ", cursor);
    put(i18n::t(placeholder(e.mode)), base.fg_(th[kMutedFg]));
    return;
  }
  std::size_t at = std::min(e.cursor, e.buffer.size());
  std::string_view all = e.buffer;
  // A name longer than the line scrolls so the cursor stays in view: leading characters are
  // left out until the text before the cursor and the cursor cell fit.
  const std::size_t room = x < line.right() ? line.right() - x : 0;
  std::size_t before = tui::str_width(all.substr(0, at));
  while (before + 1 > room && at > 0) {
    tui::GlyphWalker walk(all);
    walk.next();
    const std::size_t skip = walk.offset() > 0 ? walk.offset() : 1;
    all.remove_prefix(std::min(skip, all.size()));
    at -= std::min(skip, at);
    before = tui::str_width(all.substr(0, at));
  }
  put(all.substr(0, at), text);
  if (at >= all.size()) {
    put(" ", cursor);
    return;
  }
  const std::size_t len = std::max<std::size_t>(1, utf8::decode(all, at).len);
  put(all.substr(at, len), cursor);
  put(all.substr(at + len), text);
}

void render_edit_error(tui::Buffer& buf, const App& app, tui::Rect line) {
  const Theme& th = app.theme;
  const TreeEditState& e = app.files.tree_edit;
  if (!e.error) return;
  const Style st = Style{}.fg_(th[kPanelFg]).bg_(th[kEditErrorBg]);
  text_view::fill(buf, line.x, line.y, line.width, st);
  buf.set_stringn(line.x, line.y, "  ✖ " + i18n::tree_edit_error(e.error->kind, e.error->name), line.width, st);
}

bool draw_delete_prompt(tui::Buffer& buf, const App& app, tui::Rect row) {
  const auto& p = app.files.tree_delete_pending;
  if (!p || app.active_tab != Tab::Files) return false;
  const Theme& th = app.theme;
  std::uint16_t x = row.x;
  auto put = [&](std::string_view s, const Style& st) {
    if (x < row.right()) x = buf.set_stringn(x, row.y, s, row.right() - x, st);
  };
  put(i18n::t(p->permanent ? tree_edit_texts::kDeleteBadge : tree_edit_texts::kTrashBadge),
      Style{}.fg_(tui::colors::White).bg_(th[kEditErrorBg]).bold());
  put(i18n::tree_delete_confirm_prompt(p->name, p->is_dir, p->permanent), Style{}.fg_(th[kPanelFg]).bold());
  return true;
}

}  // namespace quor::ui::tree_edit_view
