// Quick open on the application side: the index requests, filtering, the selection and
// opening the chosen file.
#include <algorithm>
#include <utility>

#include "app/app.h"
#include "app/base/view_state.h"
#include "core/input_edit.h"
#include "core/prefs.h"
#include "core/utf8.h"
#include "files/file_tree.h"

namespace quor {

namespace {

// Cap on the recent list; accept drops the oldest entries past it before storing.
constexpr std::size_t kMaxRecent = 50;
// Preference key holding the recent paths, newest first, joined by tabs.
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

// Paths that storable_path rejects are left out of the preference but stay in the in-memory list.
// Tab is a control character, so no stored path can contain the separator.
void store_recent(const std::deque<std::string>& recent) {
  std::string value;
  for (const std::string& p : recent) {
    if (!quick_open::storable_path(p)) continue;
    // The separator goes only between entries, so ["a", "b"] is stored as "a\tb".
    if (!value.empty()) value += '\t';
    value += p;
  }
  prefs::set(kMruKey, value);
}

}  // namespace

// Stops at the first character once fewer than 4 bytes remain. At 4093 bytes, for example, 4093 +
// 4 > 4096 ends the insertion even for a one-byte character.
bool insert_pasted_text(std::string& query, std::size_t& cursor, std::string_view text) {
  bool inserted = false;
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded d = utf8::decode(text, i);
    i += d.len;
    // CR and LF are skipped one by one, so "a\r\nb" inserts "ab".
    if (d.cp == U'\n' || d.cp == U'\r') continue;
    // Room for the longest encoding (4 bytes) is asked, so the query never passes the cap.
    if (query.size() + 4 > kMaxQueryBytes) break;
    input_edit::insert_char(query, cursor, d.cp);
    inserted = true;
  }
  return inserted;
}

QuickOpenState QuickOpenState::from_prefs() {
  QuickOpenState s;
  const std::string value = prefs::get(kMruKey).value_or("");
  std::size_t start = 0;
  // The `<=` also visits the piece after the last tab. Tracing "a\t\tb": "a" is kept, the empty
  // middle piece is skipped, then "b" is kept, and start becomes 5 > 4. A missing key reads as ""
  // and gives no entries.
  while (start <= value.size()) {
    std::size_t end = value.find('\t', start);
    if (end == std::string::npos) end = value.size();
    if (end > start) s.recent.emplace_back(value.substr(start, end - start));
    start = end + 1;
  }
  return s;
}

namespace quick_open {

bool storable_path(std::string_view path) {
  if (path.empty() || !utf8::is_valid(path)) return false;
  // The preference file trims a value's ends, and a line break would end the entry.
  if (path.front() == ' ' || path.back() == ' ') return false;
  return std::none_of(path.begin(), path.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

void begin(App& app) {
  QuickOpenState& s = app.quick_open;
  // The flag is cleared when the request is issued; a failed build sets it back in apply.
  if ((s.index_out_of_date || s.candidates.empty()) && !s.index_slot.in_flight) {
    const Generation g = s.index_slot.issue();
    app.tasks.build_quick_open_index(g, app.root());
    s.index_out_of_date = false;
  }
  s.open = true;
  s.cursor = s.query.size();
  s.space_pressed_at.reset();
  // Filtering runs even with no candidates yet, so the list stays empty until the index lands and
  // is filtered again.
  filter(s);
}

void close(App& app) {
  app.quick_open.open = false;
  app.quick_open.space_pressed_at.reset();
}

// Without a query the order is: recent paths present in the index, newest first, then every other
// candidate in index order. Recent ["b", "zz"] over [a, b, c] gives b, a, c.
void filter(QuickOpenState& s) {
  s.matches.clear();
  s.pattern = fuzzy::Pattern(s.query);
  if (!s.pattern.empty()) {
    const auto hits = fuzzy::filter(s.pattern, s.candidates.size(),
                                    [&](std::size_t i) -> const fuzzy::Prepared& { return s.candidates[i].prepared; });
    s.matches.reserve(hits.size());
    for (const fuzzy::Hit& h : hits) s.matches.push_back(MatchEntry{h.index, h.score});
  } else {
    s.matches.reserve(s.candidates.size());
    // Keeps a file from appearing twice when the recent list holds it more than once or under two
    // spellings with the same key.
    std::vector<bool> listed(s.candidates.size(), false);
    for (const std::string& p : s.recent) {
      auto i = find_candidate(s.candidates, p);
      if (!i || listed[*i]) continue;
      listed[*i] = true;
      s.matches.push_back(MatchEntry{static_cast<std::uint32_t>(*i), 0});
    }
    for (std::size_t i = 0; i < s.candidates.size(); ++i)
      if (!listed[i]) s.matches.push_back(MatchEntry{static_cast<std::uint32_t>(i), 0});
  }
  s.selected = 0;
  s.scroll = 0;
}

void move_selection(QuickOpenState& s, std::ptrdiff_t delta) {
  // An empty list keeps the selection at 0 so that later indexing by accept and positions sees no
  // row.
  if (s.matches.empty()) {
    s.selected = 0;
    return;
  }
  s.selected = std::min(moved_by(s.selected, delta), s.matches.size() - 1);
}

void accept(App& app) {
  QuickOpenState& s = app.quick_open;
  if (s.selected >= s.matches.size()) {
    close(app);
    return;
  }
  const std::filesystem::path path = s.candidates[s.matches[s.selected].index].path;
  const std::string& text = path.native();
  // Removes every entry with this text, so after the push the file appears once, at the front.
  std::erase(s.recent, text);
  s.recent.push_front(text);
  while (s.recent.size() > kMaxRecent) s.recent.pop_back();
  store_recent(s.recent);

  close(app);
  app.set_active_tab(Tab::Files);
  app.files.tree.reveal(path);
  app.files.refresh_file_tree_with_target(path);
  app.files.load_preview_for_path(path);
}

bool insert_text(QuickOpenState& s, std::string_view text) {
  // The list is filtered again, resetting the selection, only when the query changed.
  if (!insert_pasted_text(s.query, s.cursor, text)) return false;
  filter(s);
  return true;
}

std::vector<std::uint32_t> positions(QuickOpenState& s, std::size_t row) {
  std::vector<std::uint32_t> out;
  // No positions for a row past the list or in the query-less recent listing. The shared matcher
  // scratch is why `s` is not const.
  if (row >= s.matches.size() || s.pattern.empty()) return out;
  s.matcher.match(s.pattern, s.candidates[s.matches[row].index].prepared, out);
  return out;
}

}  // namespace quick_open

}  // namespace quor
