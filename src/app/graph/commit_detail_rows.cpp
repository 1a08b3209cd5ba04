// The commit detail's rows: planned per width from the state, built one row (or one window of
// rows) at a time.
#include "app/graph/commit_detail_rows.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>
#include <variant>

#include "core/display_text.h"
#include "core/i18n.h"
#include "tui/spans.h"
#include "tui/text.h"
#include "tui/width.h"

namespace quor::commit_detail {

namespace {

using i18n::Msg;
using i18n::t;

// The fold marks before a folder's name in the commit's file tree: open or folded, each a mark and
// a space.
constexpr std::string_view kOpenMark = "\u2304 ";    // ⌄
constexpr std::string_view kFoldedMark = "\u203a ";  // ›

// Diff rows: the unified gutter " nnnnn  nnnnn  " and the sign take 17 columns; a hunk header
// and the separator start under the sign. Side by side, a cell's gutter is " nnnnn " and the
// header and separator are indented by 8.
constexpr std::string_view kUnifiedIndent = "               ";
// The ⋯ is one column but three bytes, so the separator rows set their width as the indent's size
// plus one, not as this string's size.
constexpr std::string_view kUnifiedSeparator = "               \u22ef";  // 15 spaces, ⋯
constexpr std::string_view kSbsIndent = "        ";
constexpr std::string_view kSbsSeparator = "        \u22ef";  // 8 spaces, ⋯
constexpr std::string_view kDivider = "\u2502";               // │
constexpr std::size_t kSignColumns = 2;

// Subtraction that stops at zero: minus(4, 6) is 0 rather than a wrapped huge width, so a narrow
// panel cuts texts to nothing instead of leaving them uncut.
std::size_t minus(std::size_t w, std::size_t n) { return w > n ? w - n : 0; }

// " nnnnn" without the leading space: right-aligned in five columns, blank when absent; wider
// numbers keep all their digits.
std::string number_field(std::optional<std::uint32_t> n) {
  // Sixteen bytes hold any 32-bit number's ten digits and the terminator; snprintf's return is the
  // count written, e.g. 42 gives "   42" (5), 123456 gives "123456" (6), and no number gives five
  // spaces.
  char buf[16];
  const int len = n ? std::snprintf(buf, sizeof buf, "%5u", unsigned{*n}) : std::snprintf(buf, sizeof buf, "%5s", "");
  return std::string(buf, static_cast<std::size_t>(len));
}

// Every kind gives two columns, the kSignColumns that unified_row adds to a line's width; a
// context line's sign is two spaces.
std::string_view sign(git::LineKind k) {
  switch (k) {
    case git::LineKind::Added: return "+ ";
    case git::LineKind::Deleted: return "- ";
    case git::LineKind::Context: break;
  }
  return "  ";
}

// Returns the new piece so the caller can set its status, label or line kind; the reference lasts
// only until the row's next push_back.
Piece& add(Row& row, std::string text, Role role = Role::Plain) {
  row.pieces.push_back(Piece::own(std::move(text), role));
  return row.pieces.back();
}

// The borrowed text must outlive the row: it is either one of this file's constants or a diff line
// owned by the state the plan reads.
Piece& lend(Row& row, std::string_view text, Role role) {
  row.pieces.push_back(Piece::borrow(text, role));
  return row.pieces.back();
}

// Display columns, not bytes: wide or multi-byte characters count as tui::str_width measures them.
std::size_t pieces_width(const Row& row) {
  std::size_t w = 0;
  for (const Piece& p : row.pieces) w += tui::str_width(p.text());
  return w;
}

// Resets every field, so a Row reused by rows() carries no click, fill, pair or selection over
// from the row before.
void clear(Row& row) {
  row.pieces.clear();
  row.click.reset();
  row.width = 0;
  row.fill.reset();
  row.rule = false;
  row.selected = false;
  row.pair = false;
}

// One empty piece, not none, so a blank row still has a text (empty) for the find.
Row blank() {
  Row r;
  add(r, {});
  return r;
}

// Two spaces of indent per depth, the fold mark, then the name with a slash; the click toggles the
// folder by its full path.
void dir_row(const CommitFileTreeRow& dir, bool collapsed, Row& r) {
  add(r, std::string(2 * std::size_t{dir.depth}, ' '));
  add(r, std::string(collapsed ? kFoldedMark : kOpenMark), Role::Muted);
  add(r, display_text::substitute_controls(dir.name) + "/", Role::Title);
  r.click = Command{"git.toggleCommitDir", Value(Value::Map{{"path", Value(dir.path)}})};
  r.width = pieces_width(r);
}

// The name is cut to w − 6 columns, but the row's width counts the uncut name plus two for the
// letter and its space; the row is selected when the shown diff's path equals this file's.
void file_row_into(const GraphState& state, const git::FileEntry& file, std::string_view name, std::string_view indent,
                   std::string_view oid, std::size_t w, Row& r) {
  const auto& diff = state.commit_detail.file_diff;
  std::string shown = display_text::substitute_controls(name);
  const std::size_t name_width = tui::str_width(shown);
  graph_text::truncate_in_place(shown, minus(w, 6));
  add(r, std::string(indent));
  add(r, std::string(git::status_letter(file.status)) + " ", Role::Status).status = file.status;
  add(r, std::move(shown), Role::Text);
  r.selected = diff && diff->path == file.path;
  r.click = Command{"git.selectCommitFile", Value(Value::Map{{"oid", Value(oid)}, {"path", Value(file.path)}})};
  r.width = tui::str_width(indent) + name_width + 2;
}

// Walks the tree rows as shown: a folded folder's rows are skipped.
template <class Emit>
void walk_tree(const std::vector<CommitFileTreeRow>& tree, const std::set<std::string>& collapsed, Emit emit) {
  // While a folded folder is being skipped this holds its depth; the first row at that depth or
  // shallower ends the skip. E.g. a folded folder at depth 1 hides its rows at depths 2 and 3, and
  // the next depth-1 row is shown.
  std::uint32_t folded_below = UINT32_MAX;  // depth of the folded folder being skipped
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const CommitFileTreeRow& row = tree[i];
    if (row.depth > folded_below) continue;
    folded_below = UINT32_MAX;
    const bool folded = row.is_dir && collapsed.count(row.path) > 0;
    emit(i, row, folded);
    if (folded) folded_below = row.depth;
  }
}

// The code text is borrowed from the diff along with its tokens; its width is diff_lines::measured
// of the text and the line's own width.
Piece& code(Row& r, std::string_view text, git::LineKind kind, const highlight::TokenLine* tokens, std::size_t width) {
  Piece& p = lend(r, text, Role::Code);
  p.line = kind;
  p.tokens = tokens;
  p.width = diff_lines::measured(text, width);
  return p;
}

// A line's gutter is 1+5+2+5+2 = 15 ASCII bytes, so its size is its width; with the 2-column sign
// that is the 17 columns the indent constants assume, and a six-digit number widens the gutter and
// the width with it.
void unified_row(const diff_lines::UnifiedLine& line, Row& r) {
  if (std::holds_alternative<diff_lines::Separator>(line)) {
    lend(r, kUnifiedSeparator, Role::Separator);
    r.width = kUnifiedIndent.size() + 1;
    return;
  }
  if (const auto* h = std::get_if<diff_lines::HunkHeader>(&line)) {
    lend(r, kUnifiedIndent, Role::HunkHeader);
    lend(r, h->text, Role::HunkHeader);
    r.width = kUnifiedIndent.size() + tui::str_width(h->text);
    return;
  }
  const auto& l = std::get<diff_lines::Line>(line);
  add(r, " " + number_field(l.old_lineno) + "  " + number_field(l.new_lineno) + "  ", Role::Gutter).line = l.kind;
  lend(r, sign(l.kind), Role::Sign).line = l.kind;
  const Piece& text = code(r, l.content, l.kind, l.tokens, l.width);
  r.fill = l.kind;
  r.width = r.pieces[0].text().size() + kSignColumns + text.width;
}

// The width starts at 1 for the divider; each half adds its gutter (" nnnnn ", 7 columns for five
// digits) and its code's width, and the divider is lent only before the right half, giving the
// five pieces Row::pair describes.
void sbs_row(const diff_lines::SbsDisplayLine& line, Row& r) {
  if (std::holds_alternative<diff_lines::Separator>(line)) {
    lend(r, kSbsSeparator, Role::Separator);
    r.width = kSbsIndent.size() + 1;
    return;
  }
  if (const auto* h = std::get_if<diff_lines::HunkHeader>(&line)) {
    lend(r, kSbsIndent, Role::HunkHeader);
    lend(r, h->text, Role::HunkHeader);
    r.width = kSbsIndent.size() + tui::str_width(h->text);
    return;
  }
  const auto& p = std::get<diff_lines::Pair>(line);
  r.pair = true;
  r.width = 1;  // the divider
  for (const diff_lines::SbsCell* c : {&p.left, &p.right}) {
    if (c == &p.right) lend(r, kDivider, Role::Divider);
    Piece& gutter = add(r, " " + number_field(c->lineno) + " ", Role::Gutter);
    gutter.line = c->kind;
    r.width += gutter.text().size();
    r.width += code(r, c->text, c->kind, c->tokens, c->width).width;
  }
}

}  // namespace

