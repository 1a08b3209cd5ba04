/*
 * Draws two body pieces the tabs share: a sidebar frame with only a right border, and the centred
 * not-a-repository message with a blank line above each of its two text lines.
 */
#include "ui/widgets/body.h"

#include <string>

#include "core/i18n.h"
#include "tui/widgets.h"

namespace quor::ui {

// The returned rectangle excludes the border column, so content drawn inside it leaves the border
// intact.
tui::Rect bordered_sidebar(tui::Buffer& buf, const Theme& theme, tui::Rect area) {
  tui::Block block;
  block.borders = tui::Borders::Right;
  block.border_style = tui::Style{}.fg_(theme.border);
  tui::render_block(block, area, buf);
  return block.inner(area);
}

void render_no_repo(tui::Buffer& buf, const Theme& theme, tui::Rect body) {
  using i18n::Msg;
  tui::Paragraph p;
  p.lines = {
      tui::Line::raw(""), tui::Line::styled(std::string(i18n::t(Msg::not_a_repo)), tui::Style{}.fg_(theme.text).bold()),
      tui::Line::raw(""), tui::Line::styled(std::string(i18n::t(Msg::not_a_repo_hint)), tui::Style{}.fg_(theme.muted))};
  p.alignment = tui::Alignment::Center;
  p.block = tui::Block{};
  tui::render_paragraph(p, body, buf);
}

}  // namespace quor::ui
