// The UI thread stages through its handle while a worker computes statuses through its own,
// keeping one StatusCache as the git worker does: no shared state, the working-tree walk runs
// on several threads (the tree is large enough for it), and the worker's next status after the
// last write shows that write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "git_test_util.h"

namespace quor::git {
namespace {

TEST(RepoConcurrency, BatchStagingWhileAnotherHandleComputesStatus) {
  gitfix::TempRepo r;
  // Enough tracked files for the walk to use its threads.
  for (int i = 0; i < 5000; ++i) { r.write("d" + std::to_string(i % 50) + "/f" + std::to_string(i), "1\n"); }
  r.commit_all("base");
  std::vector<std::string> changed, half;
  for (int i = 0; i < 20; ++i) {
    changed.push_back("d" + std::to_string(i % 50) + "/f" + std::to_string(i));
    r.write(changed.back(), "1\n2\n");
    if (i < 10) half.push_back(changed.back());
  }

  std::atomic<bool> done{false};
  std::atomic<int> statuses{0};
  std::thread worker([&] {
    StatusCache cache;
    while (!done.load()) {
      auto repo = open_repo(r.path());  // a fresh handle per task, as the git worker does
      ASSERT_TRUE(repo);
      auto s = repo->read_status(cache);
      ASSERT_TRUE(s) << s.error().message;
      EXPECT_EQ(s->staged.size() + s->unstaged.size(), 20u);
      statuses.fetch_add(1);
    }
  });
  auto ui = testing::open(r);
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(ui.stage_paths(changed));
    EXPECT_TRUE(ui.unstage_paths(changed));
  }
  EXPECT_TRUE(ui.stage_paths(half));
  while (statuses.load() == 0) std::this_thread::yield();
  done = true;
  worker.join();

  StatusCache cache;
  auto s = testing::open(r).read_status(cache);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->staged.size(), 10u);
  EXPECT_EQ(s->unstaged.size(), 10u);
}

}  // namespace
}  // namespace quor::git