// The text moves into the piece; text() then returns a view into it.
Piece Piece::own(std::string text, Role role) {
  Piece p;
  p.role = role;
  p.owned_ = std::move(text);
  return p;
}

// Only the view is kept: the text must outlive the piece.
Piece Piece::borrow(std::string_view text, Role role) {
  Piece p;
  p.role = role;
  p.borrowed_ = text;
  p.borrows_ = true;
  return p;
}

std::string Row::text() const {
  std::string out;
  text_into(out);
  return out;
}

// Clears `out` first, so one buffer can be reused for every row, as for_each_row does.
void Row::text_into(std::string& out) const {
  out.clear();
  for (const Piece& p : pieces) out += p.text();
}

// A fresh Row built by the same code the plan uses for its file items.
Row file_row(const GraphState& state, const git::FileEntry& file, std::string_view name, std::string_view indent,
             std::string_view oid, std::size_t w) {
  Row r;
  file_row_into(state, file, name, indent, oid, w, r);
  return r;
}

// Three cases: nothing selected gives one row (the error, or the hint to select a commit); a range
// lists its commits and files, loading while its files are not yet read and no error is shown; a
// single commit lists its header, message and files. A file diff follows in either of the last
// two.
Plan::Plan(const GraphState& state, std::size_t width) : state_(state), width_(width) {
  const CommitDetailState& d = state.commit_detail;
  const auto& selected = state.git_graph.selected_oid;
  if (!d.range && !d.detail) {
    Row r;
    if (auto err = d.shown_error(selected)) add(r, "  " + tui::one_line(*err), Role::Error);
    else add(r, std::string(t(Msg::select_commit)), Role::Muted);
    push(std::move(r));
    return;
  }
  if (d.range) {
    plan_range(*d.range);
    file_oid_ = d.range->newest_oid;
    const auto err = d.shown_error(selected);
    plan_files(d.range->files, err, !err && !d.range_files_loaded);
  } else {
    plan_commit(*d.detail);
    file_oid_ = d.detail->info.id;
    plan_files(d.detail->files, std::nullopt, false);
  }
  plan_file_diff();
}

