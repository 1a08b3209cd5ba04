// The in-view find's targets of the Git tab: the file list's paths and the diff's rows.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/git/git_tab.h"

namespace quor {

namespace {

using Selection = std::optional<std::pair<std::string, bool>>;  // path, staged

// Rows: the staged paths, then the unstaged ones. Moving selects the file, which asks for
// its diff: putting the list back puts back the diff's scroll along with the selection.
class ListFind final : public FindTarget {
 public:
  explicit ListFind(GitTab& git) : git_(git) {}

  void for_each_row(const RowEmit& emit) const override {
    std::size_t i = 0;
    for (const auto* list : {&git_.staged_files, &git_.unstaged_files})
      for (const git::FileEntry& e : *list)
        if (!emit(i++, e.path)) return;
  }

  // A search starts from the first row shown: the selection may be on no row of the list.
  FindSpot spot() const override {
    Saved s;
    if (git_.selected_file) s.selection = std::make_pair(*git_.selected_file, git_.selected_is_staged);
    s.diff_scroll = git_.diff.scroll;
    s.diff_hscroll = git_.diff.hscroll;
    return {git_.status.list.scroll, std::move(s)};
  }

  void show_row(std::size_t row) override {
    const auto& staged = git_.staged_files;
    const auto& unstaged = git_.unstaged_files;
    if (row < staged.size()) git_.select_file(staged[row].path, true);
    else if (row - staged.size() < unstaged.size()) git_.select_file(unstaged[row - staged.size()].path, false);
  }

  void restore(const FindSpot& spot) override {
    git_.status.list.scroll = spot.row;
    const Saved* saved = std::any_cast<Saved>(&spot.state);
    if (!saved) return;
    Selection now;
    if (git_.selected_file) now = std::make_pair(*git_.selected_file, git_.selected_is_staged);
    if (now == saved->selection) return;
    if (saved->selection) {
      git_.selected_file = saved->selection->first;
      git_.selected_is_staged = saved->selection->second;
    } else {
      git_.selected_file.reset();
      git_.selected_is_staged = false;
    }
    git_.diff.scroll = saved->diff_scroll;
    git_.diff.hscroll = saved->diff_hscroll;
    git_.load_diff();
  }

 private:
  struct Saved {
    Selection selection;
    std::size_t diff_scroll = 0, diff_hscroll = 0;
  };
  GitTab& git_;
};

// Rows in the unified layout whichever layout is drawn: per hunk a blank row (not before the
// first), the header, the lines.
class DiffFind final : public FindTarget {
 public:
  explicit DiffFind(GitTab& git) : git_(git) {}

  void for_each_row(const RowEmit& emit) const override {
    if (!git_.highlighted_diff) return;
    const git::DiffContent& diff = git_.highlighted_diff->diff;
    std::size_t row = 0;
    for (std::size_t h = 0; h < diff.hunks.size(); ++h) {
      if (h > 0 && !emit(row++, {})) return;
      if (!emit(row++, diff.hunks[h].header)) return;
      for (const git::DiffLine& l : diff.hunks[h].lines)
        if (!emit(row++, l.content)) return;
    }
  }

  FindSpot spot() const override { return {git_.diff.scroll, git_.diff.hscroll}; }

  void show_row(std::size_t row) override {
    if (!git_.highlighted_diff) return;
    const HighlightedDiff& d = *git_.highlighted_diff;
    std::optional<DiffLayout> own;
    if (!d.layout) own = layout_diff(d.diff);
    const DiffLayout& layout = d.layout ? *d.layout : *own;
    if (row >= layout.unified_rows) return;
    const std::size_t shown = git_.diff.side_by_side ? sbs_row_of_unified(layout, row) : row;
    git_.diff.scroll = centred_first_row(shown, git_.diff.height);
  }

  void restore(const FindSpot& spot) override {
    git_.diff.scroll = spot.row;
    if (const auto* hscroll = std::any_cast<std::size_t>(&spot.state)) git_.diff.hscroll = *hscroll;
  }

 private:
  GitTab& git_;
};

}  // namespace

std::unique_ptr<FindTarget> GitTab::find_target(FindView view) {
  switch (view) {
    case FindView::GitList: return std::make_unique<ListFind>(*this);
    case FindView::Diff: return std::make_unique<DiffFind>(*this);
    default: return nullptr;
  }
}

}  // namespace quor
