/*
 * Turns the Git tab's state into the sidebar's rows each frame and draws the visible part.
 * plan_rows lays out the push state, prompts, view switch and the staged and unstaged sections
 * into a RowList. The RowList keeps fixed rows already built and file and folder rows as small
 * Pending records pointing into GitState, so it must not outlive the GitState and Theme it was
 * made from. render asks list_view for the visible window, builds only those rows, draws them and
 * marks in-view find matches over file names. section_header and push_action_rows place header
 * buttons so none is cut.
 */
#include "ui/git/git_status_panel.h"

#include <algorithm>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/display_text.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "core/utf8.h"
#include "tui/buffer.h"
#include "tui/spans.h"
#include "tui/width.h"
#include "ui/find/find_overlay.h"
#include "ui/widgets/list_view.h"
#include "ui/widgets/status_colour.h"

namespace quor::ui::git_status_panel {

namespace {

using i18n::Msg;
using i18n::t;
using tui::Color;
using tui::Style;
namespace colors = tui::colors;

constexpr std::string_view kOpenMark = "⌄ ";
constexpr std::string_view kFoldedMark = "› ";
constexpr std::string_view kStageMark = "+";
constexpr std::string_view kUnstageMark = "−";  // U+2212, the width of "+"
constexpr std::string_view kDiscardMark = "↺";

// The argument map for commands that act on one path.
Value path_arg(std::string_view path) { return Value(Value::Map{{"path", Value(path)}}); }
// Adds "staged" so the action knows which of the two lists the path belongs to.
Value path_staged_args(std::string_view path, bool staged) {
  return Value(Value::Map{{"path", Value(path)}, {"staged", Value(staged)}});
}

// The name shown in `room` columns. A path too long keeps its file name and as many of the
// folders nearest to it as fit, whole, after a "…" ("…/ui/list_view.hpp", "…list_view.hpp"
// when no folder fits): the file name is
// what tells the rows apart, so it is the last thing to go. A file name wider than the room
// on its own keeps its beginning ("list_vi…"). Measured in display columns, so wide
// characters take two and half of one never shows.
std::string fit_name(std::string_view name, std::size_t room) {
  // Example: "src/ui/list_view.hpp" is 20 columns; in room 18 the loop finds "/ui/list_view.hpp"
  // (17 + 1 for the "…") and returns "…/ui/list_view.hpp".
  if (tui::str_width(name) <= room) return std::string(name);
  if (room == 0) return {};
  constexpr std::string_view kEllipsis = "…";
  // Slashes are tried from the left, so the first tail that fits is the longest one and keeps the
  // most folders.
  for (std::size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', slash + 1)) {
    const std::string_view rest = name.substr(slash);
    // A tail of just "/" (a name ending in a slash) is skipped rather than shown as "…/".
    if (rest.size() > 1 && tui::str_width(rest) + 1 <= room) return std::string(kEllipsis) + std::string(rest);
  }
  // No tail with a folder fit: with room 14, "/list_view.hpp" needs 15, but "list_view.hpp" needs
  // 13 + 1, giving "…list_view.hpp".
  const std::size_t cut = name.rfind('/');
  const std::string_view base = cut == std::string_view::npos ? name : name.substr(cut + 1);
  if (cut != std::string_view::npos && tui::str_width(base) + 1 <= room)
    return std::string(kEllipsis) + std::string(base);
  // One column is kept for the "…": room 8 gives "list_vi…". With no slash the base is the whole
  // name.
  return std::string(tui::truncate_to_width(base, room - 1)) + std::string(kEllipsis);
}

void push_blank(RowList& rows) { rows.push(Row::blank()); }

// The force flag picks the question, the colours and the pair of command ids for both buttons.
void push_prompt(const GitState& git, const Theme& th, RowList& rows) {
  const GitStatusState& gs = git.status;
  bool force = gs.force_push_confirm;
  Row question;
  if (force) {
    question.add(std::string(t(Msg::force_push_question)), tui::fg(colors::Yellow).bold());
    question.add(std::string(t(Msg::force_push_note)), tui::fg(colors::Yellow));
  } else {
    // With commits ahead, the question names how many; otherwise the plain wording is used.
    std::string text = gs.ahead_behind && gs.ahead_behind->first > 0
                           ? i18n::push_commits_question(gs.ahead_behind->first)
                           : std::string(t(Msg::push_question));
    question.add(std::move(text), tui::fg(th.text).bold());
  }
  rows.push(std::move(question));

  Row buttons;
  buttons.add("  ");
  if (force) {
    buttons.add(std::string(t(Msg::confirm_force_push)), tui::fg(th.on_badge).bg_(colors::Red).bold());
    buttons.spans.back().on_click_cmd("git.forcePushConfirm");
  } else {
    buttons.add(std::string(t(Msg::confirm_push)), tui::fg(th.on_badge).bg_(colors::Green).bold());
    buttons.spans.back().on_click_cmd("git.pushConfirm");
  }
  buttons.add("  ");
  buttons.add(std::string(t(Msg::cancel)), tui::fg(colors::White).bg_(colors::DarkGray));
  buttons.spans.back().on_click_cmd(force ? "git.forcePushCancel" : "git.pushCancel");
  buttons.add("  ");
  buttons.add(std::string(t(Msg::yes_or_esc)), tui::fg(th.muted));
  rows.push(std::move(buttons));
  push_blank(rows);
}

// Dereferences ahead_behind unchecked: the caller only calls it when that value is present.
void push_notice(const GitState& git, const Theme& th, RowList& rows) {
  auto [ahead, behind] = *git.status.ahead_behind;
  // Ahead only offers a push; ahead and behind offer a force push; behind only is an unclickable
  // notice.
  if (ahead > 0 && behind == 0) {
    Row r;
    r.add("  ");
    r.add(i18n::push_button(ahead), tui::fg(th.on_badge).bg_(colors::Green).bold());
    r.spans.back().on_click_cmd("git.pushPrompt");
    rows.push(std::move(r));
  } else if (ahead > 0 && behind > 0) {
    Row r;
    r.add("  ");
    r.add(i18n::diverged_button(ahead, behind), tui::fg(th.on_badge).bg_(colors::Yellow).bold());
    r.spans.back().on_click_cmd("git.forcePushPrompt");
    rows.push(std::move(r));
  } else if (ahead == 0 && behind > 0) {
    Row r;
    r.add(i18n::behind_notice(behind), tui::fg(colors::Yellow));
    rows.push(std::move(r));
  } else {
    // Up to date: nothing is pushed, not even the blank row.
    return;
  }
  push_blank(rows);
}

// `w` is the truncation width; the visited target is a file, a folder, or else a whole section.
void discard_prompt(const GitState& git, const Theme& th, std::size_t w, RowList& rows) {
  std::string prefix, subject;
  std::visit(
      [&](const auto& target) {
        using T = std::decay_t<decltype(target)>;
        if constexpr (std::is_same_v<T, discard::File>) {
          prefix = t(Msg::discard_prefix);
          subject = display_text::substitute_controls(target.path);
          // Cut before "/" is added, so a folder's slash stays visible even when its path is
          // shortened.
          truncate_in_place(subject, w);
        } else if constexpr (std::is_same_v<T, discard::Folder>) {
          prefix = i18n::discard_folder_prefix(target.staged);
          subject = display_text::substitute_controls(target.path);
          truncate_in_place(subject, w);
          subject += "/";
        } else {
          // A section discard shows the number of files in the section it targets.
          std::size_t n = (target.staged ? git.staged_files : git.unstaged_files).size();
          std::tie(prefix, subject) = i18n::discard_section_prefix_and_count(target.staged, n);
        }
      },
      *git.status.discard);

  Row question;
  question.add(std::move(prefix), tui::fg(colors::Yellow).bold());
  question.add(std::move(subject), tui::fg(th.text).bold());
  question.add(std::string(t(Msg::discard_suffix)), tui::fg(colors::Yellow));
  rows.push(std::move(question));

  Row buttons;
  buttons.add("  ");
  buttons.add(std::string(t(Msg::confirm_discard)), tui::fg(th.on_badge).bg_(colors::Red).bold());
  buttons.spans.back().on_click_cmd("git.discardConfirm");
  buttons.add("  ");
  buttons.add(std::string(t(Msg::cancel)), tui::fg(colors::White).bg_(colors::DarkGray));
  buttons.spans.back().on_click_cmd("git.discardCancel");
  buttons.add("  ");
  buttons.add(std::string(t(Msg::yes_or_esc)), tui::fg(th.muted));
  rows.push(std::move(buttons));
  push_blank(rows);
}

}  // namespace

// Example: limit 5 and "abcdefg" keeps "abcd" and appends "…", five columns in all.
void truncate_in_place(std::string& text, std::size_t limit) {
  if (limit == 0) {
    text.clear();
    return;
  }
  if (tui::str_width(text) <= limit) return;
  // The longest prefix that leaves a column for the "…".
  text.resize(tui::truncate_to_width(text, limit - 1).size());
  text += "…";
}

namespace {

// The columns of a header's fold mark, title and count, and of one of its buttons.
std::size_t header_title_width(const SectionHeader& h) {
  // Matches section_header: the mark, the title, two spaces and the count's digits ("⌄ Changes
  // 12").
  return tui::str_width(kOpenMark) + tui::str_width(h.title) + 2 + std::to_string(h.count).size();
}
// One space of padding on each side of the label, as drawn.
std::size_t button_width(const HeaderAction& a) { return tui::str_width(a.label) + 2; }
std::size_t row_width(const Row& r) {
  std::size_t used = 0;
  for (const RowSpan& sp : r.spans) used += tui::str_width(sp.text);
  return used;
}

// Buttons under a header too narrow for them, as many to a row as fit, each row ending at the
// right edge; a button wider than the row has one to itself.
void push_action_rows(RowList& rows, const std::vector<HeaderAction>& actions, std::size_t width) {
  // Greedy fill: with width 20 and buttons of 11 and 13 columns, the first row holds 11 after 9
  // blanks and the second 13 after 7.
  std::size_t i = 0;
  while (i < actions.size()) {
    std::size_t n = 0, used = 0;
    // `n == 0` always takes the first button of a row, so a button wider than the row still gets
    // placed and the loop advances.
    while (i + n < actions.size() && (n == 0 || used + button_width(actions[i + n]) <= width))
      used += button_width(actions[i + n++]);
    Row r;
    // Left filler so each row's buttons end at the right edge.
    if (used < width) r.add(std::string(width - used, ' '));
    for (; n > 0; --n, ++i) {
      r.add(" " + actions[i].label + " ", tui::fg(actions[i].color).bold());
      r.spans.back().on_click_cmd(actions[i].command, actions[i].args);
    }
    rows.push(std::move(r));
  }
}

}  // namespace

// `needed` starts with every button counted; optional buttons are dropped in order until the total
// fits, while non-optional buttons are kept even when they overflow.
Row section_header(const Theme& theme, const SectionHeader& h) {
  Row r;
  r.add(std::string(h.collapsed ? kFoldedMark : kOpenMark), tui::fg(theme.text));
  r.add(std::string(h.title), tui::fg(theme.text).bold());
  r.add("  " + std::to_string(h.count), tui::fg(h.count_color));
  std::vector<RowSpan> buttons;
  buttons.reserve(h.actions.size());
  std::size_t needed = 0;
  for (const RowSpan& s : r.spans) needed += tui::str_width(s.text);
  for (const HeaderAction& a : h.actions) needed += tui::str_width(a.label) + 2;
  for (const HeaderAction& a : h.actions) {
    if (a.optional && needed > h.width) {
      needed -= tui::str_width(a.label) + 2;
      continue;
    }
    RowSpan s{" " + a.label + " ", tui::fg(a.color).bold(), std::nullopt, std::nullopt};
    s.on_click_cmd(a.command, a.args);
    buttons.push_back(std::move(s));
  }
  // Measured as drawn (padding of the buttons included) so the last button ends exactly at
  // the right edge.
  std::size_t used = 0;
  for (const RowSpan& s : r.spans) used += tui::str_width(s.text);
  for (const RowSpan& s : buttons) used += tui::str_width(s.text);
  // Filler only when there is room; an overflowing header gets none.
  if (used < h.width) r.add(std::string(h.width - used, ' '));
  for (RowSpan& s : buttons) r.spans.push_back(std::move(s));
  // The row's own command folds the section; the buttons' span commands override it where clicked.
  r.on_click_cmd(std::string(h.toggle_command));
  return r;
}

// `look.w` bounds the name and counts; the letter and the buttons come after it.
Row file_row(const git::FileEntry& entry, std::string_view name, std::string_view indent, bool selected,
             const SectionLook& look) {
  const Theme& th = *look.theme;
  // A selected row is one bar across the line, its text in one colour.
  const Theme::RowLook& bar = th.selected_row(look.focused);
  // Selected rows take the bar's colours for every span, overriding each span's own colours.
  auto style = [&](Style s) {
    if (selected) {
      s.bg = bar.bg;
      s.fg = bar.fg;
    }
    return s;
  };
  std::string adds, dels, state;
  if (entry.submodule) {
    // A submodule has no lines of its own: what changed in it stands where the counts would.
    const git::SubmoduleState& sm = *entry.submodule;
    state = i18n::submodule_state(sm.new_commits, sm.modified_content, sm.untracked_content);
    // An unchanged submodule shows no state, not empty parentheses.
    if (!state.empty()) state = " (" + state + ")";
  } else {
    if (entry.additions > 0) adds = " +" + std::to_string(entry.additions);
    if (entry.deletions > 0) dels = " -" + std::to_string(entry.deletions);
  }
  const std::string_view folder_mark = entry.submodule ? "/" : "";
  std::size_t counts = tui::str_width(adds) + tui::str_width(dels) + folder_mark.size();
  // Example: w 30 with " +12" and " -1" leaves 23 columns for the name; a w smaller than the
  // counts leaves 0.
  std::size_t room = look.w > counts ? look.w - counts : 0;

  Row r;
  r.spans.reserve(11);
  r.add(std::string(indent), style({}));
  // A name is bytes (not always UTF-8, perhaps with controls): shown as the Files tab shows it.
  std::string shown = fit_name(display_text::substitute_controls(name), room);
  // The columns the fitted name did not use; the submodule state is cut to these and disappears
  // (limit 0) when there are none.
  const std::size_t left = room - std::min(room, tui::str_width(shown));
  r.add(std::move(shown), style(tui::fg(th.text)));
  // A submodule is a folder: marked as one, apart from the name that in-view find matches.
  if (!folder_mark.empty()) r.add(std::string(folder_mark), style(tui::fg(th.text)));
  // The name comes first; the submodule's state takes what room is left.
  truncate_in_place(state, left);
  if (!state.empty()) r.add(std::move(state), style(tui::fg(th.muted)));
  if (!adds.empty()) r.add(std::move(adds), style(tui::fg(colors::Green)));
  if (!dels.empty()) r.add(std::move(dels), style(tui::fg(colors::Red)));
  r.add(" " + std::string(git::status_letter(entry.status)) + " ", style(tui::fg(status_colour(entry.status))));
  // The same toggle serves the +/− mark and a double click on the row.
  const char* toggle = look.staged ? "git.unstage" : "git.stage";
  if (look.staged) r.add(std::string(kUnstageMark), style(tui::fg(colors::Red).bold()));
  else r.add(std::string(kStageMark), style(tui::fg(colors::Green).bold()));
  // Attaches the toggle to the mark span only, so a click elsewhere on the row selects.
  r.spans.back().on_click_cmd(toggle, path_arg(entry.path));
  r.add(" ", style({}));
  // Discarding is offered only in the unstaged section.
  if (!look.staged) {
    r.add(std::string(kDiscardMark), style(tui::fg(colors::Red)));
    r.spans.back().on_click_cmd("git.discardPrompt", path_arg(entry.path));
    r.add(" ", style({}));
  }
  // The staged flag tells apart a path listed in both sections.
  r.on_click_cmd("git.selectFile", path_staged_args(entry.path, look.staged));
  r.on_double_click_cmd(toggle, path_arg(entry.path));
  // The row background carries the selection bar past the last span.
  if (selected) r.bg = bar.bg;
  return r;
}

// Folder rows have no selection colours, so the look's focus does not change them.
Row dir_row(std::string_view name, std::string_view path, std::size_t depth, bool collapsed, const SectionLook& look) {
  const Theme& th = *look.theme;
  Row r;
  r.add(std::string(2 * depth, ' '));
  r.add(std::string(collapsed ? kFoldedMark : kOpenMark));
  r.add(display_text::substitute_controls(name) + "/", tui::fg(th.text).bold());
  r.add(" ");
  if (look.staged) {
    r.add(std::string(kUnstageMark), tui::fg(colors::Red).bold());
    r.spans.back().on_click_cmd("git.unstageFolder", path_arg(path));
  } else {
    r.add(std::string(kStageMark), tui::fg(colors::Green).bold());
    r.spans.back().on_click_cmd("git.stageFolder", path_arg(path));
  }
  r.add(" ");
  r.add(std::string(kDiscardMark), tui::fg(colors::Red));
  // The folder discard carries the section, since one folder can appear in both.
  r.spans.back().on_click_cmd("git.discardFolderPrompt", path_staged_args(path, look.staged));
  // A click elsewhere on the row folds or unfolds the folder.
  r.on_click_cmd("git.toggleDir", path_staged_args(path, look.staged));
  return r;
}

RowList::RowList(const GitState& git, const Theme& theme, bool focused, std::uint16_t width)
    : git_(git), theme_(theme), focused_(focused), w_(width >= 10 ? width - 10u : 0u) {
  // One row per file plus room for the headers, prompts and blanks.
  rows_.reserve(git.staged_files.size() + git.unstaged_files.size() + 24);
}

// Fixed rows are stored built; the Pending entry records their position in built_.
void RowList::push(Row row) {
  Pending p;
  p.kind = Kind::Built;
  p.index = built_.size();
  built_.push_back(std::move(row));
  rows_.push_back(p);
}

// Stores a pointer to the entry and views of the name, so the GitState must outlive the list.
void RowList::push_file(const git::FileEntry& entry, std::string_view name, std::size_t depth, bool staged,
                        bool selected, std::optional<std::size_t> file_index) {
  Pending p;
  p.kind = Kind::File;
  p.staged = staged;
  p.selected = selected;
  p.depth = static_cast<std::uint32_t>(depth);
  p.has_index = file_index.has_value();
  p.index = file_index.value_or(0);
  p.entry = &entry;
  p.name = name;
  // The position this row is about to take; if several rows are pushed selected, the last wins.
  if (selected) selected_ = rows_.size();
  rows_.push_back(p);
}

void RowList::push_dir(std::string_view name, std::string_view path, std::size_t depth, bool staged, bool collapsed) {
  Pending p;
  p.kind = Kind::Dir;
  p.staged = staged;
  p.collapsed = collapsed;
  p.depth = static_cast<std::uint32_t>(depth);
  p.name = name;
  p.path = path;
  rows_.push_back(p);
}

// The result is the file's position in staged_files followed by unstaged_files, so unstaged
// entries are offset by the staged count.
std::optional<std::size_t> RowList::file_index_of(const Pending& p) const {
  if (p.has_index) return p.index;
  const std::vector<git::FileEntry>& list = p.staged ? git_.staged_files : git_.unstaged_files;
  const std::size_t first = p.staged ? 0 : git_.staged_files.size();
  const std::string& path = p.entry->path;
  // Status lists are sorted by path, so a binary search finds it; a list filled in another
  // order still gets the right answer from the scan. A repeated path: the tree kept the last.
  auto it = std::lower_bound(list.begin(), list.end(), path,
                             [](const git::FileEntry& e, const std::string& p) { return e.path < p; });
  // Taken only when found and not followed by the same path, so a run of duplicates falls to the
  // scan below.
  if (it != list.end() && it->path == path && (it + 1 == list.end() || (it + 1)->path != path))
    return first + static_cast<std::size_t>(it - list.begin());
  // Scanned from the end so that, as in the tree, the last of repeated paths wins; an unsorted
  // list is handled here too.
  for (std::size_t i = list.size(); i-- > 0;)
    if (list[i].path == path) return first + i;
  // No item: in-view find then skips this row.
  return std::nullopt;
}

// Built rows are returned as copies; file and folder rows are built fresh on each call.
Row RowList::row(std::size_t i) const {
  const Pending& p = rows_[i];
  switch (p.kind) {
    case Kind::Built: return built_[p.index];
    case Kind::File: {
      SectionLook look{&theme_, p.staged, w_, focused_};
      // Two spaces per depth; list view pushes depth 1, so flat rows are indented by two.
      Row r = file_row(*p.entry, p.name, std::string(2 * std::size_t{p.depth}, ' '), p.selected, look);
      r.item = file_index_of(p);
      return r;
    }
    // The look leaves `focused` at its default; dir_row does not use it.
    case Kind::Dir: return dir_row(p.name, p.path, p.depth, p.collapsed, SectionLook{&theme_, p.staged, w_});
  }
  // Reached only for a kind outside the enum; gives an empty row.
  return {};
}

std::vector<Row> RowList::build_all() const {
  std::vector<Row> out;
  out.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) out.push_back(row(i));
  return out;
}

