// The commit detail's rows: what the panel shows, as plain data, planned per frame and built
// one row at a time.
#include <algorithm>
#include <utility>

#include "core/display_text.h"
#include "core/i18n.h"
#include "tui/width.h"
#include "ui/widgets/diff_view.h"
#include "ui/graph/commit_detail_panel.h"
#include "ui/graph/commit_diff_lines.h"
#include "ui/graph/git_graph_panel.h"
#include "ui/graph/graph_text.h"

namespace quor::ui::commit_detail_panel {

namespace {

using i18n::Msg;
using i18n::t;
namespace colors = tui::colors;

// Slots in the theme's colour table, read as th[slot]; commit_diff_lines.cpp reads the text, muted
// and accent colours from the same slots.
constexpr std::size_t kTextFg = 15, kMutedFg = 16, kAccentFg = 17, kSelectionBg = 6;
// The open and folded marks each end in a space, so a folder's name starts at the same column
// either way.
constexpr std::string_view kOpenMark = "\u2304 ";    // ⌄
constexpr std::string_view kFoldedMark = "\u203a ";  // ›

// Subtraction that stops at zero, so truncation widths never wrap around on a narrow panel:
// minus(4, 6) is 0, minus(80, 6) is 74.
std::size_t minus(std::size_t w, std::size_t n) { return w > n ? w - n : 0; }

// Untracked files share the added green and conflicted ones the deleted red; a value outside the
// switch falls through to white.
tui::Color status_colour(git::FileStatus s) {
  switch (s) {
    case git::FileStatus::Modified: return colors::Yellow;
    case git::FileStatus::Added: return colors::Green;
    case git::FileStatus::Deleted: return colors::Red;
    case git::FileStatus::Renamed: return colors::Cyan;
    case git::FileStatus::Untracked: return colors::Green;
    case git::FileStatus::Conflicted: return colors::Red;
  }
  return colors::White;
}

// Appends one span with no second field set and returns the row, so several add calls can fill it
// in turn.
Row& add(Row& row, std::string text, tui::Style style = {}) {
  row.spans.push_back(RowSpan{std::move(text), std::nullopt, style});
  return row;
}

// Sums display columns, not bytes, so wide or multi-byte characters count as they are drawn.
std::size_t spans_width(const Row& row) {
  std::size_t w = 0;
  for (const RowSpan& s : row.spans) w += tui::str_width(s.text);
  return w;
}

// A blank row still holds one empty span, so its text is "" and its measured width is 0.
Row blank() {
  Row r;
  r.spans.push_back(RowSpan{});
  return r;
}

// Indents two spaces per depth, then the open or folded mark, then the name with control
// characters substituted and a "/" appended; a click sends git.toggleCommitDir with the folder's
// path.
Row dir_row(const Theme& th, const CommitFileTreeRow& dir, bool collapsed) {
  Row r;
  add(r, std::string(2 * std::size_t{dir.depth}, ' '));
  add(r, std::string(collapsed ? kFoldedMark : kOpenMark), tui::fg(th[kMutedFg]));
  add(r, display_text::substitute_controls(dir.name) + "/", tui::fg(th[kAccentFg]).bold());
  r.action = Command{"git.toggleCommitDir", Value(Value::Map{{"path", Value(dir.path)}})};
  r.width = spans_width(r);
  return r;
}

// Walks the tree rows as shown: a folded folder's rows are skipped.
template <class Emit>
void walk_tree(const std::vector<CommitFileTreeRow>& tree, const std::set<std::string>& collapsed, Emit emit) {
  // UINT32_MAX means nothing is being skipped. This relies on a folder's descendants following it
  // with a greater depth: if folder "a" at depth 0 is folded, "a/b" at depth 1 is skipped, and the
  // next row at depth 0 ends the skip. The folded folder itself is still emitted.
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

// The message's lines: split at line feeds, a final line feed adding no empty line.
std::vector<std::string_view> message_lines(std::string_view message) {
  std::vector<std::string_view> out;
  if (message.empty()) return out;
  // Only one final line feed is dropped: "a\nb\n" gives ["a", "b"], while "a\n\n" gives ["a", ""].
  // The lines are views into the message, so the message has to outlive them.
  if (message.back() == '\n') message.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = message.find('\n', start);
    if (end == std::string_view::npos) {
      out.push_back(message.substr(start));
      return out;
    }
    out.push_back(message.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

// The row's plain text is its spans joined without separators, and byte ranges from in-view find
// index into this string.
std::string Row::text() const {
  std::string out;
  for (const RowSpan& s : spans) out += s.text;
  return out;
}

// Reads the span layout sbs_pair_row builds: left gutter, left text, divider, right gutter, right
// text. Offsets are in bytes. With a 7-byte gutter and left text "abc", the left range is [7,10);
// the 3-byte "│" and another 7-byte gutter put the right text at 20. A match [8,10) becomes left
// (1,3), and [9,12) is dropped. Empty matches are dropped too.
SbsRanges split_sbs_matches(const Row& row, const std::vector<tui::ByteRange>& matches) {
  SbsRanges out;
  if (!row.sbs || row.spans.size() < 5) return out;
  const std::size_t left_start = row.spans[0].text.size();
  const std::size_t left_end = left_start + row.sbs->left_text.size();
  const std::size_t right_start = left_end + row.spans[2].text.size() + row.spans[3].text.size();
  const std::size_t right_end = right_start + row.sbs->right_text.size();
  for (const auto& [from, to] : matches) {
    if (from >= left_start && to <= left_end && from < to) out.left.emplace_back(from - left_start, to - left_start);
    else if (from >= right_start && to <= right_end && from < to)
      out.right.emplace_back(from - right_start, to - right_start);
  }
  return out;
}

Row commit_file_row(const App& app, const git::FileEntry& file, std::string_view name, std::string_view indent,
                    std::string_view oid, std::size_t w) {
  const Theme& th = app.theme;
  const auto& diff = app.graph.commit_detail.file_diff;
  // The row is highlighted when the loaded diff is for this file's path.
  const bool selected = diff && diff->path == file.path;
  std::string shown = display_text::substitute_controls(name);
  const std::size_t name_width = tui::str_width(shown);
  // The name keeps six columns free on the row's right side.
  graph_text::truncate_in_place(shown, minus(w, 6));
  Row r;
  add(r, std::string(indent));
  add(r, std::string(git::status_letter(file.status)) + " ", tui::fg(status_colour(file.status)));
  add(r, std::move(shown), tui::fg(th[kTextFg]));
  if (selected)
    for (RowSpan& s : r.spans) s.style.bg = th[kSelectionBg];
  r.action = Command{"git.selectCommitFile", Value(Value::Map{{"oid", Value(oid)}, {"path", Value(file.path)}})};
  // The width counts the name at its full width, measured before truncation, plus two columns for
  // the status letter and its space.
  r.width = tui::str_width(indent) + name_width + 2;
  return r;
}

// Builds every shown tree row at once, with the same walk and row builders that RowPlan uses
// lazily.
std::vector<Row> render_commit_file_tree(const App& app, const std::vector<git::FileEntry>& files,
                                         std::string_view oid, std::size_t w) {
  const CommitDetailState& d = app.graph.commit_detail;
  std::vector<Row> out;
  walk_tree(d.file_tree_rows(files), d.collapsed_dirs, [&](std::size_t, const CommitFileTreeRow& row, bool folded) {
    if (row.is_dir) out.push_back(dir_row(app.theme, row, folded));
    else out.push_back(commit_file_row(app, files[row.entry], row.name, std::string(2 * std::size_t{row.depth}, ' '), oid, w));
  });
  return out;
}

// The plan has three shapes. With neither a range nor a commit, it is one row: the shown error or
// the select-a-commit hint. A range gets its header and commit list, and its file count shows as
// loading while there is no error and the files are not yet loaded. A single commit's files are
// never shown as loading. file_oid_ is the oid that file clicks send; for a range it is the newest
// commit.
RowPlan::RowPlan(const App& app, std::size_t width) : app_(app), w_(width) {
  const CommitDetailState& d = app.graph.commit_detail;
  const auto& selected = app.graph.git_graph.selected_oid;
  if (!d.range && !d.detail) {
    Row r;
    if (auto err = d.shown_error(selected)) add(r, "  " + tui::one_line(*err), tui::fg(colors::Red));
    else add(r, std::string(t(Msg::select_commit)), tui::fg(app.theme[kMutedFg]));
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

// A width of 0 means "not measured yet", so a row whose real width is 0, such as a blank one, is
// measured again here at no cost.
void RowPlan::push(Row row) {
  if (row.width == 0) row.width = spans_width(row);
  Item item;
  item.kind = Kind::Built;
  item.index = built_.size();
  built_.push_back(std::move(row));
  items_.push_back(item);
}

// The range's commits become placeholder items (index i) that row() builds only when asked. Both
// oids are cut to seven characters, giving "oldest..newest".
void RowPlan::plan_range(const RangeDetail& range) {
  const Theme& th = app_.theme;
  Row head;
  add(head, graph_text::range_header(range.commits.size()), tui::fg(th[kAccentFg]).bold());
  add(head, " ");
  add(head, range.oldest_oid.substr(0, 7) + ".." + range.newest_oid.substr(0, 7), tui::fg(colors::Yellow).dim());
  push(std::move(head));
  Row hint;
  add(hint, std::string(t(Msg::range_collapse_hint)), tui::fg(th[kMutedFg]));
  push(std::move(hint));
  push(blank());
  // Item fields in order: kind, depth, folded flag, index, name.
  for (std::size_t i = 0; i < range.commits.size(); ++i) items_.push_back(Item{Kind::RangeCommit, 0, false, i, {}});
  push(blank());
}

void RowPlan::plan_commit(const CommitDetail& detail) {
  const Theme& th = app_.theme;
  const tui::Style muted = tui::fg(th[kMutedFg]), text = tui::fg(th[kTextFg]);
  Row id;
  add(id, std::string(t(Msg::commit_label)), muted);
  add(id, detail.info.id, tui::fg(colors::Yellow).bold());
  push(std::move(id));
  Row author;
  add(author, std::string(t(Msg::author_label)), muted);
  add(author, detail.info.author + " <" + detail.info.email + ">", text);
  push(std::move(author));
  Row date;
  add(date, std::string(t(Msg::date_label)), muted);
  add(date, graph_text::utc_date_text(detail.info.time), text);
  push(std::move(date));
  const RefMap& refs = app_.graph.git_graph.refs;
  // The refs row appears only when the ref map holds a non-empty list for this commit's id.
  if (auto it = refs.find(detail.info.id); it != refs.end() && !it->second.empty()) {
    Row labels;
    add(labels, std::string(t(Msg::refs_label)), muted);
    for (tui::Span& s : git_graph_panel::ref_label_spans(it->second)) add(labels, std::move(s.text), s.style);
    push(std::move(labels));
  }
  push(blank());
  // message_lines_ holds views into detail.message, which lives in the app's state, so the plan is
  // valid only while that state is unchanged.
  message_lines_ = message_lines(detail.message);
  for (std::size_t i = 0; i < message_lines_.size(); ++i) items_.push_back(Item{Kind::Message, 0, false, i, {}});
  push(blank());
}

void RowPlan::plan_files(const std::vector<git::FileEntry>& files, std::optional<std::string_view> error,
                         bool loading) {
  const Theme& th = app_.theme;
  const CommitDetailState& d = app_.graph.commit_detail;
  Row head;
  std::string title(t(Msg::changed_files));
  // The title reads, for example, "Changed files (2)", with the loading text in place of the
  // count. When there is an error, the count is left off and the error takes the hint's place.
  if (!error) title += " (" + (loading ? std::string(i18n::t(graph_text::kFilesLoading)) : std::to_string(files.size())) + ")";
  add(head, std::move(title), tui::fg(colors::Green).bold());
  if (error) {
    add(head, "  " + tui::one_line(*error), tui::fg(colors::Red));
  } else {
    std::string hint = "  [";
    hint += t(d.files_tree ? Msg::tree_label : Msg::list_label);
    hint += "]  ";
    hint += i18n::t(graph_text::kFilesViewHint);
    add(head, std::move(hint), tui::fg(th[kMutedFg]));
  }
  // The header toggles list and tree view on click even when it shows an error.
  head.action = Command{"git.toggleCommitFilesView", Value()};
  push(std::move(head));
  // After an error no file items are planned, and files_ stays unset.
  if (error) return;

  // files_ and tree_ point into the app's state and are read later by row(), so they must not be
  // rebuilt while the plan is in use.
  files_ = &files;
  if (!d.files_tree) {
    // List mode indents each file by one level (two spaces) and shows its full path as the name.
    for (std::size_t i = 0; i < files.size(); ++i) items_.push_back(Item{Kind::File, 1, false, i, files[i].path});
    return;
  }
  tree_ = &d.file_tree_rows(files);
  walk_tree(*tree_, d.collapsed_dirs, [&](std::size_t i, const CommitFileTreeRow& row, bool folded) {
    // A folder item indexes the tree rows, while a file item indexes files through the tree row's
    // entry; row() reads them from tree_ and files_ to match.
    if (row.is_dir) items_.push_back(Item{Kind::Dir, row.depth, folded, i, row.name});
    else items_.push_back(Item{Kind::File, row.depth, false, row.entry, row.name});
  });
}

void RowPlan::plan_file_diff() {
  const Theme& th = app_.theme;
  const CommitDetailState& d = app_.graph.commit_detail;
  const std::string* path = nullptr;
  if (d.file_diff) path = &d.file_diff->path;
  else if (d.file_error && d.file_requested) path = &*d.file_requested;
  if (!path) return;
  push(blank());
  const std::string hint = i18n::diff_mode_label(d.side_by_side, d.full_file);
  const std::size_t hint_width = tui::str_width(hint);
  Row head;
  const std::string shown = display_text::substitute_controls(*path);
  // The path gives way to the mode hint: at width 80 with a 20-column hint, the path is cut to 60
  // columns.
  add(head, std::string(tui::truncate_to_width(shown, minus(w_, hint_width))), tui::fg(th[kTextFg]).bold());
  add(head, hint, tui::fg(th[kMutedFg]));
  push(std::move(head));
  Row rule;
  rule.rule = true;
  push(std::move(rule));

  if (!d.file_diff) {
    Row err;
    add(err, "  " + tui::one_line(*d.file_error), tui::fg(colors::Red));
    push(std::move(err));
    return;
  }
  const HighlightedDiff& diff = d.file_diff->diff;
  // An empty diff shows a note only if it is binary or too large; otherwise only its header and
  // rule are shown.
  if (diff.diff.hunks.empty()) {
    if (diff.diff.binary || diff.diff.too_large) {
      Row note;
      add(note, std::string(i18n::t(diff.diff.binary ? graph_text::kBinaryDiff : graph_text::kTooLargeDiff)),
          tui::fg(th[kMutedFg]));
      push(std::move(note));
    }
    return;
  }
  diff_ = &diff;
  // A layout stored with the diff is reused; otherwise one is built here and kept in own_layout_,
  // which layout_ then points into.
  if (diff.layout) {
    layout_ = &*diff.layout;
  } else {
    own_layout_ = layout_diff(diff.diff);
    layout_ = &*own_layout_;
  }
  // Diff lines are not items: diff line k is row items_.size() + k, and diff_rows_ counts them for
  // the current layout.
  diff_rows_ = d.side_by_side ? layout_->sbs.size() : layout_->unified_rows;
}

Row RowPlan::row(std::size_t i) const {
  const Theme& th = app_.theme;
  // Past the items, a window of one diff line is fetched and turned into a row; an empty window
  // gives a blank row.
  if (i >= items_.size()) {
    const std::size_t k = i - items_.size();
    commit_diff_lines::LineSpans spans;
    if (app_.graph.commit_detail.side_by_side) {
      const auto lines = diff_view::sbs_window(*diff_, *layout_, k, 1);
      if (lines.empty()) return blank();
      if (const auto* pair = std::get_if<diff_view::Pair>(&lines[0])) return commit_diff_lines::sbs_pair_row(*pair);
      commit_diff_lines::sbs_frame_spans(lines[0], th, spans);
    } else {
      const auto lines = diff_view::unified_window(*diff_, *layout_, k, 1);
      if (lines.empty()) return blank();
      commit_diff_lines::unified_spans(lines[0], th, spans);
    }
    return commit_diff_lines::owned_row(spans);
  }
  const Item& item = items_[i];
  switch (item.kind) {
    case Kind::Built:
      return built_[item.index];
    case Kind::Message: {
      std::string line(message_lines_[item.index]);
      // The line is cut to w_ - 4 so that, with the four-space indent, it fits: at width 40 the
      // text keeps 36 columns.
      graph_text::truncate_in_place(line, minus(w_, 4));
      Row r;
      add(r, "    " + line, tui::fg(th[kTextFg]));
      r.width = spans_width(r);
      return r;
    }
    case Kind::RangeCommit: {
      const CommitInfo& c = app_.graph.commit_detail.range->commits[item.index];
      std::string summary = c.summary;
      // The summary is cut to w_ - 27 columns, or to nothing when the panel is narrower than 27.
      graph_text::truncate_in_place(summary, minus(w_, 27));
      Row r;
      add(r, "  ");
      add(r, c.short_id, tui::fg(colors::Yellow).dim());
      add(r, " ");
      add(r, std::move(summary), tui::fg(th[kTextFg]));
      r.action = Command{"git.graph.focusCommit", Value(Value::Map{{"oid", Value(c.id)}})};
      r.width = spans_width(r);
      return r;
    }
    case Kind::File:
      return commit_file_row(app_, (*files_)[item.index], item.name, std::string(2 * std::size_t{item.depth}, ' '),
                             file_oid_, w_);
    case Kind::Dir:
      return dir_row(th, (*tree_)[item.index], item.collapsed);
  }
  return blank();
}

// The items are built one by one, but the diff is fetched as a single window of all diff_rows_
// lines. spans is reused for each line because owned_row copies its texts.
std::vector<Row> RowPlan::build_all() const {
  std::vector<Row> out;
  out.reserve(size());
  for (std::size_t i = 0; i < items_.size(); ++i) out.push_back(row(i));
  if (diff_rows_ == 0) return out;
  const Theme& th = app_.theme;
  commit_diff_lines::LineSpans spans;
  if (app_.graph.commit_detail.side_by_side) {
    for (const auto& line : diff_view::sbs_window(*diff_, *layout_, 0, diff_rows_)) {
      if (const auto* pair = std::get_if<diff_view::Pair>(&line)) {
        out.push_back(commit_diff_lines::sbs_pair_row(*pair));
      } else {
        commit_diff_lines::sbs_frame_spans(line, th, spans);
        out.push_back(commit_diff_lines::owned_row(spans));
      }
    }
  } else {
    for (const auto& line : diff_view::unified_window(*diff_, *layout_, 0, diff_rows_)) {
      commit_diff_lines::unified_spans(line, th, spans);
      out.push_back(commit_diff_lines::owned_row(spans));
    }
  }
  return out;
}

std::vector<Row> build_rows(const App& app, std::size_t width) { return RowPlan(app, width).build_all(); }

}  // namespace quor::ui::commit_detail_panel
