// Syntax colouring of the lines of one file, for the preview and for diffs.
//
// A thin layer over the grammar library: pick a grammar from the path (extension through a
// small alias table, then the whole file name) or from the first line (#! interpreter or an
// editor mode line), run one highlighting state over the lines in order so that an open
// comment or string carries into the next line, and turn the library's text styles into our
// own two palettes, "OneHalfDark" and "OneHalfLight".
//
//   highlight_file("app.mjs", {"const x = 1; // one"}, true)
//     -> [ [(purple,"const"), (text," x = "), (yellow,"1"), (text,"; "), (comment,"// one")] ]
//
// Trade-offs:
//  - Grammar sets are per thread (one per worker, built on first use, ~5 ms) because the
//    library's repository is not safe to share; nothing else is shared but constant tables.
//  - The library's cost grows with the square of a line's length, so a line longer than
//    kMaxColouredLineBytes is left as one plain token and the state is reset after it: a
//    minified bundle costs microseconds instead of minutes, at the price of maybe
//    mis-colouring the lines right after it.
//  - Tokens carry only a foreground colour and bold / italic / underlined; backgrounds are
//    left to the caller (diff lines lay their own under the tokens). Neighbouring pieces
//    that look the same are one token. An empty line has no tokens; a line that is not
//    coloured is one token with the default (empty) style.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tui/style.h"

namespace quor::highlight {

// One coloured piece of a line; the texts of a line's tokens concatenate to the line.
using Token = std::pair<tui::Style, std::string>;
using TokenLine = std::vector<Token>;

// Lines longer than this (in bytes) are not coloured; the line after one starts afresh.
inline constexpr std::size_t kMaxColouredLineBytes = 4096;

// One entry per input line, or nothing when no grammar fits the file. Never throws; safe to
// call from several threads at once.
std::optional<std::vector<TokenLine>> highlight_file(std::string_view path, const std::vector<std::string>& lines,
                                                     bool dark);

// The name of the grammar highlight_file would use for this path and first line (e.g.
// "JavaScript", "Bash", "Makefile"), or nothing. Exposed for callers that want to label a
// view and for tests.
std::optional<std::string> grammar_for(std::string_view path, std::optional<std::string_view> first_line);

// The colours of one of our two themes ("OneHalfDark" when dark, else "OneHalfLight").
struct Palette {
  tui::Color text, comment, red, green, yellow, blue, purple, cyan;
};
const Palette& palette(bool dark);

}  // namespace quor::highlight
