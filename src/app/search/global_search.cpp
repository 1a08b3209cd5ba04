// The global content search on the application side: the query's edits, the selection, the
// preview that follows it and opening a hit in the Files tab.
#include <algorithm>
#include <system_error>
#include <unordered_map>

#include "app/app.h"
#include "app/base/view_state.h"
#include "core/input_edit.h"

namespace quor {

using namespace std::chrono_literals;

namespace global_search {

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

void open_palette(App& app) {
  GlobalSearchState& s = app.global_search;
  s.open = true;
  s.cursor = s.query.size();
  s.space_at.reset();
}

void close_palette(App& app) {
  app.global_search.open = false;
  app.global_search.space_at.reset();
}

void edited(App& app) { app.global_search.edited_at = app.now(); }

bool insert_char(GlobalSearchState& s, char32_t ch) {
  // Room for the longest encoding (4 bytes) is asked, so the query never passes the cap.
  if (s.query.size() + 4 > kMaxQueryBytes) return false;
  input_edit::insert_char(s.query, s.cursor, ch);
  return true;
}

bool insert_text(App& app, std::string_view text) {
  GlobalSearchState& s = app.global_search;
  if (!insert_pasted_text(s.query, s.cursor, text)) return false;
  edited(app);
  return true;
}

void move_selection(GlobalSearchState& s, std::ptrdiff_t delta) {
  if (s.hits.empty()) {
    s.selected = 0;
    return;
  }
  s.selected = std::min(moved_by(s.selected, delta), s.hits.size() - 1);
}

void move_selection_by(App& app, std::ptrdiff_t delta) {
  move_selection(app.global_search, delta);
  app.global_search.follow_at = app.now() + kFollowDelay;
}

void select(App& app, std::size_t index) {
  if (index < app.global_search.hits.size()) app.global_search.selected = index;
}

void navigate_to_selected(App& app) {
  GlobalSearchState& s = app.global_search;
  s.follow_at.reset();
  if (s.selected >= s.hits.size()) return;
  const MatchHit& h = s.hits[s.selected];
  app.files.search_preview_target = target_of(h);
  app.files.load_preview_for_path(h.path);
}

void accept(App& app) {
  GlobalSearchState& s = app.global_search;
  if (s.selected >= s.hits.size()) {
    close_palette(app);
    return;
  }
  const MatchHit hit = s.hits[s.selected];
  if (!still_there(app.root() / hit.path)) {
    // Files deleted since the search: every hit of theirs goes, each file asked once.
    std::unordered_map<std::string, bool> gone;
    std::erase_if(s.hits, [&](const MatchHit& h) {
      auto [it, fresh] = gone.try_emplace(h.path.native(), false);
      if (fresh) it->second = !still_there(app.root() / h.path);
      return it->second;
    });
    s.selected = s.hits.empty() ? 0 : std::min(s.selected, s.hits.size() - 1);
    return;
  }
  close_palette(app);
  app.set_active_tab(Tab::Files);
  app.files.tree.reveal(hit.path);
  app.files.refresh_file_tree_with_target(hit.path);
  app.files.search_preview_target = target_of(hit);
  app.files.load_preview_for_path(hit.path);
}

}  // namespace global_search

void App::sync_search_preview_if_stale() {
  if (active_tab != Tab::Search) return;
  const GlobalSearchState& s = global_search;
  if (s.selected >= s.hits.size()) return;
  const MatchHit& h = s.hits[s.selected];
  const auto& target = files.search_preview_target;
  if (!target || target->path != h.display_path || target->line != h.line) global_search::navigate_to_selected(*this);
}

}  // namespace quor
