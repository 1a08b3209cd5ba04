// In-view find on App: beginning, editing the query, searching, stepping, jumping and
// putting the panels back.
#include <algorithm>

#include "app/app.h"
#include "app/find/find_state.h"
#include "core/input_edit.h"

namespace quor::find {

namespace {

// The view "/" searches from where the focus is; None where a find does not start.
FindView view_for(const App& app) {
  switch (app.active_tab) {
    case Tab::Files: return app.focus_main ? FindView::Preview : FindView::FileTree;
    case Tab::Git: return app.focus_main ? FindView::Diff : FindView::GitList;
    case Tab::Graph: return app.focus_main ? FindView::CommitDetail : FindView::CommitList;
    case Tab::Search: return app.focus_main ? FindView::Preview : FindView::None;
  }
  return FindView::None;
}

FindSnapshot take_snapshot(const App& app) {
  FindSnapshot s;
  if (app.git.selected_file) s.git_selection = std::make_pair(*app.git.selected_file, app.git.selected_is_staged);
  s.preview_scroll = app.files.preview.scroll;
  s.preview_hscroll = app.files.preview.hscroll;
  s.preview_path = app.files.preview.path;
  s.diff_scroll = app.git.diff.scroll;
  s.diff_hscroll = app.git.diff.hscroll;
  s.detail_scroll = app.graph.commit_detail.view.scroll;
  s.tree_selected = app.files.tree.selected();
  s.tree_scroll = app.files.tree_view.list.scroll;
  s.git_list_scroll = app.git.status.list.scroll;
  const GitGraphState& g = app.graph.git_graph;
  s.graph_selected = g.selected;
  s.graph_scroll = g.view.list.scroll;
  s.graph_selected_oid = g.selected_oid;
  return s;
}

// The row each edit of the query searches from: where the view stood when the find began.
std::size_t reference_row(const SearchState& s) {
  if (!s.snapshot) return 0;
  const FindSnapshot& p = *s.snapshot;
  switch (s.view) {
    case FindView::FileTree: return p.tree_selected;
    case FindView::GitList: return p.git_list_scroll;
    case FindView::CommitList: return p.graph_selected;
    case FindView::Preview: return p.preview_scroll;
    case FindView::Diff: return p.diff_scroll;
    case FindView::CommitDetail: return p.detail_scroll;
    case FindView::None: break;
  }
  return 0;
}

// The first row of a view `height` rows high that puts `row` in its middle.
std::size_t centred(std::size_t row, std::uint16_t height) {
  if (height < 2) return row;
  const std::size_t half = height / 2u;
  return row > half ? row - half : 0;
}

// The graph's selection by commit id, or by the saved row when the commit is gone. Putting a
// different commit back selects that one commit: a range the find's jumps ended stays ended.
void restore_graph(App& app, const FindSnapshot& s) {
  GitGraphState& g = app.graph.git_graph;
  std::optional<std::size_t> sel;
  if (s.graph_selected_oid) sel = g.find_row_by_oid(*s.graph_selected_oid);
  if (!sel && s.graph_selected < g.rows.size()) sel = s.graph_selected;
  if (sel && (*sel != g.selected || g.selected_oid != g.rows[*sel].commit.id)) {
    g.selected = *sel;
    g.selected_oid = g.rows[*sel].commit.id;
    g.anchor.reset();
    CommitDetailState& d = app.graph.commit_detail;
    d.range.reset();
    app.graph.load_commit_detail();
    d.view.scroll = s.detail_scroll;
  }
  g.view.list.scroll = s.graph_scroll;
}

}  // namespace

void edited(App& app) {
  app.search.wrap = i18n::Wrap::None;
  recompute_and_jump(app);
}

void begin(App& app, bool backward) {
  const FindView view = view_for(app);
  if (view == FindView::None) return;
  SearchState& s = app.search;
  s.clear();
  s.snapshot = take_snapshot(app);
  s.taking_input = true;
  s.backward = backward;
  s.view = view;
}

void recompute_and_jump(App& app) {
  SearchState& s = app.search;
  if (s.view == FindView::None) return;
  s.matches.clear();
  s.current.reset();
  if (s.query.empty()) {
    if (s.snapshot) restore_snapshot(app, *s.snapshot);
    return;
  }
  const bool cased = query_is_cased(s.query);
  std::string query = s.query;
  if (!cased)
    for (char& c : query)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string scratch;
  for_each_find_row(app, s.view, [&](std::size_t row, std::string_view text) {
    find_in_row(text, query, cased, row, s.matches, SearchState::kMaxMatches, scratch);
    return s.matches.size() < SearchState::kMaxMatches;
  });
  if (s.matches.empty()) return;
  const std::size_t ref = reference_row(s);
  auto by_row = [](const FindMatch& m, std::size_t r) { return m.row < r; };
  if (!s.backward) {
    auto it = std::lower_bound(s.matches.begin(), s.matches.end(), ref, by_row);
    s.current = it == s.matches.end() ? 0 : static_cast<std::size_t>(it - s.matches.begin());
  } else {
    auto it = std::upper_bound(s.matches.begin(), s.matches.end(), ref,
                               [](std::size_t r, const FindMatch& m) { return r < m.row; });
    s.current = it == s.matches.begin() ? s.matches.size() - 1 : static_cast<std::size_t>(it - s.matches.begin()) - 1;
  }
  jump_to_current(app);
}

void step(App& app, bool reverse) {
  SearchState& s = app.search;
  const std::size_t n = s.matches.size();
  if (n == 0) return;
  const bool forwards = reverse == s.backward;
  const std::size_t i = std::min(s.current.value_or(forwards ? n - 1 : 0), n - 1);
  if (forwards) {
    s.wrap = i + 1 < n ? i18n::Wrap::None : i18n::Wrap::ToTop;
    s.current = i + 1 < n ? i + 1 : 0;
  } else {
    s.wrap = i > 0 ? i18n::Wrap::None : i18n::Wrap::ToBottom;
    s.current = i > 0 ? i - 1 : n - 1;
  }
  jump_to_current(app);
}

void jump_to_current(App& app) {
  const SearchState& s = app.search;
  if (!s.current || *s.current >= s.matches.size()) return;
  const std::size_t r = s.matches[*s.current].row;
  switch (s.view) {
    case FindView::FileTree:
      if (r < app.files.tree.entries().size()) {
        app.files.tree.select(r);
        app.files.load_preview();
      }
      return;
    case FindView::GitList: {
      const auto& staged = app.git.staged_files;
      const auto& unstaged = app.git.unstaged_files;
      if (r < staged.size()) app.git.select_file(staged[r].path, true);
      else if (r - staged.size() < unstaged.size()) app.git.select_file(unstaged[r - staged.size()].path, false);
      return;
    }
    case FindView::CommitList: {
      GitGraphState& g = app.graph.git_graph;
      if (r >= g.rows.size()) return;
      g.selected = r;
      g.selected_oid = g.rows[r].commit.id;
      g.anchor.reset();
      app.graph.commit_detail.range.reset();
      app.graph.commit_detail.view.scroll = 0;
      app.graph.load_commit_detail();
      return;
    }
    case FindView::Preview: {
      PreviewState& p = app.files.preview;
      if (p.content && r < p.content->lines.size()) p.scroll = centred(r, p.height);
      return;
    }
    case FindView::Diff: {
      if (!app.git.highlighted_diff) return;
      const HighlightedDiff& d = *app.git.highlighted_diff;
      std::optional<DiffLayout> own;
      if (!d.layout) own = layout_diff(d.diff);
      const DiffLayout& layout = d.layout ? *d.layout : *own;
      if (r >= layout.unified_rows) return;
      const std::size_t row = app.git.diff.side_by_side ? sbs_row_of_unified(layout, r) : r;
      app.git.diff.scroll = centred(row, app.git.diff.height);
      return;
    }
    case FindView::CommitDetail:
      app.graph.commit_detail.view.scroll = centred(r, app.graph.commit_detail.view.height);
      return;
    case FindView::None:
      return;
  }
}

void restore_snapshot(App& app, const FindSnapshot& s) {
  PreviewState& p = app.files.preview;
  p.scroll = s.preview_scroll;
  p.hscroll = s.preview_hscroll;
  app.git.diff.scroll = s.diff_scroll;
  app.git.diff.hscroll = s.diff_hscroll;
  app.graph.commit_detail.view.scroll = s.detail_scroll;
  app.git.status.list.scroll = s.git_list_scroll;

  // The tree's selection, with the preview it showed: a file selected again is previewed
  // again; a folder keeps the preview of the file shown before the find.
  files::FileTree& tree = app.files.tree;
  if (tree.selected() != s.tree_selected) {
    tree.select(s.tree_selected);
    app.files.load_preview();
    const auto& rows = tree.entries();
    const bool file = tree.selected() < rows.size() && !rows[tree.selected()].is_dir;
    if (!file && !s.preview_path.empty() && p.path != s.preview_path) app.files.load_preview_for_path(s.preview_path);
  }
  app.files.tree_view.list.scroll = s.tree_scroll;

  std::optional<std::pair<std::string, bool>> now;
  if (app.git.selected_file) now = std::make_pair(*app.git.selected_file, app.git.selected_is_staged);
  if (now != s.git_selection) {
    if (s.git_selection) {
      app.git.selected_file = s.git_selection->first;
      app.git.selected_is_staged = s.git_selection->second;
    } else {
      app.git.selected_file.reset();
      app.git.selected_is_staged = false;
    }
    app.git.diff.scroll = s.diff_scroll;
    app.git.diff.hscroll = s.diff_hscroll;
    app.git.load_diff();
  }
  restore_graph(app, s);
}

void exit_cancel(App& app) {
  if (app.search.snapshot) {
    const FindSnapshot snapshot = *app.search.snapshot;
    restore_snapshot(app, snapshot);
  }
  app.search.clear();
}

void paste(App& app, std::string_view text) {
  SearchState& s = app.search;
  if (!s.taking_input || text.empty()) return;
  std::string clean;
  for (char c : text)
    if (c != '\n' && c != '\r') clean += c;
  if (s.cursor > s.query.size()) s.cursor = s.query.size();
  const std::size_t room = kMaxQueryBytes > s.query.size() ? kMaxQueryBytes - s.query.size() : 0;
  if (clean.size() > room) {
    // Cut on a character boundary.
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) --cut;
    clean.resize(cut);
  }
  if (clean.empty()) return;
  s.query.insert(s.cursor, clean);
  s.cursor += clean.size();
  edited(app);
}

void submit(App& app) {
  SearchState& s = app.search;
  s.taking_input = false;
  s.wrap = i18n::Wrap::None;
  if (s.query.empty() || s.matches.empty()) s.clear();
}

}  // namespace quor::find
