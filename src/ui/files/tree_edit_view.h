// The file operations in the Files tab's drawing: the inline editor's lines among the tree's
// rows, and the delete prompt in the status line.
//
//   ▾ src             row 0        the editor of a new file in src: lines 1 and 2 are the
//       new.txt█      edit row     editor's, so row 1 of the tree is drawn on line 3
//     ✖ `new.txt` already exists
//     main.cpp        row 1
//
// The editor's lines are placed by arithmetic on the row indices (EditPlacement): nothing is
// built per row, so a frame's cost stays that of the lines it shows.
//
// The error line wraps: a sidebar is often narrower than the message (a long name, or the
// Chinese texts at two columns a character), and a refusal whose end is cut off does not say
// what was refused. Its lines break after the last space that fits, or inside a word longer
// than the line, and continue under the message's first column:
//
//     ✖ `a-rather-long-name.txt`
//       already exists
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/base/theme.h"
#include "app/files/files_tab.h"
#include "tui/buffer.h"
#include "tui/rect.h"

namespace quor::ui::tree_edit_view {

// Where the editor's lines go among the display lines of the tree.
struct EditPlacement {
  std::size_t at = 0;        // first display line of the editor
  std::size_t lines = 1;     // the edit row, and the error's lines when there is one
  std::size_t replaced = 0;  // tree rows drawn as the edit row instead (1 for a rename)
  std::size_t depth = 0;
};

// None when no editor is shown. `width`: the tree's columns, which the error wraps to.
std::optional<EditPlacement> placement(const FilesState& files, std::uint16_t width);

// The error shown under the editor in lines of at most `width` columns ("  ✖ " and the
// message); empty when there is no error, at least one line when there is.
std::vector<std::string> error_lines(const TreeEditState& edit, std::uint16_t width);

// Display lines for `rows` tree rows with the editor placed.
std::size_t display_count(std::size_t rows, const std::optional<EditPlacement>& p);

// What display line `line` shows: a tree row, or line `edit_line` of the editor (0 the edit
// row, 1 and on the error's lines).
struct LineContent {
  std::optional<std::size_t> row;
  std::size_t edit_line = 0;
};
LineContent line_content(std::size_t line, const std::optional<EditPlacement>& p);

// The display line of tree row `row` (the edit row for the row being renamed).
std::size_t line_of_row(std::size_t row, const std::optional<EditPlacement>& p);

// The edit row at `depth` (render_edit_row) and line `index` of the error (render_edit_error,
// wrapped to `line`'s width), each one line of `line`'s width.
void render_edit_row(tui::Buffer& buf, const TreeEditState& edit, const Theme& theme, tui::Rect line,
                     std::size_t depth);
void render_edit_error(tui::Buffer& buf, const TreeEditState& edit, const Theme& theme, tui::Rect line,
                       std::size_t index);

// The TRASH / DELETE badge and the prompt when a confirmation waits; false otherwise.
bool draw_delete_prompt(tui::Buffer& buf, const FilesState& files, const Theme& theme, tui::Rect row);

}  // namespace quor::ui::tree_edit_view