Plan::Located Plan::locate(std::size_t i) const {
  if (!message_ || i < *message_) return {&items_[i], 0};
  const std::size_t lines = message_lines_->size();
  if (i < *message_ + lines) return {&items_[*message_], i - *message_};
  return {&items_[i - lines + 1], 0};
}

// A row built now and kept in built_; a width left at 0 is measured from its pieces.
void Plan::push(Row row) {
  if (row.width == 0) row.width = pieces_width(row);
  items_.push_back(Item{Kind::Built, 0, false, built_.size(), {}});
  built_.push_back(std::move(row));
}

// The range's commits become items, built only when their rows are asked for; the heading shows
// both ends' ids cut to seven characters.
void Plan::plan_range(const RangeDetail& range) {
  Row head;
  add(head, graph_text::range_header(range.commits.size()), Role::Title);
  add(head, " ");
  add(head, range.oldest_oid.substr(0, 7) + ".." + range.newest_oid.substr(0, 7), Role::ShortId);
  push(std::move(head));
  Row hint;
  add(hint, std::string(t(Msg::range_collapse_hint)), Role::Muted);
  push(std::move(hint));
  push(blank());
  for (std::size_t i = 0; i < range.commits.size(); ++i) items_.push_back(Item{Kind::RangeCommit, 0, false, i, {}});
  push(blank());
}

