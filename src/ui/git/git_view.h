// The Git tab on the drawing side: its two panels and its action table (keys and click
// commands, with the help rows they are listed under).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "app/git/git_tab.h"
#include "core/value.h"
#include "term/event.h"
#include "tui/terminal.h"
#include "ui/base/actions.h"
#include "ui/base/panel.h"

namespace quor::ui::git_view {

void render(tui::Frame& frame, GitTab& git, const ViewContext& vc, const BodyAreas& areas);
Ran key(GitTab& git, const term::KeyEvent& key, Side side);
Ran command(GitTab& git, std::string_view id, const Value& args, Side side);
std::span<const ActionInfo> actions();
// The status line's hints of the focused panel (add_hints).
void hints(const GitTab& git, Side side, std::vector<Hint>& out);
// The wheel over one of the panels: `lines` down (negative: up); sideways over the diff.
void scroll(GitTab& git, Side side, int lines);
void hscroll(GitTab& git, Side side, std::uint16_t column, int columns);

}  // namespace quor::ui::git_view
