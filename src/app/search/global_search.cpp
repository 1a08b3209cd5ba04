// The global content search's operations: the palette, the query's edits, the selection,
// the preview that follows it and opening a hit in the Files tab.
#include "app/search/global_search.h"

#include <algorithm>
#include <system_error>
#include <unordered_map>

#include "app/base/view_state.h"
#include "core/input_edit.h"

namespace quor {

using namespace std::chrono_literals;

namespace {

constexpr auto kFollowDelay = 100ms;

SearchPreviewTarget target_of(const MatchHit& h) {
  return SearchPreviewTarget{h.display_path, static_cast<std::size_t>(h.line), {h.match_start, h.match_end}};
}

bool still_there(const std::filesystem::path& p) {
  std::error_code ec;
  (void)std::filesystem::symlink_status(p, ec);
  return !ec;
}

}  // namespace

namespace global_search {

bool hit_before(const MatchHit& a, const MatchHit& b) {
  // Bytewise with the separator below every other byte: "a/b" before "a-c", as comparing
  // the components "a" and "a-c" gives.
  const std::string& x = a.path.native();
  const std::string& y = b.path.native();
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (x[i] == y[i]) continue;
    if (x[i] == '/') return true;
    if (y[i] == '/') return false;
    return static_cast<unsigned char>(x[i]) < static_cast<unsigned char>(y[i]);
  }
  if (x.size() != y.size()) return x.size() < y.size();
  return a.line < b.line;
}

}  // namespace global_search

void GlobalSearchState::move_selection(std::ptrdiff_t delta) {
  if (hits.empty()) {
    selected = 0;
    return;
  }
  selected = std::min(moved_by(selected, delta), hits.size() - 1);
}

void GlobalSearchState::scroll_sideways(std::ptrdiff_t columns) {
  view.hscroll = std::min(moved_by(view.hscroll, columns), kMaxHscroll);
}

void GlobalSearch::open_palette() {
  open = true;
  cursor = query.size();
  space_at.reset();
}

void GlobalSearch::close_palette() {
  open = false;
  space_at.reset();
}

void GlobalSearch::edited() { edited_at = ctx_->now(); }

bool GlobalSearch::insert_text(std::string_view text) {
  if (!input_edit::insert_text(query, cursor, text, kMaxQueryBytes)) return false;
  edited();
  return true;
}

void GlobalSearch::search_again() {
  if (query.empty()) return;
  last_query.clear();
  edited();
}

void GlobalSearch::focus_input() {
  input_focused = true;
  ctx_->host().focus_sidebar();
}

void GlobalSearch::move_selection_by(std::ptrdiff_t delta) {
  move_selection(delta);
  follow_at = ctx_->now() + kFollowDelay;
}

void GlobalSearch::select(std::size_t index) {
  if (index < hits.size()) selected = index;
}

void GlobalSearch::navigate_to_selected() {
  follow_at.reset();
  const MatchHit* h = selected_hit();
  if (!h) return;
  ctx_->host().preview_file(FileTarget{h->path, target_of(*h)});
}

void GlobalSearch::accept() {
  if (selected >= hits.size()) {
    close_palette();
    return;
  }
  const MatchHit hit = hits[selected];
  const std::filesystem::path& root = ctx_->root();
  if (!still_there(root / hit.path)) {
    // Files deleted since the search: every hit of theirs goes, each file asked once.
    std::unordered_map<std::string, bool> gone;
    std::erase_if(hits, [&](const MatchHit& h) {
      auto [it, fresh] = gone.try_emplace(h.path.native(), false);
      if (fresh) it->second = !still_there(root / h.path);
      return it->second;
    });
    selected = hits.empty() ? 0 : std::min(selected, hits.size() - 1);
    return;
  }
  close_palette();
  ctx_->host().show_file(FileTarget{hit.path, target_of(hit)});
}

void GlobalSearch::show_in_tab() {
  close_palette();
  input_focused = true;
  ctx_->host().focus_sidebar();
  ctx_->host().show_tab(Tab::Search);
  navigate_to_selected();
}

void GlobalSearch::sync_preview_if_stale() {
  if (ctx_->host().current_tab() != Tab::Search) return;
  const MatchHit* h = selected_hit();
  if (!h) return;
  const SearchPreviewTarget* target = ctx_->host().preview_hit();
  if (!target || target->path != h->display_path || target->line != h->line) navigate_to_selected();
}

}  // namespace quor
