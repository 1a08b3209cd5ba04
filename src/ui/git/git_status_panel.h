// The Git tab's sidebar: push state, prompts, the view switch and the two change sections.
//
// Immediate mode: every frame turns the Git tab's state into the panel's list of rows (plain
// data: styled spans plus the click commands they carry), draws the visible window of it and
// registers one click region per clickable span. Nothing is cached between frames; the only
// state is the feature's (GitStatusState: the list's view, folds, prompts), so the panel can
// never disagree with the status it shows. The tree view's rows are built once per status reply (GitTab's
// staged_tree / unstaged_tree); a frame only walks them. With thousands of changed files, file and
// folder rows stay a few words each in a RowList and become full Rows (spans, texts,
// argument maps) only when drawn; `build_rows` builds them all for callers that want the
// whole text.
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
// (boolean), naming the Git tab's actions (ui/git/git_actions.cpp). A span's own command wins
// over its row's, so the "+" of a file row stages while the rest of the row selects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/hit_test.h"
#include "app/base/theme.h"
#include "app/git/git_tab.h"
#include "core/value.h"
#include "git/path_tree.h"
#include "git/status.h"
#include "tui/rect.h"
#include "tui/style.h"
#include "tui/terminal.h"
#include "ui/base/panel.h"
#include "ui/widgets/list_view.h"

namespace quor::ui::git_status_panel {

// The panel's lines are the shared list's clickable rows; a file row's `item` is its position
// in staged_files followed by unstaged_files (the row number in-view find uses for this view).
using RowSpan = list_view::Span;
using Row = list_view::Row;

// A button at the right edge of a section header.
struct HeaderAction {
  std::string label;
  std::string command;
  Value args;  // null: no arguments
  tui::Color color;
  bool optional = false;  // left out when the row has no room for it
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

// What file_row and dir_row need to know about their section.
struct SectionLook {
  const Theme* theme = nullptr;
  bool staged = false;
  std::size_t w = 0;  // truncation width: panel width - 10
  // The sidebar has the keyboard focus: the selected row is drawn in the selection colour,
  // else in the quieter hover colour, so the user sees which panel the keys go to.
  bool focused = true;
};

// The panel's rows in order, file and folder rows kept as a few words each and built into
// full Rows only when asked for. With ten thousand changed files a frame draws fifty rows;
// building every row's spans and commands would cost far more than the drawing itself.
class RowList {
 public:
  RowList(const GitState& git, const Theme& theme, bool focused, std::uint16_t width);

  std::size_t size() const { return rows_.size(); }
  // Row i, built now.
  Row row(std::size_t i) const;
  std::vector<Row> build_all() const;

  std::size_t truncation_width() const { return w_; }
  // The row of the selected file, when it is shown.
  std::optional<std::size_t> selected_row() const { return selected_; }
  void push(Row row);
  // `file_index` absent: looked up when the row is built (tree rows, whose order differs
  // from the list's).
  void push_file(const git::FileEntry& entry, std::string_view name, std::size_t depth, bool staged, bool selected,
                 std::optional<std::size_t> file_index);
  void push_dir(std::string_view name, std::string_view path, std::size_t depth, bool staged, bool collapsed);

 private:
  enum class Kind : std::uint8_t { Built, File, Dir };
  struct Pending {
    Kind kind = Kind::Built;
    bool staged = false, selected = false, collapsed = false, has_index = false;
    std::uint32_t depth = 0;
    std::size_t index = 0;  // Built: into built_; File: the file_index when has_index
    const git::FileEntry* entry = nullptr;
    std::string_view name, path;
  };
  std::optional<std::size_t> file_index_of(const Pending& p) const;

  const GitState& git_;
  const Theme& theme_;
  bool focused_;
  std::size_t w_;
  std::vector<Pending> rows_;
  std::vector<Row> built_;
  std::optional<std::size_t> selected_;
};

// Limit 0: empty. Wider than `limit` columns: the longest prefix of at most limit - 1 columns
// and "…". Measured in display columns (a wide character takes two).
void truncate_in_place(std::string& text, std::size_t limit);

// "⌄ Title  N", filler, then " Action " buttons; a click elsewhere on the row toggles.
Row section_header(const Theme& theme, const SectionHeader& header);
// The file rows of one section (list or tree view, by git.status.tree_mode; the tree view
// walks the rows built with the lists, git.staged_tree / unstaged_tree), appended.
// `first_index` is the file_index of the section's first list entry.
void render_files(const GitState& git, bool staged, std::size_t first_index, RowList& out);
// A file: indent, name (cut from the left with "..." when long), counts, letter, toggle, discard.
Row file_row(const git::FileEntry& entry, std::string_view name, std::string_view indent, bool selected,
             const SectionLook& look);
// A folder in tree view: fold mark, "name/", folder stage toggle and folder discard.
Row dir_row(std::string_view name, std::string_view path, std::size_t depth, bool collapsed, const SectionLook& look);

// The whole panel for a sidebar `width` columns wide: every row built. `focused`: the sidebar
// has the keyboard focus.
std::vector<Row> build_rows(const GitState& git, const Theme& theme, std::uint16_t width, bool focused = true);
// The same rows, built on demand (what render uses).
RowList plan_rows(const GitState& git, const Theme& theme, std::uint16_t width, bool focused = true);
// Draws the rows from the (clamped, stored back) scroll offset of `view` and registers click
// regions.
void render(const Canvas& canvas, const GitState& git, ListView& view, const PanelLook& look, tui::Rect area);

}  // namespace quor::ui::git_status_panel