void render_files(const GitState& git, bool staged, std::size_t first_index, RowList& out) {
  const std::vector<git::FileEntry>& list = staged ? git.staged_files : git.unstaged_files;
  std::optional<std::string_view> selected;
  // The selected file is highlighted only in the section it was selected from.
  if (git.selected_file && git.selected_is_staged == staged) selected = *git.selected_file;
  if (!git.status.tree_mode) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const git::FileEntry& e = list[i];
      // List view shows the full path at depth 1 with its index already known.
      out.push_file(e, e.path, 1, staged, selected && *selected == e.path, first_index + i);
    }
    return;
  }
  // The tree rows are built once per status reply; folding only skips the rows below a
  // folded folder.
  const std::string prefix = staged ? "s:" : "u:";
  std::string key;
  // Depth of the last folded folder; UINT32_MAX means nothing is folded. Example: folding "src" at
  // depth 0 skips its rows at depth 1 and 2 until the next depth-0 row resets it.
  std::uint32_t folded_below = UINT32_MAX;
  for (const ChangedTreeRow& row : staged ? git.staged_tree : git.unstaged_tree) {
    if (row.depth > folded_below) continue;
    folded_below = UINT32_MAX;
    if (row.is_dir) {
      // The "s:"/"u:" prefix folds the same folder separately in each section; the key string is
      // reused across rows.
      key = prefix;
      key += row.path;
      const bool collapsed = git.status.collapsed_dirs.count(key) > 0;
      out.push_dir(row.name, row.path, row.depth, staged, collapsed);
      if (collapsed) folded_below = row.depth;
    } else if (row.entry < list.size()) {
      const git::FileEntry& e = list[row.entry];
      // Tree rows pass their index too, computed from the row's entry.
      out.push_file(e, row.name, row.depth, staged, selected && *selected == e.path, first_index + row.entry);
    }
  }
}

