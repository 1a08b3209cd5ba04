#include "term/background.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

namespace quor::term {
namespace {

TEST(BackgroundReply, ParsesChannelsOfAnyWidth) {
  struct Case {
    const char* reply;
    double r, g, b;
  };
  const Case cases[] = {
      {"\033]11;rgb:ffff/ffff/ffff\033\\", 1, 1, 1},
      {"\033]11;rgb:0000/0000/0000\a", 0, 0, 0},
      {"\033]11;rgb:1e1e/1e1e/2e2e\033\\", 0x1e1e / 65535.0, 0x1e1e / 65535.0, 0x2e2e / 65535.0},
      {"\033]11;rgb:f/0/8\a", 1, 0, 8 / 15.0},
      {"\033]11;rgb:ff/80/00\a", 1, 128 / 255.0, 0},
      {"\033]11;rgb:fff/000/800\a", 1, 0, 0x800 / 4095.0},
      {"\033]11;rgba:ffff/0000/0000/ffff\033\\", 1, 0, 0},
      {"junk\033]11;rgb:FFFF/FfFf/0000\a\033[?62;22c", 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.reply)));
    auto got = parse_background_reply(c.reply);
    ASSERT_TRUE(got.has_value());
    EXPECT_NEAR(got->r, c.r, 1e-9);
    EXPECT_NEAR(got->g, c.g, 1e-9);
    EXPECT_NEAR(got->b, c.b, 1e-9);
  }
}

TEST(BackgroundReply, RejectsMalformedReplies) {
  for (const char* reply : {
           "",
           "\033[?62;22c",                   // only the sentinel: terminal ignored OSC 11
           "\033]11;rgb:ffff/ffff\a",        // two channels
           "\033]11;rgb:fffff/ffff/ffff\a",  // five digits
           "\033]11;rgb:/ffff/ffff\a",       // empty channel
           "\033]11;rgb:ffff/ffff/ffff",     // cut short: digits may be missing
           "\033]11;#ffffff\a",              // not the rgb: form
           "\033]10;rgb:ffff/ffff/ffff\a",   // foreground, not background
           "\033]11;rgb:ffff/gggg/ffff\a",
       }) {
    SCOPED_TRACE(testing::PrintToString(std::string(reply)));
    EXPECT_EQ(parse_background_reply(reply), std::nullopt);
    EXPECT_EQ(background_is_light(reply), std::nullopt);
  }
}

TEST(BackgroundReply, LightMeansRelativeLuminanceAboveHalf) {
  struct Case {
    const char* reply;
    bool light;
  };
  const Case cases[] = {
      {"\033]11;rgb:ffff/ffff/ffff\a", true},   // white
      {"\033]11;rgb:fdfd/f6f6/e3e3\a", true},   // a cream light theme
      {"\033]11;rgb:0000/0000/0000\a", false},  // black
      {"\033]11;rgb:1e1e/1e1e/2828\a", false},  // a dark theme
      {"\033]11;rgb:8080/8080/8080\a", false},  // mid grey is dark once linearised (0.22)
      {"\033]11;rgb:c0c0/c0c0/c0c0\a", true},   // silver: 0.53
      {"\033]11;rgb:0000/ffff/0000\a", true},   // pure green: 0.7152
      {"\033]11;rgb:0000/0000/ffff\a", false},  // pure blue: 0.0722
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply + 1);
    EXPECT_EQ(background_is_light(c.reply), c.light);
  }
  EXPECT_NEAR(relative_luminance({1, 1, 1}), 1.0, 1e-9);
}

// With neither an answer nor a COLORFGBG that names the background, the background is
// unknown rather than assumed dark: light terminals are among those that stay silent.
TEST(BackgroundChoice, TheAnswerWinsThenColorfgbgElseUnknown) {
  using enum Background;
  struct Case {
    std::optional<bool> answer;
    const char* colorfgbg;
    Background expected;
  };
  const Case cases[] = {
      {std::nullopt, nullptr, Unknown},
      {std::nullopt, "", Unknown},
      {std::nullopt, "0;15", Light},
      {std::nullopt, "0;7", Light},
      {std::nullopt, "0;default;15", Light},  // rxvt-unicode with a background picture
      {std::nullopt, "15;0", Dark},
      {std::nullopt, "7;0", Dark},  // 7 is the foreground here
      {std::nullopt, "15;8", Dark},
      {std::nullopt, "default;default", Unknown},
      {std::nullopt, "0;157", Unknown},
      {std::nullopt, "0;15;", Unknown},
      {std::nullopt, "0;12", Unknown},  // a bright colour says nothing certain
      {true, "15;0", Light},            // the terminal's own answer is exact
      {false, "0;15", Dark},
      {false, nullptr, Dark},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.answer) + " " + (c.colorfgbg ? c.colorfgbg : "(unset)"));
    EXPECT_EQ(choose_background(c.answer, c.colorfgbg), c.expected);
  }
}

TEST(BackgroundReply, DeviceAttributesSentinel) {
  EXPECT_TRUE(contains_device_attributes_reply("\033[?62;22c"));
  EXPECT_TRUE(contains_device_attributes_reply("\033]11;rgb:0/0/0\a\033[?1;2c"));
  EXPECT_FALSE(contains_device_attributes_reply("\033[?62;22"));
  EXPECT_FALSE(contains_device_attributes_reply("\033]11;rgb:0/0/0\a"));
}

TEST(BackgroundQuery, NotATerminalMeansNoAnswer) {
  // Under the test runner standard input is not a terminal; the query must give up at
  // once without writing anything that could be mistaken for output.
  if (isatty(0) && isatty(1)) GTEST_SKIP() << "running on a terminal";
  EXPECT_EQ(query_background_is_light(std::chrono::milliseconds(100)), std::nullopt);
}

}  // namespace
}  // namespace quor::term
