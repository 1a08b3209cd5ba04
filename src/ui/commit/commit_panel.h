// The commit panel, drawn over the Git tab's main area while it is open: a title row with the
// amend toggle and the commit button, the subject's length against 50 (marked past 72), the
// message wrapped at the panel's width with a rule under the subject, git's words after a
// failure in a scrollable area, and a footer with what the commit will contain.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/commit/commit_tab.h"
#include "tui/terminal.h"
#include "ui/base/panel.h"

namespace quor::ui::commit_panel {

// The footer: "3 files staged · on main" and what amending or a merge adds to it.
std::string footer_text(const CommitState& c);
// The subject's length meter: "23/50", and " > 72" past 72 columns.
std::string subject_meter(const CommitState& c);

// Draws the panel in `area`; `scroll` is the editor's first row shown (kept so the cursor
// stays in view) and `wrap_width` the width wrapped at, both written back.
void render(tui::Frame& frame, HitTestRegistry& hits, const CommitState& c, std::size_t& scroll,
            std::uint16_t& wrap_width, const PanelLook& look, tui::Rect area);

}  // namespace quor::ui::commit_panel
