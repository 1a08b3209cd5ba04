/*
 * Draws the find's status row in one of two states and places the terminal cursor while the query
 * is typed. While the find takes input, `draw` writes the prompt character and query in bold. It
 * then right-aligns the counter, or the no-match message, only when it fits after the end that
 * `set_stringn` reports. While stepping, `draw` writes one muted line with the counter and the
 * navigation hint. `place_cursor` must match that layout: one column for the prompt character,
 * then the width of the query before the editing position.
 */
#include "ui/find/find_status.h"

#include <algorithm>
#include <string>

#include "core/i18n.h"
#include "tui/width.h"
#include "ui/widgets/text_view.h"

namespace quor::ui::find_status {

namespace {

std::string_view prompt_char(const SearchState& s) { return s.backward ? "?" : "/"; }

}  // namespace

bool draw(tui::Buffer& buf, const SearchState& s, const Theme& th, tui::Rect row) {
  if (row.is_empty()) return false;
  if (s.taking_input) {
    std::string prompt(prompt_char(s));
    prompt += s.query;
    const std::uint16_t end = buf.set_stringn(row.x, row.y, prompt, row.width, tui::fg(th.text).bold());
    std::string counter;
    // The index is checked against the match count, so a current index left over from a larger
    // match list shows no counter.
    if (s.current && *s.current < s.matches.size())
      counter = i18n::search_counter(*s.current, s.matches.size(), s.wrap);
    else if (s.matches.empty() && !s.query.empty()) counter = std::string(i18n::t(i18n::Msg::no_match));
    const std::size_t w = tui::str_width(counter);
    // Example: the prompt ends at column 12, the counter is 4 wide and right() is 40, so it is
    // drawn from column 36.
    if (!counter.empty() && std::size_t{end} + w <= row.right())
      buf.set_string(static_cast<std::uint16_t>(row.right() - w), row.y, counter, tui::fg(th.muted));
    return true;
  }
  if (!s.stepping()) return false;
  std::string line = " ";
  line += prompt_char(s);
  line += s.query;
  if (s.current && *s.current < s.matches.size()) {
    // The counter with its wrap note ("↻ top" after n passed the last match), so stepping
    // says when it went round.
    std::string counter = i18n::search_counter(*s.current, s.matches.size(), s.wrap);
    while (!counter.empty() && counter.back() == ' ') counter.pop_back();
    line += "  " + counter;
    line += i18n::find_nav_hint();
  } else {
    line += " ";
  }
  buf.set_stringn(row.x, row.y, line, row.width, tui::fg(th.muted));
  return true;
}

void place_cursor(tui::Frame& frame, const SearchState& s, tui::Rect row) {
  if (!s.taking_input || row.is_empty()) return;
  const std::size_t before = tui::str_width(std::string_view(s.query).substr(0, std::min(s.cursor, s.query.size())));
  // Clamped to the row's last column. With width 10 and a query 20 columns wide before the cursor,
  // the cursor goes to column 9. The row is not empty here, so width - 1 cannot wrap.
  const std::size_t col = std::min<std::size_t>(1 + before, row.width - 1u);
  frame.set_cursor(text_view::column(row.x, col), row.y);
}

}  // namespace quor::ui::find_status
