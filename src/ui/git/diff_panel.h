// The Git tab's main panel: the selected file's diff, drawn by the shared diff view
// (ui/widgets/diff_view.h) in the Git tab's layout, mode and scroll position.
#pragma once

#include "app/git/git_tab.h"
#include "tui/rect.h"
#include "tui/terminal.h"
#include "ui/base/panel.h"

namespace quor::ui::diff_panel {

// `view` is the Git tab's DiffView (its clamped offsets and page height are stored back).
void render(tui::Frame& frame, const GitState& git, DiffView& view, const PanelLook& look, tui::Rect area);

}  // namespace quor::ui::diff_panel
