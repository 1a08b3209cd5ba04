// The parallel walk gives what one thread gives, and its visitor is called from several
// threads at once without losing or repeating a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "walk/walker.h"
#include "walk_fixture.h"

namespace quor::walk {
namespace {

using testing::list;
using testing::TempTree;

// A few hundred folders at several depths, with ignore files at several levels.
void make_wide_tree(const TempTree& t) {
  t.git({"-c", "init.defaultBranch=main", "init", "-q"});
  t.write(".gitignore", "*.o\n/gen/\n");
  for (int a = 0; a < 8; ++a) {
    const std::string da = "d" + std::to_string(a);
    if (a % 4 == 0) t.write(da + "/.gitignore", "!keep.o\nskip*/\n");
    if (a % 5 == 0) t.write(da + "/.ignore", "*.txt\n");
    for (int b = 0; b < 6; ++b) {
      const std::string db = da + "/" + (b % 6 == 0 ? "skip" : "s") + std::to_string(b);
      for (int c = 0; c < 3; ++c) {
        const std::string dc = db + "/e" + std::to_string(c);
        t.write(dc + "/a.c");
        t.write(dc + "/keep.o");
        t.write(dc + "/b.o");
        t.write(dc + "/n.txt");
      }
    }
  }
  t.write("gen/x.c");
}

// One tree for the whole suite: building it is the slow part.
class WalkerConcurrency : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = new TempTree;
    make_wide_tree(*tree_);
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }
  static TempTree* tree_;
};
TempTree* WalkerConcurrency::tree_ = nullptr;

TEST_F(WalkerConcurrency, ParallelListEqualsSingleThreadList) {
  const TempTree& t = *tree_;
  const auto one = list(t.path(), 1);
  ASSERT_GT(one.size(), 200u);
  EXPECT_EQ(list(t.path(), 4), one);
  EXPECT_EQ(list(t.path(), 0), one);
  // Spot checks that the rules were at work at all.
  EXPECT_TRUE(std::binary_search(one.begin(), one.end(), std::string("d0/s1/e0/keep.o")));
  EXPECT_FALSE(std::binary_search(one.begin(), one.end(), std::string("d1/s1/e0/keep.o")));
  EXPECT_FALSE(std::binary_search(one.begin(), one.end(), std::string("d0/skip0/e0/a.c")));
  EXPECT_FALSE(std::binary_search(one.begin(), one.end(), std::string("d5/s1/e0/n.txt")));
  EXPECT_FALSE(std::binary_search(one.begin(), one.end(), std::string("gen/x.c")));
}

TEST_F(WalkerConcurrency, ConcurrentVisitorSeesEveryFileOnce) {
  const TempTree& t = *tree_;
  WalkOptions o;
  o.root = t.path();
  o.threads = 4;
  std::mutex mu;
  std::vector<std::string> seen;
  auto end = walk(o, [&](const WalkedFile& f) {
    std::lock_guard l(mu);
    seen.emplace_back(f.rel);
    return true;
  });
  ASSERT_TRUE(end.ok());
  EXPECT_EQ(*end, WalkEnd::Finished);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, list(t.path(), 1));
}

TEST_F(WalkerConcurrency, StopAndCancelEndEveryThread) {
  const TempTree& t = *tree_;
  WalkOptions o;
  o.root = t.path();
  o.threads = 4;
  std::atomic<int> calls{0};
  auto stopped = walk(o, [&](const WalkedFile&) { return calls.fetch_add(1) < 10; });
  ASSERT_TRUE(stopped.ok());
  EXPECT_EQ(*stopped, WalkEnd::Stopped);
  EXPECT_LT(calls.load(), 100);

  std::atomic<bool> cancel{false};
  o.cancel = &cancel;
  calls = 0;
  auto cancelled = walk(o, [&](const WalkedFile&) {
    if (calls.fetch_add(1) == 10) cancel = true;
    return true;
  });
  ASSERT_TRUE(cancelled.ok());
  EXPECT_EQ(*cancelled, WalkEnd::Cancelled);
  EXPECT_LT(calls.load(), 100);
}

}  // namespace
}  // namespace quor::walk