void Plan::plan_commit(const CommitDetail& detail) {
  Row id;
  add(id, std::string(t(Msg::commit_label)), Role::Muted);
  add(id, detail.info.id, Role::CommitId);
  push(std::move(id));
  Row author;
  add(author, std::string(t(Msg::author_label)), Role::Muted);
  add(author, detail.info.author + " <" + detail.info.email + ">", Role::Text);
  push(std::move(author));
  Row date;
  add(date, std::string(t(Msg::date_label)), Role::Muted);
  add(date, graph_text::utc_date_text(detail.info.time), Role::Text);
  push(std::move(date));
  const RefMap& refs = state_.git_graph.refs;
  if (auto it = refs.find(detail.info.id); it != refs.end() && !it->second.empty()) {
    Row labels;
    add(labels, std::string(t(Msg::refs_label)), Role::Muted);
    // Only the labels the planned width can show, then how many more: a commit can carry
    // 100,000 tags, and this row is planned every frame.
    std::size_t used = pieces_width(labels);
    // Labels are added until the used width reaches the plan's width, then the count left is
    // shown: with five labels and the width reached after two, the row ends "+3".
    for (std::size_t i = 0; i < it->second.size(); ++i) {
      if (used >= width_) {
        add(labels, "+" + std::to_string(it->second.size() - i), Role::Muted);
        break;
      }
      graph_text::LabelText label = graph_text::ref_label(it->second[i]);
      used += tui::str_width(label.text) + 1;
      add(labels, std::move(label.text), Role::Label).label = label.kind;
      add(labels, " ");
    }
    push(std::move(labels));
  }
  push(blank());
  // Points into the state, which must outlive the plan; an empty message gets no item and so adds
  // no rows.
  message_lines_ = &state_.commit_detail.message_lines();
  if (!message_lines_->empty()) {
    message_ = items_.size();
    items_.push_back(Item{Kind::Message, 0, false, 0, {}});
  }
  push(blank());
}

// The heading always appears and its click switches list and tree view; with an error nothing
// follows it, and files_ stays unset.
void Plan::plan_files(const std::vector<git::FileEntry>& files, std::optional<std::string_view> error, bool loading) {
  const CommitDetailState& d = state_.commit_detail;
  Row head;
  std::string title(t(Msg::changed_files));
  if (!error)
    title += " (" + (loading ? std::string(i18n::t(graph_text::kFilesLoading)) : std::to_string(files.size())) + ")";
  add(head, std::move(title), Role::FilesTitle);
  if (error) {
    add(head, "  " + tui::one_line(*error), Role::Error);
  } else {
    std::string hint = "  [";
    hint += t(d.files_tree ? Msg::tree_label : Msg::list_label);
    hint += "]  ";
    hint += i18n::t(graph_text::kFilesViewHint);
    add(head, std::move(hint), Role::Muted);
  }
  head.click = Command{"git.toggleCommitFilesView", Value()};
  push(std::move(head));
  if (error) return;

  files_ = &files;
  if (!d.files_tree) {
    // List view: each file at depth 1, two spaces of indent, named by its full path.
    for (std::size_t i = 0; i < files.size(); ++i) items_.push_back(Item{Kind::File, 1, false, i, files[i].path});
    return;
  }
  // Tree view: folders and files as walk_tree shows them, a file's item indexing files by its
  // row's entry.
  tree_ = &d.file_tree_rows(files);
  walk_tree(*tree_, d.collapsed_dirs, [&](std::size_t i, const CommitFileTreeRow& row, bool folded) {
    if (row.is_dir) items_.push_back(Item{Kind::Dir, row.depth, folded, i, row.name});
    else items_.push_back(Item{Kind::File, row.depth, false, row.entry, row.name});
  });
}

// The diff's path is the shown diff's, or the requested one when that request failed; with
// neither, no diff rows are planned.
void Plan::plan_file_diff() {
  const CommitDetailState& d = state_.commit_detail;
  const std::string* path = nullptr;
  if (d.file_diff) path = &d.file_diff->path;
  else if (d.file_error && d.file_requested) path = &*d.file_requested;
  if (!path) return;
  push(blank());
  const std::string hint = i18n::diff_mode_label(d.side_by_side, d.full_file);
  Row head;
  const std::string shown = display_text::substitute_controls(*path);
  add(head, std::string(tui::truncate_to_width(shown, minus(width_, tui::str_width(hint)))), Role::Path);
  add(head, hint, Role::Muted);
  push(std::move(head));
  Row rule;
  rule.rule = true;
  push(std::move(rule));

  if (!d.file_diff) {
    Row err;
    add(err, "  " + tui::one_line(*d.file_error), Role::Error);
    push(std::move(err));
    return;
  }
  const HighlightedDiff& diff = d.file_diff->diff;
  // With no hunks, only a binary or too-large diff gets a note under the rule; otherwise nothing
  // follows it.
  if (diff.diff.hunks.empty()) {
    if (diff.diff.binary || diff.diff.too_large) {
      Row note;
      add(note, std::string(i18n::t(diff.diff.binary ? graph_text::kBinaryDiff : graph_text::kTooLargeDiff)),
          Role::Muted);
      push(std::move(note));
    }
    return;
  }
  diff_ = &diff;
  // The worker's layout when the diff has one, else one made here and kept in own_layout_ for the
  // plan's life.
  if (diff.layout) {
    layout_ = &*diff.layout;
  } else {
    own_layout_ = layout_diff(diff.diff);
    layout_ = &*own_layout_;
  }
  diff_rows_ = d.side_by_side ? layout_->sbs.size() : layout_->unified_rows;
}