std::vector<Row> build_rows(const GitState& git, const Theme& theme, std::uint16_t width, bool focused) {
  return plan_rows(git, theme, width, focused).build_all();
}

RowList plan_rows(const GitState& git, const Theme& th, std::uint16_t width, bool focused) {
  const GitStatusState& gs = git.status;
  RowList rows(git, th, focused, width);
  // The same width - 10 the file rows use.
  const std::size_t w = rows.truncation_width();

  if (git.pushing) {
    Row r;
    r.add(std::string(t(Msg::pushing)), tui::fg(colors::Yellow).bold());
    rows.push(std::move(r));
    push_blank(rows);
  }
  if (gs.push_error) {
    // Flattened to one line and cut so a long error takes a single row.
    std::string err = tui::one_line(*gs.push_error);
    truncate_in_place(err, w);
    Row r;
    r.add(std::string(t(Msg::push_failed_prefix)), tui::fg(colors::Red).bold());
    r.add(std::move(err), tui::fg(th.text));
    r.add(std::string(t(Msg::dismiss)), tui::fg(th.muted));
    r.on_click_cmd("git.dismissPushError");
    rows.push(std::move(r));
    push_blank(rows);
  }
  const bool prompt_open = gs.force_push_confirm || gs.push_confirm;
  if (prompt_open) push_prompt(git, th, rows);
  // The notice shows only with nothing to commit, no prompt open, no push running and ahead/behind
  // known.
  if (git.staged_files.empty() && git.unstaged_files.empty() && !prompt_open && !git.pushing && gs.ahead_behind)
    push_notice(git, th, rows);
  if (gs.discard) discard_prompt(git, th, w, rows);

  {
    Row r;
    r.add(std::string(t(gs.tree_mode ? Msg::view_tree : Msg::view_list)), tui::fg(th.muted));
    r.on_click_cmd("git.toggleTree");
    rows.push(std::move(r));
    push_blank(rows);
  }

  // The staged section appears only with staged files; the unstaged section below always appears.
  if (!git.staged_files.empty()) {
    SectionHeader h;
    h.collapsed = gs.staged_collapsed;
    h.title = t(Msg::staged_changes);
    h.count = git.staged_files.size();
    h.count_color = colors::Green;
    h.toggle_command = "git.toggleStaged";
    const std::string unstage_all(t(Msg::unstage_all)), discard_all(t(Msg::discard_all));
    const HeaderAction unstage{unstage_all, "git.unstageAll", {}, colors::Red};
    const HeaderAction discard{discard_all, "git.discardAllPrompt", Value(Value::Map{{"staged", Value(true)}}),
                               colors::Red};
    // Committing has a row of its own: beside the header's buttons it would not fit the
    // sidebar's usual width, in either language. Folding the section keeps it.
    Row commit_row;
    commit_row.add("  ");
    commit_row.add(std::string(t(Msg::commit_button)), tui::fg(colors::Cyan).bold());
    commit_row.add("  c", tui::fg(th.muted));
    commit_row.on_click_cmd("commit.open");
    // The buttons go beside the title and the count where both fit; at the sidebar's usual
    // width the discard moves to the commit row; narrower, both take rows of their own under
    // it. A button is never cut.
    const std::size_t title_width = header_title_width(h);
    const std::size_t commit_width = row_width(commit_row);
    const bool both_beside = title_width + button_width(unstage) + button_width(discard) <= width;
    const bool discard_on_commit_row =
        !both_beside && title_width + button_width(unstage) <= width && commit_width + button_width(discard) <= width;
    if (both_beside) h.actions = {unstage, discard};
    else if (discard_on_commit_row) h.actions = {unstage};
    h.width = width;
    rows.push(section_header(th, h));
    if (discard_on_commit_row) {
      // Never negative: discard_on_commit_row already checked the commit row and the button fit
      // the width.
      commit_row.add(std::string(width - commit_width - button_width(discard), ' '));
      RowSpan b{" " + discard_all + " ", tui::fg(discard.color).bold(), std::nullopt, std::nullopt};
      b.on_click_cmd(discard.command, discard.args);
      commit_row.spans.push_back(std::move(b));
    }
    rows.push(std::move(commit_row));
    // Neither layout fits, so both buttons go below the commit row.
    if (!both_beside && !discard_on_commit_row) push_action_rows(rows, {unstage, discard}, width);
    // The header and commit row stay when folded; only the file rows go.
    if (!gs.staged_collapsed) render_files(git, true, 0, rows);
    push_blank(rows);
  }

  SectionHeader h;
  h.collapsed = gs.unstaged_collapsed;
  h.title = t(Msg::changes);
  h.count = git.unstaged_files.size();
  h.count_color = colors::Blue;
  h.toggle_command = "git.toggleUnstaged";
  // An empty section gets no buttons, only its header and, unfolded, the "no files" row.
  if (!git.unstaged_files.empty()) {
    h.actions = {
        {std::string(t(Msg::stage_all)), "git.stageAll", {}, colors::Green},
        {std::string(t(Msg::discard_all)), "git.discardAllPrompt", Value(Value::Map{{"staged", Value(false)}}),
         colors::Red},
    };
  }
  h.width = width;
  // Where the buttons do not fit beside the title and the count, they take rows of their own
  // under it, whole, rather than being cut ("Discard all" cut to "Discard" would read as
  // discarding one file).
  std::size_t header_width = header_title_width(h);
  for (const HeaderAction& a : h.actions) header_width += button_width(a);
  // Unlike the staged section, the header here has no in-between layout: the buttons are either
  // all beside it or all on rows below.
  if (header_width > width && !h.actions.empty()) {
    std::vector<HeaderAction> actions = std::move(h.actions);
    h.actions.clear();
    rows.push(section_header(th, h));
    push_action_rows(rows, actions, width);
  } else {
    rows.push(section_header(th, h));
  }
  if (!gs.unstaged_collapsed) {
    // Unstaged indexes start after the staged files, matching the numbering that find uses.
    render_files(git, false, git.staged_files.size(), rows);
    if (git.unstaged_files.empty()) {
      Row r;
      r.add(std::string(t(Msg::no_files)), tui::fg(th.muted));
      rows.push(std::move(r));
    }
  }
  return rows;
}

