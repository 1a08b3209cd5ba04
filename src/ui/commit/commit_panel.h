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

// The footer: "3 files staged · on main" and what the commit concludes, where it goes (a new
// branch's first commit, no branch at all) and what amending adds to it.
std::string footer_text(const CommitState& c);
// The title over git's words after a failure: " git commit failed · 120 lines · … scroll ".
std::string failure_title(const CommitState& c, std::size_t lines);
// The subject's length meter: "23/50", and " > 72" past 72 columns.
std::string subject_meter(const CommitState& c);

// What drawing writes back: the editor's first row shown (kept so the cursor stays in view),
// the width wrapped at, and the first line of git's words shown (clamped to the last page).
struct Placement {
  std::size_t& scroll;
  std::uint16_t& wrap_width;
  std::size_t& failure_scroll;
};

// Draws the panel in `area`.
void render(tui::Frame& frame, HitTestRegistry& hits, const CommitState& c, const Placement& placed,
            const PanelLook& look, tui::Rect area);

}  // namespace quor::ui::commit_panel
