// The in-view find's targets of the Files tab: the tree's names and the preview's lines (the
// preview is also the Search tab's main panel).
#include <memory>
#include <utility>

#include "app/files/files_tab.h"

namespace quor {

namespace {

// Moving through the tree's matches selects each row, which previews it: putting the tree
// back puts back that preview too.
class TreeFind final : public FindTarget {
 public:
  explicit TreeFind(FilesTab& files) : files_(files) {}

  void for_each_row(const RowEmit& emit) const override {
    const auto& rows = files_.tree.entries();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (!emit(i, rows[i].name)) return;
  }

  FindSpot spot() const override {
    return {files_.tree.selected(), Saved{files_.tree_view.list.scroll, files_.preview.path}};
  }

  void show_row(std::size_t row) override {
    if (row >= files_.tree.entries().size()) return;
    files_.tree.select(row);
    files_.load_preview();
  }

  void restore(const FindSpot& spot) override {
    const Saved* saved = std::any_cast<Saved>(&spot.state);
    if (!saved) return;
    // A file selected again is previewed again; a folder keeps the preview of the file shown
    // before the find.
    files::FileTree& tree = files_.tree;
    if (tree.selected() != spot.row) {
      tree.select(spot.row);
      files_.load_preview();
      const auto& rows = tree.entries();
      const bool file = tree.selected() < rows.size() && !rows[tree.selected()].is_dir;
      if (!file && !saved->preview_path.empty() && files_.preview.path != saved->preview_path)
        files_.load_preview_for_path(saved->preview_path);
    }
    files_.tree_view.list.scroll = saved->scroll;
  }

 private:
  struct Saved {
    std::size_t scroll = 0;
    std::filesystem::path preview_path;
  };
  FilesTab& files_;
};

class PreviewFind final : public FindTarget {
 public:
  explicit PreviewFind(PreviewState& preview) : preview_(preview) {}

  void for_each_row(const RowEmit& emit) const override {
    const auto& c = preview_.content;
    if (!c || c->is_binary) return;
    for (std::size_t i = 0; i < c->lines.size(); ++i)
      if (!emit(i, c->lines[i])) return;
  }

  FindSpot spot() const override { return {preview_.scroll, preview_.hscroll}; }

  void show_row(std::size_t row) override {
    if (preview_.content && row < preview_.content->lines.size())
      preview_.scroll = centred_first_row(row, preview_.height);
  }

  void restore(const FindSpot& spot) override {
    preview_.scroll = spot.row;
    if (const auto* hscroll = std::any_cast<std::size_t>(&spot.state)) preview_.hscroll = *hscroll;
  }

 private:
  PreviewState& preview_;
};

}  // namespace

std::unique_ptr<FindTarget> FilesTab::find_target(FindView view) {
  switch (view) {
    case FindView::FileTree: return std::make_unique<TreeFind>(*this);
    case FindView::Preview: return std::make_unique<PreviewFind>(preview);
    default: return nullptr;
  }
}

}  // namespace quor
