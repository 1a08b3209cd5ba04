// Ages, dates and truncation of the Graph tab's texts, with the untrusted commit times a
// repository can hold.
#include "app/graph/graph_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace quor::graph_text {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(GraphText, AgesAtTheirBoundaries) {
  const std::int64_t now = 1'700'000'000;
  struct Case {
    std::int64_t age;
    const char* text;
  };
  const Case cases[] = {
      {-5, "now"},    {0, "now"},    {59, "now"},      {60, "1m"},       {3599, "59m"},      {3600, "1h"},
      {86399, "23h"}, {86400, "1d"}, {2591999, "29d"}, {2592000, "1mo"}, {31535999, "12mo"}, {31536000, "1y"},
  };
  for (const Case& c : cases) EXPECT_EQ(relative_time_at(now, now - c.age), c.text) << c.age;
  // Times a repository can claim: no overflow, the future is "now".
  EXPECT_EQ(relative_time_at(now, kMax), "now");
  EXPECT_EQ(relative_time_at(now, kMin), std::to_string(kMax / 31536000) + "y");
  EXPECT_EQ(relative_time_at(kMin, kMax), "now");
  EXPECT_EQ(relative_time_at(kMax, kMin), std::to_string(kMax / 31536000) + "y");
}

TEST(GraphText, DatesInUtcBeforeAndAfterTheEpoch) {
  struct Case {
    std::int64_t time;
    const char* text;
  };
  const Case cases[] = {
      {0, "1970-01-01 00:00:00 UTC"},
      {-1, "1969-12-31 23:59:59 UTC"},
      {951782400, "2000-02-29 00:00:00 UTC"},
      {1704067199, "2023-12-31 23:59:59 UTC"},
      {-62135596800, "1-01-01 00:00:00 UTC"},
      {-62135596801, "0-12-31 23:59:59 UTC"},
      {253402300800, "10000-01-01 00:00:00 UTC"},
  };
  for (const Case& c : cases) EXPECT_EQ(utc_date_text(c.time), c.text) << c.time;
  // The extremes give some date, without undefined arithmetic (the sanitisers watch).
  EXPECT_FALSE(utc_date_text(kMin).empty());
  EXPECT_FALSE(utc_date_text(kMax).empty());
}

TEST(GraphText, TruncationToColumns) {
  struct Case {
    std::string text;
    std::size_t budget;
    std::string want;
  };
  const Case cases[] = {
      {"Ada Lovelace", 0, ""},
      {"Ada Lovelace", 12, "Ada Lovelace"},
      {"Charles Babbage", 12, "Charles Bab…"},
      {"abc", 1, "…"},
      {"日本語のテキスト", 7, "日本語…"},  // wide characters: 2 columns each
      {"", 3, ""},
  };
  for (Case c : cases) {
    truncate_in_place(c.text, c.budget);
    EXPECT_EQ(c.text, c.want) << c.budget;
  }
  EXPECT_EQ(fit_field("Ada", 6), "Ada   ");
  EXPECT_EQ(fit_field("Charles Babbage", 12), "Charles Bab…");
  EXPECT_EQ(fit_field("日本語のテキスト", 6), "日本… ");
}

}  // namespace
}  // namespace quor::graph_text
