// Display width of characters and texts, in terminal columns.
//
// One function decides how many columns a character takes, and every other piece of the
// toolkit (buffer, span helpers, layout of titles) asks it, so that what is measured is
// what is drawn:
//   - C0 controls (below 0x20) and DEL..C1 (0x7F-0x9F): 0 (they are never drawn);
//   - printable ASCII: 1 (a table-free fast path, the common case);
//   - from 0xA0: the Unicode width (East Asian wide/fullwidth 2, combining and other
//     zero-width characters 0, everything else 1).
// Invalid UTF-8 counts as U+FFFD, one column, which is also what the buffer draws for it.
#pragma once

#include <cstddef>
#include <string_view>

namespace quor::tui {

// Columns taken by one code point: 0, 1 or 2.
unsigned char_width(char32_t c);

// Columns taken by a UTF-8 text: the sum of its characters' widths.
std::size_t str_width(std::string_view s);

// True for the characters no cell ever shows: C0, DEL and C1.
constexpr bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace quor::tui
