// The two halves of the tab table agree, and click command ids are unique across tabs.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/tabs.h"
#include "ui/tabs.h"

namespace quor::ui {
namespace {

// Both tables are read by position, so row i of each must name the same tab: with four tabs, index
// 0 is Files and index 3 is Graph.
TEST(TabTable, EveryTabHasOneRowOnEachSideInTabBarOrder) {
  const auto views = tab_views();
  const auto behaviors = tab_behaviors();
  ASSERT_EQ(views.size(), 4u);
  ASSERT_EQ(behaviors.size(), views.size());
  const Tab order[] = {Tab::Files, Tab::Search, Tab::Git, Tab::Graph};
  for (std::size_t i = 0; i < views.size(); ++i) {
    EXPECT_EQ(views[i].tab, order[i]) << i;
    EXPECT_EQ(behaviors[i].tab, order[i]) << i;
    EXPECT_TRUE(views[i].render && views[i].key && views[i].command && views[i].actions && views[i].scroll &&
                views[i].hscroll);
    EXPECT_TRUE(behaviors[i].tick && behaviors[i].on_enter && behaviors[i].activity);
  }
}

TEST(TabTable, ActionIdsAreUniqueAcrossTabs) {
  std::set<std::string> seen;
  for (const TabView& v : tab_views())
    for (const ActionInfo& a : v.actions()) EXPECT_TRUE(seen.insert(std::string(a.id)).second) << a.id;
  // This also proves the Git tab's actions were listed at all.
  EXPECT_TRUE(seen.count("git.stage"));
}

}  // namespace
}  // namespace quor::ui
