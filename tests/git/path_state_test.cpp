// The state a discard's question records of its paths: any change a discard would lose (the
// working file saved again, the index or HEAD moved, the file gone or come) makes it differ;
// reading it again with nothing changed gives the same.
#include "git/path_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "git_test_util.h"

namespace quor::git {
namespace {

TEST(PathState, AnyChangeADiscardWouldLoseMakesItDiffer) {
  struct Case {
    const char* name;
    std::function<void(gitfix::TempRepo&)> change;
    bool differs;
  };
  const std::vector<Case> cases = {
      {"nothing", [](gitfix::TempRepo&) {}, false},
      // (Saved again at the same size within the file system's time granularity, a file looks
      // unchanged, as it does to git's own index.)
      {"the working file saved again", [](gitfix::TempRepo& r) { r.write("a.txt", "three\n"); }, true},
      {"the working file removed", [](gitfix::TempRepo& r) { r.remove("a.txt"); }, true},
      {"an untracked file changed", [](gitfix::TempRepo& r) { r.write("new.txt", "newer\n"); }, true},
      {"the change staged", [](gitfix::TempRepo& r) { r.git("add", "a.txt"); }, true},
      {"HEAD moved", [](gitfix::TempRepo& r) { r.git("commit", "-q", "--allow-empty", "-m", "x", "--amend"); }, false},
      {"HEAD's version changed", [](gitfix::TempRepo& r) { r.commit_all("second"); }, true},
      {"an untracked file appears", [](gitfix::TempRepo& r) { r.write("later.txt", "l\n"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gitfix::TempRepo r;
    r.write("a.txt", "one\n");
    r.commit_all("first");
    r.write("a.txt", "two\n");
    r.write("new.txt", "new\n");
    const std::vector<std::string> paths = {"a.txt", "new.txt", "later.txt"};
    auto read = [&] {
      auto repo = open_repo(r.path());
      EXPECT_TRUE(repo);
      auto states = read_path_states(*repo, paths);
      EXPECT_TRUE(states);
      return states ? *states : std::vector<PathState>{};
    };
    const std::vector<PathState> before = read();
    ASSERT_EQ(before.size(), paths.size());
    EXPECT_FALSE(before[0].head.empty());
    EXPECT_TRUE(before[1].head.empty() && before[1].index.empty() && before[1].work);
    EXPECT_FALSE(before[2].work) << "nothing there";
    c.change(r);
    EXPECT_EQ(read() != before, c.differs);
  }
}

}  // namespace
}  // namespace quor::git