void render(const Canvas& canvas, const GitState& git, ListView& view, const PanelLook& look, tui::Rect area) {
  // The plan is rebuilt every frame; only the rows in the window are turned into full Rows.
  RowList rows = plan_rows(git, look.theme, area.width, look.focused);
  // The selected row is passed to list_view::place along with the row count and the height.
  const list_view::Window win = list_view::place(view, rows.size(), area.height, rows.selected_row());
  tui::Buffer& buf = canvas.buf;
  for (std::size_t i = 0; i < win.count; ++i) {
    const Row row = rows.row(win.first + i);
    const tui::Rect line{area.x, static_cast<std::uint16_t>(area.y + i), area.width, 1};
    const bool hover = list_view::hovered(look.pointer, line);
    list_view::draw_row(buf, canvas.hits, line, row,
                        hover ? std::optional<tui::Color>(look.theme.hover_bg) : std::nullopt);
    // Only file rows carry an item; the check on two spans guards the indexing of spans 0 and 1
    // (indent and name) below.
    if (look.find && row.item && row.spans.size() > 1) {
      // The path was searched whole; the row shows its last component or its tail.
      const std::size_t fi = *row.item, n_staged = git.staged_files.size();
      // Maps the item back to its entry: staged first, then unstaged; an index past both gives no
      // marks.
      const auto* e = fi < n_staged                               ? &git.staged_files[fi]
                      : fi - n_staged < git.unstaged_files.size() ? &git.unstaged_files[fi - n_staged]
                                                                  : nullptr;
      const tui::SpanRef drawn[] = {tui::SpanRef(row.spans[0].text), tui::SpanRef(row.spans[1].text)};
      // The whole path is searched, and the marks are placed on the part of the name that the row
      // shows.
      if (e)
        find_overlay::paint_list_row(buf, find_overlay::Marks{*look.find, look.theme}, FindView::GitList, fi, line,
                                     drawn, 1, e->path, find_overlay::Drawn::Tail);
    }
  }
}

}  // namespace quor::ui::git_status_panel
