// The in-view find on the status line: the prompt with its counter while the query is typed,
// then the position among the matches while n / N step through them.
//
//   /parse█                                   3/12
//    /parse  3/12  n/N
//
// The prompt takes the whole row (no toast, no hint) so the query is never pushed off by a
// message; the counter is drawn only when it fits beside the prompt.
#pragma once

#include "app/base/theme.h"
#include "app/find/find_state.h"
#include "tui/buffer.h"
#include "tui/rect.h"
#include "tui/terminal.h"

namespace quor::ui::find_status {

// Draws the find's status row when the find takes input or has matches; false otherwise.
bool draw(tui::Buffer& buf, const SearchState& find, const Theme& theme, tui::Rect row);
// While the query is typed: the terminal cursor after the prompt character, at the editing
// position, never beyond the row's last column.
void place_cursor(tui::Frame& frame, const SearchState& find, tui::Rect row);

}  // namespace quor::ui::find_status
