// Pieces of the body shared by the tabs: the sidebar's frame and the message shown across
// the body outside a repository.
#pragma once

#include "app/base/theme.h"
#include "tui/buffer.h"
#include "tui/rect.h"

namespace quor::ui {

// A sidebar framed by a right border in the border colour; returns the area inside it.
tui::Rect bordered_sidebar(tui::Buffer& buf, const Theme& theme, tui::Rect area);
// "Not a git repository" and its hint, centred.
void render_no_repo(tui::Buffer& buf, const Theme& theme, tui::Rect body);

}  // namespace quor::ui
