// The UI thread stages through its handle while a worker computes statuses through its own:
// no shared state, and the worker's next status after the last write shows that write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "git_test_util.h"

namespace quor::git {
namespace {

TEST(RepoConcurrency, StagingWhileAnotherHandleComputesStatus) {
  gitfix::TempRepo r;
  for (int i = 0; i < 20; ++i) r.write("f" + std::to_string(i), "1\n");
  r.commit_all("base");
  for (int i = 0; i < 20; ++i) r.write("f" + std::to_string(i), "1\n2\n");

  std::atomic<bool> done{false};
  std::atomic<int> statuses{0};
  std::thread worker([&] {
    while (!done.load()) {
      auto repo = open_repo(r.path());  // a fresh handle per task, as the git worker does
      ASSERT_TRUE(repo);
      auto s = repo->get_status();
      EXPECT_EQ(s.staged.size() + s.unstaged.size(), 20u);
      statuses.fetch_add(1);
    }
  });
  auto ui = testing::open(r);
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(ui.stage_file("f" + std::to_string(i)));
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(ui.unstage_file("f" + std::to_string(i)));
  }
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(ui.stage_file("f" + std::to_string(i)));
  while (statuses.load() == 0) std::this_thread::yield();
  done = true;
  worker.join();

  auto s = testing::open(r).get_status();
  EXPECT_EQ(s.staged.size(), 10u);
  EXPECT_EQ(s.unstaged.size(), 10u);
}

}  // namespace
}  // namespace quor::git
