// Texts of the Graph tab that are computed: commit ages, dates, and truncation to a width;
// and the tab's own fixed texts beyond the shared message table.
//
// Commit times are untrusted 64-bit values (a repository can claim any date), so every
// difference and every calendar step saturates instead of overflowing.
//
//   relative_time_at(now, now - 90)       -> "1m"
//   utc_date_text(0)                      -> "1970-01-01 00:00:00 UTC"
//   utc_date_text(-1)                     -> "1969-12-31 23:59:59 UTC"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/i18n.h"
#include "git/log.h"

namespace quor::graph_text {

inline constexpr i18n::Text kRangeHeader{"Range · {} commits", "范围 · {} 个提交"};
inline constexpr i18n::Text kFilesViewHint{"t toggle", "t 切换"};
inline constexpr i18n::Text kFilesLoading{"…", "…"};
inline constexpr i18n::Text kBinaryDiff{"  (binary file)", "  (二进制文件)"};
inline constexpr i18n::Text kTooLargeDiff{"  (file too large to show)", "  (文件过大，不显示)"};
// The commit list's footer: which lanes are shown when they are folded, and where the
// selection is in the rows loaded ("+": the history goes on beyond them).
inline constexpr i18n::Text kLaneWindow{"lanes {}–{} of {}", "泳道 {}–{} / 共 {}"};
inline constexpr i18n::Text kSelectionGone{"The selected commit is no longer in the history", "所选提交已不在历史中"};
inline constexpr i18n::Text kListPosition{"{} of {}", "第 {} / 共 {}"};

// "Range · 3 commits" in the current language.
std::string range_header(std::size_t commits);
// "lanes 41–46 of 212" (lanes counted from 1).
std::string lane_window_text(std::size_t first, std::size_t last, std::size_t total);
// "12 of 500+" (more beyond the loaded rows) or "12 of 80123".
std::string list_position_text(std::size_t row, std::size_t rows, bool complete);

// The age of a commit made at `time`, seen at `now` (both seconds since the epoch): "now"
// (under a minute, or in the future), then minutes "m", hours "h", days "d", months of 30
// days "mo", years of 365 days "y", all truncated.
std::string relative_time_at(std::int64_t now, std::int64_t time);

// "YYYY-MM-DD hh:mm:ss UTC" of `time` in the proleptic Gregorian calendar, before 1970 too.
std::string utc_date_text(std::int64_t time);

// A budget of 0 gives "". A text wider than `budget` display columns becomes its longest
// prefix of at most budget − 1 columns followed by "…". Wide characters count two columns,
// so columns stay aligned and the ellipsis always shows.
void truncate_in_place(std::string& text, std::size_t budget);
// `text` truncated to `width` columns and padded with spaces to exactly `width` columns.
std::string fit_field(std::string_view text, std::size_t width);

// A reference label as the list and the detail draw it, each kind in colours of its own:
// " HEAD ", " main ", " origin/main ", " tag: v1 ".
enum class LabelKind : std::uint8_t { Head, Branch, Remote, Tag };
struct LabelText {
  std::string text;
  LabelKind kind = LabelKind::Head;
};
LabelText ref_label(const git::RefLabel& label);

}  // namespace quor::graph_text
