// The Graph tab's main panel: the detail of the selected commit or range, its changed files
// (list or tree), and the diff of one of them, as one scrolling list of rows.
//
//   commit 3f2a9c0e…                                  (a range: "Range · 3 commits" and its
//   Author: Ada <ada@example.com>                      commits, each a click back to it)
//   Date:   2024-01-01 00:00:00 UTC
//   Refs:    HEAD   main
//
//       Parse octal literals
//
//   Changed files (2)  [list]  t toggle
//     M src/lexer.c                                   <- click: its diff below
//     A tests/octal.c
//
//   src/lexer.c                    [unified][compact]  m/f toggle
//   ─────────────────────────────────────────────────
//                  @@ -10,3 +10,4 @@
//       10     10    int base = 10;
//                 11 + if (s[0] == '0') base = 8;
//
// Immediate mode: the rows are planned from CommitDetailState every frame, but a row becomes
// spans only when it is drawn (or when a caller asks for all of them): the header, message and
// file rows are a few words each until then, and the diff's rows come from the layout the
// worker made, so a 20,000-line whole-file diff costs the drawing of one screen. Rows are
// padded (a diff line's background up to the right edge) only when drawn, never in their text.
//
// In the unified layout the whole list scrolls sideways together (`unified_hscroll`): header,
// message and diff lines alike. Side by side, each half of a diff line scrolls on its own
// (`sbs_left_hscroll`, `sbs_right_hscroll`) and the other rows stay put.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "git/diff.h"
#include "highlight/highlight.h"
#include "tui/rect.h"
#include "tui/spans.h"
#include "tui/style.h"
#include "tui/terminal.h"
#include "ui/commands.h"

namespace quor::ui::commit_detail_panel {

struct RowSpan {
  std::string text;
  std::optional<Command> action;  // run by a click on this piece
  tui::Style style;
};

// The two halves of a side-by-side diff line. Tokens borrow from the shown file diff.
struct SbsParts {
  std::string left_text, right_text;  // empty for a side without a line
  std::optional<std::uint32_t> left_no, right_no;
  const highlight::TokenLine* left_highlight = nullptr;
  const highlight::TokenLine* right_highlight = nullptr;
  git::LineKind left_kind = git::LineKind::Context, right_kind = git::LineKind::Context;
  std::size_t left_width = 0, right_width = 0;  // display widths of the texts
};

struct Row {
  std::vector<RowSpan> spans;
  std::optional<Command> action;  // for pieces without an action of their own
  std::optional<SbsParts> sbs;    // drawn from these instead of `spans` (which hold its text)
  std::size_t width = 0;          // display width of the content: limits sideways scrolling
  std::optional<tui::Color> fill;  // drawn after the spans up to the right edge (a diff line's background)
  bool rule = false;               // a "─" line across the area (no text of its own)

  std::string text() const;
};

// The matches of in-view find on one side-by-side row (byte ranges into its spans' text),
// split into those inside the left text and inside the right text, relative to that text.
// A match reaching into a gutter or across the "│" belongs to neither side.
struct SbsRanges {
  std::vector<tui::ByteRange> left, right;
};
SbsRanges split_sbs_matches(const Row& row, const std::vector<tui::ByteRange>& matches);

// The rows of the panel in order, planned for a width (the area's, or wider when the unified
// layout is scrolled sideways). Rows are built on demand.
class RowPlan {
 public:
  RowPlan(const App& app, std::size_t width);
  RowPlan(const RowPlan&) = delete;
  RowPlan& operator=(const RowPlan&) = delete;

  std::size_t size() const { return items_.size() + diff_rows_; }
  std::size_t width() const { return w_; }
  // Row i, built now.
  Row row(std::size_t i) const;
  std::vector<Row> build_all() const;

  // The diff's rows follow the others: display rows of the file diff's layout.
  std::size_t diff_first() const { return items_.size(); }
  std::size_t diff_rows() const { return diff_rows_; }
  const HighlightedDiff* diff() const { return diff_; }
  const DiffLayout* layout() const { return layout_; }

 private:
  enum class Kind : std::uint8_t { Built, Message, RangeCommit, File, Dir };
  struct Item {
    Kind kind = Kind::Built;
    std::uint32_t depth = 0;
    bool collapsed = false;
    std::size_t index = 0;  // into built_, message lines, range commits, files or tree rows
    std::string_view name;  // files and folders
  };

  void plan_range(const RangeDetail& range);
  void plan_commit(const CommitDetail& detail);
  void plan_files(const std::vector<git::FileEntry>& files, std::optional<std::string_view> error, bool loading);
  void plan_file_diff();
  void push(Row row);

  const App& app_;
  std::size_t w_;
  std::vector<Item> items_;
  std::vector<Row> built_;
  std::vector<std::string_view> message_lines_;
  const std::vector<git::FileEntry>* files_ = nullptr;
  const std::vector<CommitFileTreeRow>* tree_ = nullptr;
  std::string file_oid_;  // the "oid" of file rows
  const HighlightedDiff* diff_ = nullptr;
  const DiffLayout* layout_ = nullptr;
  std::optional<DiffLayout> own_layout_;  // a diff made without one (by hand, in tests)
  std::size_t diff_rows_ = 0;
};

// Every row of the panel for a width (what in-view find searches, built with 65,535).
std::vector<Row> build_rows(const App& app, std::size_t width);

// One changed file: indent, status letter, name cut to w − 6; the selection background when
// it is the file whose diff is shown. Its click selects the file ("git.selectCommitFile").
Row commit_file_row(const App& app, const git::FileEntry& file, std::string_view name, std::string_view indent,
                    std::string_view oid, std::size_t w);
// The tree view's rows: folders first, then files, each folded folder hiding what is under it.
std::vector<Row> render_commit_file_tree(const App& app, const std::vector<git::FileEntry>& files,
                                         std::string_view oid, std::size_t w);

// Draws the panel into `area`: records the height, clamps the scroll offsets (storing them
// back), draws the visible rows and registers their click regions.
void render(tui::Frame& frame, App& app, tui::Rect area);
// The area the rows are drawn in, inside the panel's margins (the mouse needs the same split).
tui::Rect text_area(tui::Rect panel);

// "git.selectCommitFile", "git.toggleCommitDir", "git.toggleCommitFilesView".
std::span<const CommandEntry> commands();

}  // namespace quor::ui::commit_detail_panel
