// The Git tab's sidebar: push state, prompts, the view switch and the two change sections.
//
// Immediate mode: every frame `build_rows` turns the App into a flat list of rows (plain data:
// styled spans plus the click commands they carry), and `render` draws the visible window of
// it and registers one click region per clickable span. Nothing is cached between frames;
// the only state is what App keeps (GitStatusState: scroll, folds, prompts). Rebuilding the
// whole list (and, in tree view, the changed-path tree) each frame keeps the panel trivially
// consistent with the status; the benchmark shows it stays far inside a frame even for
// ten thousand changed files.
//
//   View: list
//
//   ⌄ Staged changes  1          Unstage all  Discard all
//     docs/new.md +12 A − 
//
//   ⌄ Changes  2                   Stage all  Discard all
//     src/main.cpp +3 -1 M + ↺ 
//     notes.txt +40 U + ↺ 
//
// Commands are data: an id such as "git.stage" and a map with "path" (text) and "staged"
// (boolean). A span's own command wins over its row's, so the "+" of a file row stages while
// the rest of the row selects. The panel never touches the repository: `handle_command` and
// `handle_key` call the App operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/app.h"
#include "app/hit_test.h"
#include "app/theme.h"
#include "core/value.h"
#include "git/path_tree.h"
#include "git/status.h"
#include "tui/rect.h"
#include "tui/style.h"
#include "tui/terminal.h"

namespace quor::ui::git_status_panel {

struct RowSpan {
  std::string text;
  tui::Style style;
  std::optional<Command> on_click, on_double_click;

  RowSpan& on_click_cmd(std::string id, Value args = {});
  RowSpan& on_double_click_cmd(std::string id, Value args = {});
};

// One display line of the panel.
struct Row {
  // File rows only: the position in staged_files followed by unstaged_files (the row number
  // in-view find uses for this view).
  std::optional<std::size_t> file_index;
  std::vector<RowSpan> spans;
  // Used where a span has no command of its own.
  std::optional<Command> on_click, on_double_click;

  Row& on_click_cmd(std::string id, Value args = {});
  Row& on_double_click_cmd(std::string id, Value args = {});
  Row& add(std::string text, tui::Style style = {});
  // One empty span and no commands.
  static Row blank();
};

// A button at the right edge of a section header.
struct HeaderAction {
  std::string label;
  std::string command;
  Value args;  // null: no arguments
  tui::Color color;
};

struct SectionHeader {
  bool collapsed = false;
  std::string_view title;
  std::size_t count = 0;
  tui::Color count_color;
  std::string_view toggle_command;
  std::vector<HeaderAction> actions;
  std::uint16_t width = 0;  // the actions end at this column when everything fits
};

// What the file-row builders of one section share.
struct FilesContext {
  const Theme& theme;
  bool staged = false;
  std::size_t w = 0;                         // truncation width: panel width - 10
  std::optional<std::string_view> selected;  // the selected path, if it is this section's
  const std::vector<git::FileEntry>& list;
  std::size_t first_index = 0;               // file_index of list[0]
  const std::set<std::string>& collapsed_dirs;

  // Path -> position in `list`, for tree rows whose order differs from the list's; without
  // it `position_of` searches the list.
  const std::unordered_map<std::string_view, std::size_t>* positions = nullptr;

  std::optional<std::size_t> position_of(std::string_view path) const;
};

// Limit 0: empty. More than `limit` characters: the first limit - 1 and "…". Counts
// characters, not columns.
void truncate_in_place(std::string& text, std::size_t limit);

// "⌄ Title  N", filler, then " Action " buttons; a click elsewhere on the row toggles.
Row section_header(const Theme& theme, const SectionHeader& header);
// The file rows of one section (list or tree view, by app.git_status.tree_mode), appended.
void render_files(const App& app, bool staged, std::size_t w, std::size_t first_index, std::vector<Row>& out);
// One tree level in display order, folders recursing unless collapsed ("s:"/"u:" + path).
void walk_tree(const git::tree::Tree& level, std::size_t depth, const FilesContext& ctx, std::vector<Row>& out);
// A file: indent, name (cut from the left with "..." when long), counts, letter, toggle, discard.
Row file_row(const git::FileEntry& entry, std::string_view name, std::string_view indent, bool selected,
             const FilesContext& ctx);
// A folder in tree view: fold mark, "name/", folder stage toggle and folder discard.
Row dir_row(std::string_view name, std::string_view path, std::size_t depth, bool collapsed,
            const FilesContext& ctx);

// The whole panel for a sidebar `width` columns wide.
std::vector<Row> build_rows(const App& app, std::uint16_t width);
// Draws the rows from the (clamped, stored back) scroll offset and registers click regions.
void render(tui::Frame& frame, App& app, tui::Rect area);

// Keys "d", "n", "r", "s", "t", "u", "y", "Escape"; false when the key did nothing here and
// may do its global work.
bool handle_key(App& app, std::string_view key);
// The panel's click commands; false for ids it does not know.
bool handle_command(App& app, std::string_view id, const Value& args);

}  // namespace quor::ui::git_status_panel
