// Clipping, truncation and highlight overlays on lines of spans.
//
// These run for every visible row of the diff, preview and search panels each frame, so
// each makes one pass over the characters and allocates only its result. clip_spans returns
// pieces that borrow the input texts (keep the spans alive while the result is used);
// the overlays return new owned spans because they change styles.
//
// Widths come from the same walk the cell writer draws with (width.h), and clip_spans and
// truncate_to_width stop as soon as the width is used up: a cell takes a bounded number of
// zero-width characters and controls take a column, so for skip S and width W they look at
// no more than (S + W + 1) * (kMaxJoined + 1) characters of a line, however long it is.
// The skipped columns are still walked; the overlays walk the whole line.
//
// Offsets given to the overlays are byte offsets into the concatenation of the span texts.
// A character is marked when its first byte is, so ranges that end inside a character never
// split it.
//
//   clip_spans([ "abc", "def" ], skip 2, width 3)  ->  [ "c", "de" ]
//   clip_spans([ "日本" ], skip 1, width 9)         ->  [ "本" ]   (a straddling wide
//                                                                  character goes whole)
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "tui/style.h"
#include "tui/text.h"

namespace quor::tui {

using ByteRange = std::pair<std::size_t, std::size_t>;  // [first, second)

// The line from column `skip` onward, at most `width` columns, each piece in the style of the
// span it came from. A wide character straddling the skip boundary is dropped whole, with
// the marks on it; one that does not fit ends its span's contribution, but a following span
// may still add a narrow one.
std::vector<SpanRef> clip_spans(std::span<const Span> spans, std::size_t skip, std::size_t width);
std::vector<SpanRef> clip_spans(std::span<const SpanRef> spans, std::size_t skip, std::size_t width);

// The longest prefix (on a character boundary) whose display width is at most `max_width`.
// No ellipsis; zero-width characters at the start survive a maximum of 0.
std::string_view truncate_to_width(std::string_view text, std::size_t max_width);

// Marks the matched parts: a piece inside `current` is "current", else inside any of
// `ranges` is "match". A "current" piece gets `current_bg`. A "match" piece gets `match_bg`,
// or reverse video when its span has a background of its own (so that the match still shows
// on a coloured diff line, and the current one still differs from it). With no ranges the
// spans come back unchanged.
std::vector<Span> overlay_match_highlight(std::span<const Span> spans, const std::vector<ByteRange>& ranges,
                                          std::optional<ByteRange> current, Color match_bg, Color current_bg);

// Reverse video on the characters starting in [start, end). Nothing changes unless
// start < end.
std::vector<Span> overlay_selection_highlight(std::span<const Span> spans, std::size_t start, std::size_t end);

}  // namespace quor::tui
