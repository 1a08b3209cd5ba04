#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/i18n.h"
#include "env_fixture.h"

namespace quor::i18n {
namespace {

// Many first callers at once: one detection, one answer, no data race.
TEST(I18nConcurrency, FirstUseFromManyThreads) {
  quor::testing::TempHome home;
  home.env().set("QUOR_LANG", "zh_CN");
  set_lang_for_testing(std::nullopt);
  constexpr int kThreads = 8;
  std::vector<std::string> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&seen, i] { seen[i] = std::string(t(Msg::help_title)) + search_counter(0, 1, Wrap::None); });
  for (auto& th : threads) th.join();
  for (const auto& s : seen) EXPECT_EQ(s, " 快捷键帮助 1/1 ");
  set_lang_for_testing(std::nullopt);
}

}  // namespace
}  // namespace quor::i18n
