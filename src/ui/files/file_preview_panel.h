// The preview panel: one file read-only, for the Files tab and the Search tab.
//
//   src/main.cpp                        the path, bold
//   ──────────────────────────────      a rule across the width
//       1 #include <cstdio>              gutter: the line number in five columns and a space;
//       2                               then the text, coloured when the worker coloured it,
//       3 int main() {                  scrolled both ways (the gutter stays)
//
// Without content it asks for a file to be selected; a binary file shows its path and
// "(binary file)". The lines arrive cleaned (tabs expanded, controls visible) with their
// widths measured on the worker, so a frame reads only the lines it shows: the horizontal
// limit is the widest of those lines, and the offsets the keys moved freely are clamped here
// and stored back.
//
// The panel takes the preview state itself (PreviewState), not the Files tab, so the Search
// tab draws the same panel from the same state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/base/theme.h"
#include "app/files/files_tab.h"
#include "app/find/find_state.h"
#include "tui/rect.h"
#include "tui/terminal.h"
#include "tui/text.h"

namespace quor::ui::file_preview_panel {

// Columns of the gutter before the text.
inline constexpr std::size_t kGutterWidth = 6;

// The gutter of 0-based line `index`: the line number right-aligned in five columns and a
// space (more digits push it wider).
std::string gutter(std::size_t index);

// The spans of line `index` of `content`: its colouring when there is one for that line, else
// the text in the text colour. They borrow from `content`.
std::vector<tui::SpanRef> line_spans(const PreviewContent& content, std::size_t index, const Theme& theme);

// How far the text may scroll sideways: the widest of the lines [first, first + count) past
// `text_width` (0 when they all fit).
std::size_t horizontal_limit(const std::vector<std::uint32_t>& widths, std::size_t first, std::size_t count,
                             std::size_t text_width);

// Draws `preview` into `area` (one column of padding each side), marking `target` when it is
// for the file shown, and the in-view find's matches when `find` searches the preview. Stores
// the viewport height, the clamped offsets and the text's area back. With `note`, that text
// is shown instead of any preview (what the selection is when it is no file).
void render_preview(tui::Frame& frame, const Theme& theme, PreviewState& preview, const SearchPreviewTarget* target,
                    tui::Rect area, const SearchState* find = nullptr,
                    std::optional<std::string_view> note = std::nullopt);

}  // namespace quor::ui::file_preview_panel
