// The Git tab's main panel: the selected file's diff, drawn by the shared diff view
// (ui/widgets/diff_view.h) in the Git tab's layout, mode and scroll position, with the line
// cursor when the panel has the focus, a click region on every line (the cursor goes there;
// with Shift the line selection extends to it), the hunk buttons on each hunk header and the
// prompt of a hunk discard on the header's rule.
#pragma once

#include "app/base/hit_test.h"
#include "app/git/git_tab.h"
#include "tui/rect.h"
#include "tui/terminal.h"
#include "ui/base/panel.h"

namespace quor::ui::diff_panel {

// `view` is the Git tab's DiffView (its clamped offsets and page height are stored back).
void render(tui::Frame& frame, const GitState& git, DiffView& view, const PanelLook& look, tui::Rect area,
            HitTestRegistry& hits);
// The same, its click regions thrown away (drawing tests and benchmarks).
inline void render(tui::Frame& frame, const GitState& git, DiffView& view, const PanelLook& look, tui::Rect area) {
  HitTestRegistry scratch;
  render(frame, git, view, look, area, scratch);
}

}  // namespace quor::ui::diff_panel
