// The commit detail's rows as data: what the Graph tab's main panel shows, row by row, each row
// as pieces of text that say what they are (the panel picks their colours by that) and what a
// click on the row does. The panel draws these rows and the in-view find searches them, so a
// match is always found on what is drawn, and the find needs no panel to have drawn first.
//
//   commit 3f2a9c0e…                        Muted "commit ", CommitId
//   Author: Ada <ada@example.com>           Muted, Text
//   Refs:    HEAD   main                    Muted, Label, Plain " ", Label, Plain " "
//       Parse octal literals                Text (cut to the width)
//   Changed files (2)  [list]  t toggle     FilesTitle, Muted        click: files view
//     M src/lexer.c                         Plain indent, Status, Text   click: its diff
//   src/lexer.c  [unified][compact]  m/f …  Path, Muted
//   ──────────────                          a rule, no text
//        10     10    int base = 10;        Gutter, Sign, Code (of a line kind, with its colours)
//
// A plan is made for a width (texts of the header, message and file rows are cut to it; the
// find plans with kUnlimited) and builds only the rows asked for: the diff's rows come from
// the layout the worker made, so a 20,000-line whole-file diff costs the rows on screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/diff_lines.h"
#include "app/base/find_target.h"
#include "app/base/hit_test.h"
#include "app/graph/graph_tab.h"
#include "app/graph/graph_text.h"
#include "git/diff.h"
#include "git/status.h"
#include "highlight/highlight.h"

namespace quor::commit_detail {

// The width the find plans its rows for: nothing is cut.
inline constexpr std::size_t kUnlimited = 65535;

// What a piece of a row is.
enum class Role : std::uint8_t {
  Plain,       // indents and spaces between pieces
  Text,        // names, summaries, message lines
  Muted,       // "Author: " and the other labels, hints, fold marks
  Title,       // the range's heading, folder names
  CommitId,    // the full id of the commit shown
  ShortId,     // short ids of a range's commits
  FilesTitle,  // "Changed files (n)"
  Error,       // a failed request's text
  Status,      // a file's status letter (its colour: `status`)
  Path,        // the path over the file diff
  Label,       // a reference label (its colours: `label`)
  // Diff rows; gutters, signs and code take the colours of their line's kind (`line`).
  Gutter,
  Sign,
  Code,
  HunkHeader,
  Separator,
  Divider,  // "│" between the halves of a side-by-side line
};

struct Piece {
  Role role = Role::Plain;
  git::FileStatus status = git::FileStatus::Modified;
  graph_text::LabelKind label = graph_text::LabelKind::Head;
  git::LineKind line = git::LineKind::Context;
  const highlight::TokenLine* tokens = nullptr;  // Code: the line's colours, borrowed from the diff
  std::size_t width = 0;                         // Code: the display width of the text

  // A text of its own, or one borrowed from the state the plan was made from (a diff line).
  static Piece own(std::string text, Role role);
  static Piece borrow(std::string_view text, Role role);
  std::string_view text() const { return borrows_ ? borrowed_ : std::string_view(owned_); }

 private:
  std::string owned_;
  std::string_view borrowed_;
  bool borrows_ = false;
};

struct Row {
  std::vector<Piece> pieces;
  std::optional<Command> click;  // what a click anywhere on the row's text runs
  std::size_t width = 0;         // display width of the content: limits sideways scrolling
  // A unified diff line: its kind's background continues after the text to the right edge.
  std::optional<git::LineKind> fill;
  bool rule = false;      // a line of "─" across the area (no text of its own)
  bool selected = false;  // the file whose diff is shown
  // A side-by-side diff line: five pieces, left gutter, left text, divider, right gutter, right
  // text; each half scrolls sideways on its own.
  bool pair = false;

  // The pieces' texts joined: what the find searches.
  std::string text() const;
  void text_into(std::string& out) const;
};

// The rows of the detail for one width, planned from the state (which must outlive the plan
// and not change while it is used).
class Plan {
 public:
  Plan(const GraphState& state, std::size_t width);
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;

  std::size_t size() const { return item_rows() + diff_rows_; }
  std::size_t width() const { return width_; }
  // Rows [first, first + count) in order, each built into one reused Row (valid during the
  // call); `each` returns false to stop.
  void rows(std::size_t first, std::size_t count,
            const std::function<bool(std::size_t index, const Row& row)>& each) const;
  Row row(std::size_t i) const;
  std::vector<Row> all() const;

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
  void item_row(const Item& item, Row& out) const;

  const GraphState& state_;
  std::size_t width_;
  // Row index -> the item and, within the message, its line.
  struct Located {
    const Item* item;
    std::size_t line;
  };
  Located locate(std::size_t i) const;
  std::size_t item_rows() const { return items_.size() - (message_ ? 1 : 0) + message_lines_->size(); }

  std::vector<Item> items_;
  std::vector<Row> built_;
  // The message's lines: one item stands for all of them (a message of half a million lines
  // costs the plan one item, and a frame the lines it shows).
  const std::vector<std::string_view>* message_lines_ = &kNoLines;
  std::optional<std::size_t> message_;  // the message's item
  static inline const std::vector<std::string_view> kNoLines{};
  const std::vector<git::FileEntry>* files_ = nullptr;
  const std::vector<CommitFileTreeRow>* tree_ = nullptr;
  std::string file_oid_;  // the "oid" of file rows
  const HighlightedDiff* diff_ = nullptr;
  const DiffLayout* layout_ = nullptr;
  std::optional<DiffLayout> own_layout_;  // a diff made without one (by hand, in tests)
  std::size_t diff_rows_ = 0;
};

// Every row of the detail for a width.
std::vector<Row> build_rows(const GraphState& state, std::size_t width);

// One changed file: indent, status letter, name cut to w − 6 columns; marked selected when it
// is the file whose diff is shown. Its click selects the file ("git.selectCommitFile").
Row file_row(const GraphState& state, const git::FileEntry& file, std::string_view name, std::string_view indent,
             std::string_view oid, std::size_t w);

// The rows' texts as the find searches them, in order, planned for `width` (kUnlimited: nothing
// cut); `emit` returns false to stop. Returns the number of rows.
std::size_t for_each_row(const GraphState& state, std::size_t width, const RowEmit& emit);

}  // namespace quor::commit_detail