void Plan::item_row(const Item& item, Row& out) const {
  switch (item.kind) {
    case Kind::Built: out = built_[item.index]; return;
    case Kind::Message: {
      // Only what can show is copied: a line of megabytes is cut to a few bytes per column
      // (at a character's start) before it is measured.
      std::string_view text = (*message_lines_)[item.index];
      // At most (width + 1) × 8 bytes are copied: width 80 keeps 648. Stepping back over
      // continuation bytes (10xxxxxx) puts the cut at a character's start; text[cut] is in range
      // because the text is longer than the cap.
      const std::size_t cap = (width_ + 1) * 8;
      if (text.size() > cap) {
        std::size_t cut = cap;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut);
      }
      std::string line(text);
      graph_text::truncate_in_place(line, minus(width_, 4));
      add(out, "    " + line, Role::Text);
      out.width = pieces_width(out);
      return;
    }
    case Kind::RangeCommit: {
      const CommitInfo& c = state_.commit_detail.range->commits[item.index];
      std::string summary = c.summary;
      graph_text::truncate_in_place(summary, minus(width_, 27));
      add(out, "  ");
      add(out, c.short_id, Role::ShortId);
      add(out, " ");
      add(out, std::move(summary), Role::Text);
      out.click = Command{"git.graph.focusCommit", Value(Value::Map{{"oid", Value(c.id)}})};
      out.width = pieces_width(out);
      return;
    }
    case Kind::File:
      file_row_into(state_, (*files_)[item.index], item.name, std::string(2 * std::size_t{item.depth}, ' '), file_oid_,
                    width_, out);
      return;
    case Kind::Dir: dir_row((*tree_)[item.index], item.collapsed, out); return;
  }
}

void Plan::rows(std::size_t first, std::size_t count,
                const std::function<bool(std::size_t index, const Row& row)>& each) const {
  // The end is clamped to size(): with size 10, first 8 and count 5, rows 8 and 9 are built; a
  // first past the end builds nothing.
  const std::size_t end = first + std::min(count, size() - std::min(first, size()));
  Row row;
  std::size_t i = first;
  for (; i < std::min(end, item_rows()); ++i) {
    clear(row);
    const Located at = locate(i);
    // A message row is its item copied with the index set to the line within the message.
    if (at.item->kind == Kind::Message) {
      Item line = *at.item;
      line.index = at.line;
      item_row(line, row);
    } else {
      item_row(*at.item, row);
    }
    if (!each(i, row)) return;
  }
  if (i >= end) return;
  // The diff's rows, from one window of its display lines.
  const std::size_t k = i - item_rows();
  if (state_.commit_detail.side_by_side) {
    for (const auto& line : diff_lines::sbs_window(*diff_, *layout_, k, end - i)) {
      clear(row);
      sbs_row(line, row);
      if (!each(i++, row)) return;
    }
  } else {
    for (const auto& line : diff_lines::unified_window(*diff_, *layout_, k, end - i)) {
      clear(row);
      unified_row(line, row);
      if (!each(i++, row)) return;
    }
  }
}

// Returns a blank row when i is past the end, since rows() then calls nothing.
Row Plan::row(std::size_t i) const {
  Row out = blank();
  rows(i, 1, [&](std::size_t, const Row& r) {
    out = r;
    return false;
  });
  return out;
}

std::vector<Row> Plan::all() const {
  std::vector<Row> out;
  out.reserve(size());
  rows(0, size(), [&](std::size_t, const Row& r) {
    out.push_back(r);
    return true;
  });
  return out;
}

std::vector<Row> build_rows(const GraphState& state, std::size_t width) { return Plan(state, width).all(); }

// One string is reused for every row's text; the plan's size is returned even when emit stops
// early.
std::size_t for_each_row(const GraphState& state, std::size_t width, const RowEmit& emit) {
  const Plan plan(state, width);
  std::string text;
  plan.rows(0, plan.size(), [&](std::size_t i, const Row& r) {
    r.text_into(text);
    return emit(i, text);
  });
  return plan.size();
}

}  // namespace quor::commit_detail
