// The theme a preference names; when it names none, the terminal decides at start-up.
#include "app/base/theme.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "appfix/app_fixture.h"
#include "core/prefs.h"

namespace quor {
namespace {

TEST(ThemePreference, OnlyDarkOrLightChooseATheme) {
  struct Case {
    std::optional<std::string> pref;
    std::optional<bool> dark;  // nullopt: the preference chooses nothing
  };
  const Case cases[] = {
      {"dark", true},     {"light", false},       {"Dark", std::nullopt},
      {"", std::nullopt}, {"blue", std::nullopt}, {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    appfix::Isolated env;
    if (c.pref) prefs::set("ui.theme", *c.pref);
    const std::optional<Theme> t = Theme::from_preference();
    ASSERT_EQ(t.has_value(), c.dark.has_value()) << c.pref.value_or("(unset)");
    if (!t) continue;
    EXPECT_EQ(t->is_dark, *c.dark);
    EXPECT_EQ(*t, *c.dark ? Theme::dark() : Theme::light());
  }
}

}  // namespace
}  // namespace quor
