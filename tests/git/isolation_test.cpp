// Keeps the developer's own git configuration (global, XDG, system) out of every in-process
// libgit2 read in these tests: a global excludes file or autocrlf setting would otherwise
// change what a status reports. The git command is isolated by the fixture's environment.
#include <git2.h>
#include <gtest/gtest.h>

#include "git/libgit.h"

namespace {

class IsolateLibgit2 : public ::testing::Environment {
 public:
  void SetUp() override {
    quor::git::ensure_init();
    for (int level :
         {GIT_CONFIG_LEVEL_SYSTEM, GIT_CONFIG_LEVEL_XDG, GIT_CONFIG_LEVEL_GLOBAL, GIT_CONFIG_LEVEL_PROGRAMDATA}) {
      ASSERT_EQ(git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, "/nonexistent/quor-test"), 0);
    }
  }
};

[[maybe_unused]] ::testing::Environment* const kIsolation = ::testing::AddGlobalTestEnvironment(new IsolateLibgit2);

}  // namespace
