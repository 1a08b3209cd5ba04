/*
 * Draws the Files tab's right-click menu as a bordered box sized by its labels. menu_rect derives
 * the box from the widest label and the item count, clamped into the screen. render draws through
 * menu_rect, first registering a screen-wide close region, then one region per drawn item row
 * carrying that item's id.
 */
#include "ui/files/context_menu_panel.h"

#include <algorithm>
#include <string>

#include "core/i18n.h"
#include "tui/buffer.h"
#include "tui/widgets.h"
#include "tui/width.h"
#include "ui/widgets/list_view.h"
#include "ui/widgets/text_view.h"

namespace quor::ui::context_menu_panel {

namespace {

constexpr i18n::Text kMenuNewFile{"New File", "新建文件"};
constexpr i18n::Text kMenuNewFolder{"New Folder", "新建文件夹"};
constexpr i18n::Text kMenuRename{"Rename", "重命名"};
constexpr i18n::Text kMenuDelete{"Delete", "删除"};
constexpr i18n::Text kMenuReveal{"Reveal in file manager", "在文件管理器中显示"};

using tui::Style;

// The command argument {"item": n}, n being the enum's underlying number.
Value item_arg(ContextMenuItem item) {
  return Value(Value::Map{{"item", Value(static_cast<unsigned long long>(item))}});
}

}  // namespace

std::string_view label(ContextMenuItem item) {
  switch (item) {
    case ContextMenuItem::NewFile: return i18n::t(kMenuNewFile);
    case ContextMenuItem::NewFolder: return i18n::t(kMenuNewFolder);
    case ContextMenuItem::Rename: return i18n::t(kMenuRename);
    case ContextMenuItem::Delete: return i18n::t(kMenuDelete);
    case ContextMenuItem::Reveal: return i18n::t(kMenuReveal);
  }
  // Reached only for a value outside the enumerators; the label is then empty.
  return {};
}

tui::Rect menu_rect(const ContextMenuState& menu, tui::Rect screen) {
  std::size_t widest = 0;
  for (ContextMenuItem item : menu.items) widest = std::max(widest, tui::str_width(label(item)));
  // Six is the two spaces each side of a label plus two border columns: a widest label of 8
  // columns, as in "New File", gives 14.
  const std::uint16_t w = tui::sat_u16(std::min<std::size_t>(widest + 6, screen.width));
  // Two lines for the top and bottom borders.
  const std::uint16_t h = tui::sat_u16(std::min<std::size_t>(menu.items.size() + 2, screen.height));
  // The click column is pulled left just enough for the box to end by the screen's right edge, but
  // never past its left edge: with screen.right() at 80 and w 14, a click at 75 gives min(75, 66)
  // = 66.
  const std::uint16_t x = std::max(screen.x, std::min<std::uint16_t>(menu.x, tui::sat_u16(screen.right() - w)));
  const std::uint16_t y = std::max(screen.y, std::min<std::uint16_t>(menu.y, tui::sat_u16(screen.bottom() - h)));
  return tui::Rect{x, y, w, h};
}

void render(const Canvas& canvas, const ContextMenuState& menu, const PanelLook& look, tui::Rect screen) {
  if (!menu.is_open) return;
  tui::Buffer& buf = canvas.buf;
  const Theme& th = look.theme;
  const tui::Rect area = menu_rect(menu, screen);

  canvas.hits.add(screen.x, screen.y, screen.width, screen.height,
                  click::Command{Command{"files.closeContextMenu", {}}, {}});
  // Clears the box's cells before the border is drawn on them.
  tui::render_clear(area, buf);
  tui::Block block = tui::Block::bordered();
  block.border_style = Style{}.fg_(th.border).bg_(th.bar_bg);
  block.style = Style{}.bg_(th.bar_bg);
  tui::render_block(block, area, buf);
  const tui::Rect inner = block.inner(area);

  // Items beyond the inner height on a short screen are neither drawn nor clickable.
  for (std::size_t i = 0; i < menu.items.size() && i < inner.height; ++i) {
    const tui::Rect line = inner.row(static_cast<std::uint16_t>(i));
    // The keyboard selection and a hovered line can both be lit at once.
    const bool lit = i == menu.selected_item || list_view::hovered(look.pointer, line);
    Style st = Style{}.fg_(th.text).bg_(lit ? th.marked_bg : th.bar_bg);
    if (lit) st = st.bold();
    // Fills the whole line first, so the background reaches the border past the label.
    text_view::fill(buf, line.x, line.y, line.width, st);
    // The label is padded two spaces each side and cut to the line width.
    buf.set_stringn(line.x, line.y, "  " + std::string(label(menu.items[i])) + "  ", line.width, st);
    canvas.hits.add(line.x, line.y, line.width, 1,
                    click::Command{Command{"files.contextMenuItem", item_arg(menu.items[i])}, {}});
  }
}

}  // namespace quor::ui::context_menu_panel
