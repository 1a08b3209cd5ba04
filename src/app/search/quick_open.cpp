// Quick open's operations: the index requests, filtering, the selection and opening the
// chosen file.
#include "app/search/quick_open.h"

#include <algorithm>
#include <utility>

#include "app/base/settle.h"
#include "app/base/view_state.h"
#include "core/input_edit.h"
#include "core/prefs.h"
#include "core/utf8.h"
#include "files/file_tree.h"

namespace quor {

namespace {

constexpr std::size_t kMaxRecent = 50;
constexpr std::string_view kMruKey = "quickopen.mru";

// The candidate whose path equals `path` component by component, if any. The index is
// sorted by path text, so an exact text is found by bisection; a spelling with redundant
// separators ("a//b", "./a") is compared by its key.
std::optional<std::size_t> find_candidate(const std::vector<Candidate>& cands, std::string_view path) {
  const std::string key = files::path_key(path);
  auto it = std::lower_bound(cands.begin(), cands.end(), key,
                             [](const Candidate& c, const std::string& k) { return c.path.native() < k; });
  if (it != cands.end() && it->path.native() == key) return static_cast<std::size_t>(it - cands.begin());
  return std::nullopt;
}

void store_recent(const std::deque<std::string>& recent) {
  std::string value;
  for (const std::string& p : recent) {
    if (!quick_open::storable_path(p)) continue;
    if (!value.empty()) value += '\t';
    value += p;
  }
  prefs::set(kMruKey, value);
}

}  // namespace

namespace quick_open {

bool storable_path(std::string_view path) {
  if (path.empty() || !utf8::is_valid(path)) return false;
  // The preference file trims a value's ends, and a line break would end the entry.
  if (path.front() == ' ' || path.back() == ' ') return false;
  return std::none_of(path.begin(), path.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

}  // namespace quick_open

QuickOpenState QuickOpenState::from_prefs() {
  QuickOpenState s;
  const std::string value = prefs::get(kMruKey).value_or("");
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t end = value.find('\t', start);
    if (end == std::string::npos) end = value.size();
    if (end > start) s.recent.emplace_back(value.substr(start, end - start));
    start = end + 1;
  }
  return s;
}

void QuickOpenState::filter() {
  matches.clear();
  pattern = fuzzy::Pattern(query);
  if (!pattern.empty()) {
    const auto hits = fuzzy::filter(pattern, candidates.size(),
                                    [&](std::size_t i) -> const fuzzy::Prepared& { return candidates[i].prepared; });
    matches.reserve(hits.size());
    for (const fuzzy::Hit& h : hits) matches.push_back(MatchEntry{h.index, h.score});
  } else {
    matches.reserve(candidates.size());
    std::vector<bool> listed(candidates.size(), false);
    for (const std::string& p : recent) {
      auto i = find_candidate(candidates, p);
      if (!i || listed[*i]) continue;
      listed[*i] = true;
      matches.push_back(MatchEntry{static_cast<std::uint32_t>(*i), 0});
    }
    for (std::size_t i = 0; i < candidates.size(); ++i)
      if (!listed[i]) matches.push_back(MatchEntry{static_cast<std::uint32_t>(i), 0});
  }
  selected = 0;
  view.list.scroll = 0;
}

void QuickOpenState::move_selection(std::ptrdiff_t delta) {
  if (matches.empty()) {
    selected = 0;
    return;
  }
  selected = std::min(moved_by(selected, delta), matches.size() - 1);
}

void QuickOpenState::select(std::size_t row) {
  if (row < matches.size()) selected = row;
}

bool QuickOpenState::insert_text(std::string_view text) {
  if (!input_edit::insert_text(query, cursor, text, kMaxQueryBytes)) return false;
  filter();
  return true;
}

std::vector<std::uint32_t> QuickOpenState::positions(std::size_t row) const {
  std::vector<std::uint32_t> out;
  if (row >= matches.size() || pattern.empty()) return out;
  matcher_.match(pattern, candidates[matches[row].index].prepared, out);
  return out;
}

void QuickOpen::init() { recent = from_prefs().recent; }

void QuickOpen::begin() {
  if ((index_out_of_date || candidates.empty()) && !index_slot.in_flight) {
    const Generation g = index_slot.issue();
    tx_->send(task::BuildQuickOpenIndex{ctx_->root(), g});
    index_out_of_date = false;
  }
  open = true;
  cursor = query.size();
  space_pressed_at.reset();
  filter();
}

void QuickOpen::close() {
  open = false;
  space_pressed_at.reset();
}

void QuickOpen::accept() {
  if (selected >= matches.size()) {
    close();
    return;
  }
  const std::filesystem::path path = candidates[matches[selected].index].path;
  const std::string& text = path.native();
  std::erase(recent, text);
  recent.push_front(text);
  while (recent.size() > kMaxRecent) recent.pop_back();
  store_recent(recent);

  close();
  ctx_->host().show_file(FileTarget{path, std::nullopt});
}

void QuickOpen::apply(result::QuickOpenIndexBuilt&& r) {
  if (!settle(index_slot, r)) {
    // The next opening tries again.
    if (index_slot.accepts(r.generation)) index_out_of_date = true;
    return;
  }
  // The selection stays on its file when the index it was chosen from is replaced.
  std::optional<std::filesystem::path> chosen;
  if (selected < matches.size() && selected > 0) chosen = candidates[matches[selected].index].path;
  candidates = std::move(r.candidates);
  filter();
  if (chosen) {
    for (std::size_t i = 0; i < matches.size(); ++i) {
      if (candidates[matches[i].index].path == *chosen) {
        selected = i;
        break;
      }
    }
  }
}

}  // namespace quor
