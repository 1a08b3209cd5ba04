#include "ui/git/diff_panel.h"

#include "core/i18n.h"
#include "ui/widgets/diff_view.h"

namespace quor::ui::diff_panel {

void render(tui::Frame& frame, const GitState& git, DiffView& view, const PanelLook& look, tui::Rect area) {
  diff_view::render_diff(frame, look.theme, git.highlighted_diff ? &*git.highlighted_diff : nullptr, view, area,
                         i18n::t(i18n::Msg::select_file_for_diff), look.focused, look.find);
}

}  // namespace quor::ui::diff_panel
