// In-view find: beginning, editing the query, searching, stepping, jumping and putting the
// views back, all through the views' targets.
#include <algorithm>
#include <array>

#include "app/find/find_state.h"
#include "core/input_edit.h"

namespace quor {

namespace {

// The order views are put back in: the texts first, then the lists, because putting back a
// list's selection reloads the text it shows and leaves that text where its list saved it.
constexpr std::array kRestoreOrder{FindView::Preview,  FindView::Diff,    FindView::CommitDetail,
                                   FindView::FileTree, FindView::GitList, FindView::CommitList};
// Adding a FindView without listing it in kRestoreOrder fails to compile here, so no view can be
// left out of a restore.
static_assert(kRestoreOrder.size() == kFindViews);

std::size_t index_of(FindView v) { return static_cast<std::size_t>(v); }

// The row each edit of the query searches from: where the view stood when the find began.
std::size_t reference_row(const SearchState& s) {
  // With no snapshot, or for a view that had no target when the find began, the search starts from
  // row 0.
  if (!s.snapshot || s.view == FindView::None) return 0;
  const auto& spot = (*s.snapshot)[index_of(s.view)];
  return spot ? spot->row : 0;
}

}  // namespace

void InViewFind::edited() {
  wrap = i18n::Wrap::None;
  recompute_and_jump();
}

void InViewFind::begin(bool back) {
  // Every view's position is saved before clear(), because clear() also drops any snapshot from an
  // earlier find.
  const FindView v = ctx_->host().focused_find_view();
  if (v == FindView::None) return;
  FindSnapshot saved;
  for (std::size_t i = 0; i < kFindViews; ++i)
    if (auto target = ctx_->host().find_target(static_cast<FindView>(i))) saved[i] = target->spot();
  clear();
  snapshot = std::move(saved);
  taking_input = true;
  backward = back;
  view = v;
}

void InViewFind::recompute_and_jump() {
  if (view == FindView::None) return;
  matches.clear();
  current.reset();
  // An erased query puts every view back where the find began, so typing and then erasing returns
  // to the start.
  if (query.empty()) {
    if (snapshot) restore_snapshot(*snapshot);
    return;
  }
  auto target = ctx_->host().find_target(view);
  if (!target) return;
  // Only ASCII letters are folded, the same way find_in_row folds the row text. For example, "foo"
  // also finds "FOO", while "Foo" finds only "Foo".
  const bool cased = query_is_cased(query);
  std::string folded = query;
  if (!cased)
    for (char& c : folded)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string scratch;
  // The callback returns false once kMaxMatches is reached, which stops the walk over the
  // remaining rows.
  target->for_each_row([&](std::size_t row, std::string_view text) {
    find_in_row(text, folded, cased, row, matches, kMaxMatches, scratch);
    return matches.size() < kMaxMatches;
  });
  if (matches.empty()) return;
  const std::size_t ref = reference_row(*this);
  auto by_row = [](const FindMatch& m, std::size_t r) { return m.row < r; };
  // The current match is chosen from the reference row. With matches on rows 1, 5 and 9 and
  // reference row 6, searching forward picks row 9 and backward picks row 5. Forward from row 10
  // wraps to row 1, and backward from row 0 wraps to row 9.
  if (!backward) {
    auto it = std::lower_bound(matches.begin(), matches.end(), ref, by_row);
    current = it == matches.end() ? 0 : static_cast<std::size_t>(it - matches.begin());
  } else {
    auto it = std::upper_bound(matches.begin(), matches.end(), ref,
                               [](std::size_t r, const FindMatch& m) { return r < m.row; });
    current = it == matches.begin() ? matches.size() - 1 : static_cast<std::size_t>(it - matches.begin()) - 1;
  }
  jump_to_current();
}

void InViewFind::step(bool reverse) {
  const std::size_t n = matches.size();
  if (n == 0) return;
  // The step goes forward for n after "/" and for N after "?". With no current match, it starts
  // from the end it is about to wrap past, and min() clamps an index that is out of range.
  const bool forwards = reverse == backward;
  const std::size_t i = std::min(current.value_or(forwards ? n - 1 : 0), n - 1);
  if (forwards) {
    wrap = i + 1 < n ? i18n::Wrap::None : i18n::Wrap::ToTop;
    current = i + 1 < n ? i + 1 : 0;
  } else {
    wrap = i > 0 ? i18n::Wrap::None : i18n::Wrap::ToBottom;
    current = i > 0 ? i - 1 : n - 1;
  }
  jump_to_current();
}

void InViewFind::jump_to_current() {
  // `current` can point past the end of `matches` after the list is rebuilt, so it is checked
  // before use.
  if (!current || *current >= matches.size()) return;
  if (auto target = ctx_->host().find_target(view)) target->show_row(matches[*current].row);
}

void InViewFind::restore_snapshot(const FindSnapshot& saved) {
  for (FindView v : kRestoreOrder) {
    const auto& spot = saved[index_of(v)];
    if (!spot) continue;
    if (auto target = ctx_->host().find_target(v)) target->restore(*spot);
  }
}

void InViewFind::exit_cancel() {
  if (snapshot) {
    const FindSnapshot saved = *snapshot;
    restore_snapshot(saved);
  }
  clear();
}

void InViewFind::paste(std::string_view text) {
  if (!taking_input || text.empty()) return;
  std::string clean;
  for (char c : text)
    if (c != '\n' && c != '\r') clean += c;
  if (cursor > query.size()) cursor = query.size();
  const std::size_t room = kMaxQueryBytes > query.size() ? kMaxQueryBytes - query.size() : 0;
  // The cut moves back over UTF-8 continuation bytes. With room 2, "aé" (61 C3 A9) keeps only "a",
  // because byte 2 is a continuation byte.
  if (clean.size() > room) {
    // Cut on a character boundary.
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) --cut;
    clean.resize(cut);
  }
  // Nothing is inserted when the paste held only line breaks or there was no room left, so there
  // is no re-search.
  if (clean.empty()) return;
  query.insert(cursor, clean);
  cursor += clean.size();
  edited();
}

void InViewFind::submit() {
  taking_input = false;
  wrap = i18n::Wrap::None;
  // With nothing to step through, the find ends. clear() restores no view.
  if (query.empty() || matches.empty()) clear();
}

}  // namespace quor
