/*
 * Formats the Graph tab's computed texts: message patterns with their "{}" slots filled, commit
 * ages, UTC dates, fitting text to a column width, and reference labels. Time arithmetic runs on
 * raw 64-bit seconds, so subtraction saturates and day splitting rounds down, letting any claimed
 * commit time format without overflow. Width work measures display columns through the tui width
 * helpers, not bytes.
 */
#include "app/graph/graph_text.h"

#include <cinttypes>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <type_traits>
#include <variant>

#include "tui/spans.h"
#include "tui/width.h"

namespace quor::graph_text {

namespace {

// a - b, saturating at the 64-bit limits.
std::int64_t sat_sub(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  // The builtin reports overflow, which can happen only when the signs differ; a negative `b`
  // means the true result passed the maximum, e.g. max − (−1) gives max.
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// Floor division and the matching remainder (in [0, d)).
std::int64_t floor_div(std::int64_t a, std::int64_t d) {
  std::int64_t q = a / d;
  // C++ division truncates toward zero, so it is corrected downward: −7 / 2 gives −3 with
  // remainder −1, which becomes −4.
  if (a % d != 0 && (a < 0) != (d < 0)) --q;
  return q;
}

}  // namespace

namespace {
// `pattern` with its "{}" replaced by `values`, in order.
std::string fill(std::string_view pattern, std::initializer_list<std::string> values) {
  std::string out;
  auto value = values.begin();
  // Slots beyond the values stay as literal "{}", and values beyond the slots are ignored.
  for (std::size_t at = pattern.find("{}"); at != std::string_view::npos && value != values.end();
       at = pattern.find("{}")) {
    out += pattern.substr(0, at);
    out += *value++;
    pattern.remove_prefix(at + 2);
  }
  out += pattern;
  return out;
}
}  // namespace

std::string lane_window_text(std::size_t first, std::size_t last, std::size_t total) {
  return fill(i18n::t(kLaneWindow), {std::to_string(first), std::to_string(last), std::to_string(total)});
}

std::string list_position_text(std::size_t row, std::size_t rows, bool complete) {
  // The "+" marks the row count as a lower bound while more history remains unloaded.
  return fill(i18n::t(kListPosition), {std::to_string(row), std::to_string(rows) + (complete ? "" : "+")});
}

std::string range_header(std::size_t commits) {
  std::string_view pattern = i18n::t(kRangeHeader);
  // Only the first "{}" is filled.
  const std::size_t at = pattern.find("{}");
  std::string out(pattern.substr(0, at));
  out += std::to_string(commits);
  out += pattern.substr(at + 2);
  return out;
}

std::string relative_time_at(std::int64_t now, std::int64_t time) {
  // A future time gives a negative delta, which falls into "now". Example: a delta of 90 gives 90
  // / 60 = "1m", and 45 days gives "1mo".
  const std::int64_t delta = sat_sub(now, time);
  if (delta <= 59) return "now";
  if (delta <= 3599) return std::to_string(delta / 60) + "m";
  if (delta <= 86399) return std::to_string(delta / 3600) + "h";
  if (delta <= 2591999) return std::to_string(delta / 86400) + "d";
  if (delta <= 31535999) return std::to_string(delta / 2592000) + "mo";
  return std::to_string(delta / 31536000) + "y";
}

std::string utc_date_text(std::int64_t time) {
  // Quotient and remainder rounded down, without a product that could leave the range
  // (the oldest time's day count times 86,400 does).
  const std::int64_t rem = time % 86400;
  // For time −1: rem is −1, days is −1 and secs is 86399, giving 1969-12-31 23:59:59.
  const std::int64_t days = time / 86400 - (rem < 0 ? 1 : 0);
  const std::int64_t secs = rem < 0 ? rem + 86400 : rem;  // in [0, 86400)
  // Days to the civil date (H. Hinnant's algorithm), in 64-bit: |days| < 1.1e14, far from
  // any limit.
  const std::int64_t z = days + 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  // `mp` counts months from March, so 10 and 11 are January and February, which belong to the
  // following year.
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char buf[128];
  std::snprintf(buf, sizeof buf, "%" PRId64 "-%02d-%02d %02d:%02d:%02d UTC", year, static_cast<int>(month),
                static_cast<int>(day), static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                static_cast<int>(secs % 60));
  return buf;
}

void truncate_in_place(std::string& text, std::size_t budget) {
  if (budget == 0) {
    text.clear();
    return;
  }
  // Cheap exit for the common case: no more bytes than columns allowed means it fits.
  if (text.size() <= budget || tui::str_width(text) <= budget) return;
  // One column is held back for the ellipsis: a budget of 5 turns "abcdefgh" into "abcd…".
  text.resize(tui::truncate_to_width(text, budget - 1).size());
  text += "…";
}

std::string fit_field(std::string_view text, std::size_t width) {
  std::string out(text);
  truncate_in_place(out, width);
  const std::size_t w = tui::str_width(out);
  // After truncation the width never exceeds `width`, so only padding can remain.
  if (w < width) out.append(width - w, ' ');
  return out;
}

LabelText ref_label(const git::RefLabel& label) {
  return std::visit(
      [](const auto& l) -> LabelText {
        using L = std::decay_t<decltype(l)>;
        // The spaces inside each label pad the name within its coloured background.
        if constexpr (std::is_same_v<L, git::ref_label::Head>) return {" HEAD ", LabelKind::Head};
        else if constexpr (std::is_same_v<L, git::ref_label::Branch>) return {" " + l.name + " ", LabelKind::Branch};
        else if constexpr (std::is_same_v<L, git::ref_label::RemoteBranch>)
          return {" " + l.name + " ", LabelKind::Remote};
        else return {" tag: " + l.name + " ", LabelKind::Tag};
      },
      label);
}

}  // namespace quor::graph_text
