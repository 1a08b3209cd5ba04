// The delays a session runs with, as the test variable sets them.
#include "core/delays.h"

#include <gtest/gtest.h>

namespace quor {
namespace {

using std::chrono::milliseconds;

TEST(Delays, TheVariableSetsWhatItNamesAndNothingElse) {
  const Delays defaults;
  EXPECT_EQ(defaults.confirm, milliseconds(300));
  EXPECT_EQ(defaults.leader, milliseconds(800));
  EXPECT_EQ(defaults.paste, milliseconds(1000));
  struct Case {
    const char* text;
    Delays want;
  } cases[] = {
      {"", defaults},
      {"confirm=0", {milliseconds(0), defaults.leader, defaults.paste}},
      {"leader=60000,confirm=5", {milliseconds(5), milliseconds(60000), defaults.paste}},
      {"paste=40,paste=50", {defaults.confirm, defaults.leader, milliseconds(50)}},
      // What cannot be read keeps the default, and the rest still counts.
      {"confirm=-1,leader=20", {defaults.confirm, milliseconds(20), defaults.paste}},
      {"confirm=1e3,leader=,paste=7ms", defaults},
      {"colour=3,confirm", defaults},
      {"confirm=600001", defaults},
      {",,confirm=1,,", {milliseconds(1), defaults.leader, defaults.paste}},
  };
  for (const Case& c : cases) EXPECT_EQ(delays_from_text(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace quor
