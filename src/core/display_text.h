// Text from files and names made fit for a grid of cells, once, where it is produced.
//
// The cell writer drops control characters so that nothing can reach the terminal, but a
// dropped character is an invisible one: a tab would shift every column after it, a lone CR
// or an escape would vanish without trace. The previewed lines, the diff lines and the names
// in the tree therefore go through this module first, and whatever searches, selects or
// measures them later works on the same cleaned text that is drawn.
//
//   clean_line("a\tbc\td\r\x1b[m", 4)  ->  "a   bc  d␍␛[m"
//
// Rules:
//  - A tab becomes spaces up to the next tab stop (every `tab_width` columns), counted in
//    the columns the text takes on screen (a wide character takes two).
//  - Other C0 controls and DEL become their visible pictures (U+2400 + c, U+2421); C1
//    controls (U+0080-U+009F) and invalid UTF-8 become U+FFFD, one per maximal invalid
//    sequence, so the result is always valid UTF-8 and every character takes a column or more
//    (combining marks aside).
//  - Text without tabs, controls or invalid bytes comes back unchanged (fast path).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quor::display_text {

inline constexpr std::size_t kDefaultTabWidth = 4;

// Columns one code point takes as the cell grid draws it: 0, 1 or 2. Controls count 0.
unsigned char_columns(char32_t c);

// Tabs expanded to the next stop; everything else copied as it is (controls count 0 columns,
// invalid bytes 1, as the cell grid draws them). A tab width of 0 is taken as 1.
std::string expand_tabs(std::string_view line, std::size_t tab_width = kDefaultTabWidth);

// Controls (tab included) and DEL as their pictures, C1 controls and invalid bytes as U+FFFD.
// For names and one-line texts where a tab has no column to align to.
std::string substitute_controls(std::string_view text);

// Both at once, in one pass: tabs expanded, every other control made visible, invalid bytes
// replaced. What a previewed or diffed line is stored as.
std::string clean_line(std::string_view line, std::size_t tab_width = kDefaultTabWidth);

// The byte offset in clean_line(raw, tab_width) that corresponds to byte `raw_offset` of
// `raw` (clamped to the end), for ranges found in the raw text, such as search hits. An
// offset inside an invalid sequence maps to the start of its replacement; an offset at a tab
// maps to the first of its spaces.
std::size_t cleaned_offset(std::string_view raw, std::size_t raw_offset, std::size_t tab_width = kDefaultTabWidth);

// The other way: the byte of `raw` where the character whose cleaned form holds byte `cleaned`
// of clean_line(raw, tab_width) starts, or with Round::Up where it ends; the end of `raw` at or
// past the cleaned text's end. A character drawn as several bytes (a tab's spaces, a control's
// picture) is taken whole: a selection that starts or ends inside one includes it.
//   raw_offset("a\tb", 2, Down) == 1   raw_offset("a\tb", 2, Up) == 2   (tab width 4: "a   b")
enum class Round : unsigned char { Down, Up };
std::size_t raw_offset(std::string_view raw, std::size_t cleaned, Round round,
                       std::size_t tab_width = kDefaultTabWidth);

}  // namespace quor::display_text
