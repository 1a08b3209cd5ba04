// The watcher thread on real repositories and trees: what counts, the git-state flag, health,
// and how the thread ends. Signals are awaited with generous limits, and nothing is concluded
// from a signal not coming within some time: what did not count is shown by a sentinel change
// made after it (one queue, read in order), whose signal must not carry it. The quiet period's
// timing is the Debounce's, tested on a hand-moved clock in watcher_test.cpp.
#include <dirent.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "files/fs_watcher.h"
#include "gitfix/git_fixture.h"

namespace quor::fs_watcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using gitfix::TempRepo;

Options fast() {
  Options o;
  o.quiet = 20ms;
  return o;
}

// Deadlines are generous: a busy machine running the sanitizers may take seconds to deliver an
// event, and a wait that succeeds ends as soon as it does.
bool eventually(const std::function<bool()>& ok, std::chrono::milliseconds limit = 60s) {
  for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(5ms))
    if (ok()) return true;
  return ok();
}

std::optional<Signal> next_signal(FsWatcher& w, std::chrono::milliseconds limit = 60s) {
  std::optional<Signal> s;
  eventually([&] { return (s = w.signals().try_recv()).has_value(); }, limit);
  return s;
}

// A change made with a single event: a file renamed in from outside the watched tree. In the
// working tree it counts as a worktree change; over .git/HEAD (same content) as a git-state one.
void sentinel(TempRepo& r, bool git) {
  static int n = 0;
  const fs::path outside = r.root() / ("sentinel-" + std::to_string(++n));
  if (git) {
    fs::copy_file(r.path() / ".git/HEAD", outside);
    fs::rename(outside, r.path() / ".git/HEAD");
  } else {
    std::ofstream(outside) << "s";
    fs::rename(outside, r.path() / outside.filename());
  }
}

// Everything the watcher made of what happened before a sentinel of the given kind: signals
// are taken until one carries that kind, and returned merged (the sentinel's own flag
// included). Afterwards nothing from before the sentinel is left to come.
Signal through_sentinel(FsWatcher& w, TempRepo& r, bool git) {
  sentinel(r, git);
  Signal all;
  while (std::optional<Signal> s = next_signal(w)) {
    all.merge(*s);
    if (git ? s->git_state : s->worktree) {
      all.tidy();
      return all;
    }
  }
  ADD_FAILURE() << "the sentinel's signal never came";
  return all;
}

FsWatcher started(const fs::path& root, const Options& o = fast()) {
  FsWatcher w = spawn(root, o);
  EXPECT_TRUE(eventually([&] { return w.healthy(); })) << "never healthy: " << root;
  return w;
}

TEST(FsWatcherThread, EachChangeThatCountsGivesAWorkingTreeSignal) {
  TempRepo r;
  r.write(".gitignore", "build/\n");
  r.write("a.txt", "a");
  r.write("gone.txt", "g");
  r.write("dir/leaving/x.txt", "x");
  r.write("sub/.gitignore", "*.tmp\n");
  r.commit_all("base");
  FsWatcher w = started(r.path());

  // `paths`: what the signal must name (a folder that appears is named itself, what was
  // written into it before its watch existed is implied).
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> paths;
  } cases[] = {
      {"create", [&] { r.write("new.txt", "n"); }, {"new.txt"}},
      {"modify", [&] { r.write("a.txt", "b"); }, {"a.txt"}},
      {"rename", [&] { fs::rename(r.path() / "new.txt", r.path() / "renamed.txt"); }, {"new.txt", "renamed.txt"}},
      {"delete", [&] { r.remove("gone.txt"); }, {"gone.txt"}},
      {"folder with a file", [&] { r.write("fresh/inner/f.txt", "f"); }, {"fresh"}},
      {"inside a folder made after the start", [&] { r.write("fresh/inner/g.txt", "g"); }, {"fresh/inner/g.txt"}},
      {"folder moved in",
       [&] {
         fs::create_directories(r.root() / "outside/deep");
         fs::rename(r.root() / "outside", r.path() / "moved_in");
       },
       {"moved_in"}},
      {"inside the moved-in folder", [&] { r.write("moved_in/deep/h.txt", "h"); }, {"moved_in/deep/h.txt"}},
      {"folder moved out", [&] { fs::rename(r.path() / "dir/leaving", r.root() / "left"); }, {"dir/leaving"}},
      {".gitignore edited", [&] { r.write(".gitignore", "build/\n*.o\n"); }, {".gitignore"}},
      {"near .git but not in it", [&] { r.write(".github/workflows/ci.yml", "on: push"); }, {".github"}},
      {"listed only by a sub-folder's .gitignore", [&] { r.write("sub/x.tmp", "t"); }, {"sub/x.tmp"}},
  };
  for (const Case& c : cases) {
    c.act();
    auto s = next_signal(w);
    ASSERT_TRUE(s) << c.what;
    EXPECT_TRUE(s->worktree) << c.what;
    EXPECT_FALSE(s->git_state) << c.what;
    // The rest of the change's events (they may span more than one quiet period) goes
    // before the next case.
    Signal all = *s;
    all.merge(through_sentinel(w, r, /*git=*/true));
    all.tidy();
    EXPECT_FALSE(all.overflow) << c.what;
    EXPECT_THAT(all.paths, testing::IsSupersetOf(c.paths)) << c.what;
    EXPECT_THAT(all.paths, testing::Each(testing::Not(testing::StartsWith(".git/")))) << c.what;
  }
  std::ofstream(r.root() / "left/later.txt") << "gone from the tree";
  EXPECT_FALSE(through_sentinel(w, r, /*git=*/true).worktree) << "a write in the folder moved out";
}

TEST(FsWatcherThread, IgnoredPathsAndGitsOwnFilesGiveNoSignal) {
  TempRepo r;
  r.write(".gitignore", "build/\n*.log\n");
  r.write(".git/info/exclude", "scratch/\n");
  r.write("build/old.o", "o");
  r.write("scratch/s", "s");
  r.write("src/keep.c", "k");
  FsWatcher w = started(r.path());

  r.write("build/a.o", "o");
  r.write("build/new/deep/b.o", "o");
  r.write("run.log", "l");
  r.write("src/run.log", "l");
  r.write("scratch/t", "t");
  r.write(".git/description", "d");
  EXPECT_FALSE(through_sentinel(w, r, /*git=*/true).worktree);
  r.write(".git/description", "e");
  r.write(".git/objects/ab/cdef", "o");
  r.write(".git/logs/HEAD", "l");
  EXPECT_FALSE(through_sentinel(w, r, /*git=*/false).git_state);

  r.write("src/real.c", "c");
  auto s = next_signal(w);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->worktree);
}

TEST(FsWatcherThread, IgnoredWritesDoNotPostponeARealChange) {
  TempRepo r;
  r.write(".gitignore", "*.o\n");
  r.write("src/main.c", "c");
  Options o;
  o.quiet = 100ms;
  FsWatcher w = started(r.path(), o);
  r.write("real.txt", "r");
  // A build keeps writing ignored files next to the sources, and git its own files: their
  // events arrive, but the signal must still come meanwhile.
  std::optional<Signal> s;
  for (int i = 0; !s && i < 200; ++i) {
    r.write("src/main.o", std::to_string(i));
    r.write(".git/description", std::to_string(i));
    std::this_thread::sleep_for(50ms);
    s = w.signals().try_recv();
  }
  ASSERT_TRUE(s) << "no signal while ignored files were being written";
  EXPECT_TRUE(s->worktree);
}

TEST(FsWatcherThread, StageCommitAndCheckoutSetTheGitStateFlagOnly) {
  TempRepo r;
  r.write("a.txt", "a");
  r.commit_all("base");
  FsWatcher w = started(r.path());

  r.write("a.txt", "changed");
  auto edit = next_signal(w);
  ASSERT_TRUE(edit);
  EXPECT_TRUE(edit->worktree);
  EXPECT_FALSE(edit->git_state);
  through_sentinel(w, r, /*git=*/false);

  struct Case {
    const char* what;
    std::vector<std::string> git;
  } cases[] = {
      {"stage", {"add", "a.txt"}},           {"commit", {"commit", "-q", "-m", "second"}},
      {"branch", {"branch", "topic"}},       {"switch to an identical branch", {"checkout", "-q", "topic"}},
      {"pack refs", {"pack-refs", "--all"}},
  };
  for (const Case& c : cases) {
    r.git_args(c.git);
    auto s = next_signal(w);
    ASSERT_TRUE(s) << c.what;
    EXPECT_TRUE(s->git_state) << c.what;
    EXPECT_FALSE(s->worktree) << c.what;
    through_sentinel(w, r, /*git=*/false);
  }
  EXPECT_TRUE(w.healthy());
}

// How long the lock holds the signal is the Debounce's; here, that the thread sees git take and
// release its lock: with a hold far longer than the test, the change made under the lock
// comes only with the index written when git is done.
TEST(FsWatcherThread, GitsIndexLockHoldsTheSignalUntilReleasedOrStale) {
  for (bool released : {true, false}) {
    SCOPED_TRACE(released ? "released" : "stale");
    TempRepo r;
    r.write("a.txt", "a");
    r.commit_all("base");
    Options o = fast();
    o.busy_hold = released ? 1h : 200ms;
    FsWatcher w = started(r.path(), o);
    const fs::path index = r.path() / ".git/index", lock = r.path() / ".git/index.lock";

    // As git does it: take the lock, change the tree, then write the index by renaming.
    fs::copy_file(index, lock);
    r.write("a.txt", "changed by a checkout");
    if (released) {
      fs::rename(lock, index);
      auto s = next_signal(w);
      ASSERT_TRUE(s);
      EXPECT_TRUE(s->worktree);
      EXPECT_TRUE(s->git_state) << "signalled while git held the lock";
    } else {
      // Left behind by a git that died.
      EXPECT_TRUE(next_signal(w)) << "a stale lock held the signal back for good";
      EXPECT_TRUE(fs::exists(lock));
    }
  }
}

TEST(FsWatcherThread, AnExcludeFileEditReloadsTheRules) {
  TempRepo r;
  r.write(".git/info/exclude", "gen/\n");
  r.write(".gitignore", "out/\n");
  r.write("gen/a.c", "a");
  r.write("out/b.o", "b");
  FsWatcher w = started(r.path());
  const auto loosen = [&](const char* what, const std::function<void()>& edit, const char* write) {
    edit();
    auto changed = next_signal(w);
    ASSERT_TRUE(changed) << what;
    // The exclude file is no working-tree path: the signal itself says every status entry may differ.
    if (std::string_view(what) == "exclude file") { EXPECT_TRUE(changed->ignore_rules); }
    through_sentinel(w, r, /*git=*/true);  // the rules are reloaded by now
    r.write(write, "now counted");
    auto s = next_signal(w);
    ASSERT_TRUE(s) << what << ": " << write << " still ignored";
    EXPECT_TRUE(s->worktree);
  };
  loosen(
      "exclude file", [&] { r.write(".git/info/exclude", "\n"); }, "gen/a.c");
  loosen(
      ".gitignore", [&] { r.write(".gitignore", "\n"); }, "out/b.o");
}

TEST(FsWatcherThread, OverflowCountsAsAChangeOfEverythingAndEveryFolderIsWatchedAfresh) {
  int max_queued = 16384;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> max_queued;
  if (max_queued > 200000) GTEST_SKIP() << "event queue too long to fill: " << max_queued;
  TempRepo r;
  r.write("keep/a.txt", "a");
  // The ignore decision runs on the watcher thread: holding it there lets the queue overflow.
  std::mutex mu;
  std::condition_variable cv;
  bool armed = false, held = false, release = false;
  Options o = fast();
  o.counts = [&](const std::string&, const std::string&) -> CountsFn {
    return [&](std::string_view, bool) {
      std::unique_lock l(mu);
      if (armed) {
        armed = false;
        held = true;
        cv.notify_all();
        cv.wait(l, [&] { return release; });
      }
      return true;
    };
  };
  FsWatcher w = started(r.path(), o);
  {
    std::lock_guard l(mu);
    armed = true;
  }
  r.write("trigger.txt", "t");
  {
    std::unique_lock l(mu);
    ASSERT_TRUE(cv.wait_for(l, 10s, [&] { return held; }));
  }
  // Each new file queues two events (created, closed after writing).
  for (int i = 0; i < max_queued / 2 + 500; ++i) std::ofstream(r.path() / ("f" + std::to_string(i)));
  r.write("keep/many/first.txt", "f");  // announced only by events the full queue lost
  {
    std::lock_guard l(mu);
    release = true;
  }
  cv.notify_all();
  bool everything = false;  // the trigger's own signal may come first
  while (!everything) {
    auto s = next_signal(w);
    if (!s) break;
    everything = s->worktree && s->git_state;
    if (everything) { EXPECT_TRUE(s->overflow && s->paths.empty()) << "lost events cannot be named"; }
  }
  ASSERT_TRUE(everything) << "no signal for the overflow";
  through_sentinel(w, r, /*git=*/false);
  EXPECT_TRUE(w.healthy());
  r.write("keep/many/second.txt", "s");
  EXPECT_TRUE(next_signal(w));
}

TEST(FsWatcherThread, CapOnFoldersMakesItUnhealthySaysSoOnceAndItCarriesOn) {
  TempRepo r({.init = false});
  r.write("a/x", "x");
  r.write("b/y", "y");
  std::mutex mu;
  std::vector<std::string> lines;
  Options o = fast();
  o.limits.max_dirs = 2;
  o.report = [&](const std::string& line) {
    std::lock_guard l(mu);
    lines.push_back(line);
  };
  FsWatcher w = spawn(r.path(), o);
  ASSERT_TRUE(eventually([&] { return w.state() == State::Degraded; }));
  r.write("b/new/z", "z");  // no room for the new folder either
  r.write("root.txt", "r");
  EXPECT_TRUE(next_signal(w));
  EXPECT_TRUE(w.running());
  std::lock_guard l(mu);
  EXPECT_EQ(lines.size(), 1u);
}

TEST(FsWatcherThread, RootDeletedOrMovedGivesOneLastSignalAndTheThreadEnds) {
  for (bool move : {false, true}) {
    TempRepo r({.init = false});
    r.write("sub/a.txt", "a");
    FsWatcher w = started(r.path());
    if (move) {
      fs::rename(r.path(), r.root() / "moved");
    } else {
      fs::remove_all(r.path());
    }
    auto s = next_signal(w);
    ASSERT_TRUE(s) << (move ? "moved" : "deleted");
    EXPECT_TRUE(s->worktree);
    EXPECT_TRUE(eventually([&] { return !w.running(); }));
    // The deletions inside the root may come a quiet period apart from the root's own event
    // on a slow machine, each with its signal; after them the channel is closed.
    TryRecv status;
    while (auto more = w.signals().try_recv(status)) EXPECT_TRUE(more->worktree);
    EXPECT_EQ(status, TryRecv::Closed);
  }
}

TEST(FsWatcherThread, RootThatCannotBeWatchedIsReportedOnceAndNeverSignals) {
  TempRepo r({.init = false});
  std::mutex mu;
  std::vector<std::string> lines;
  Options o = fast();
  o.report = [&](const std::string& line) {
    std::lock_guard l(mu);
    lines.push_back(line);
  };
  // A name that would act on the terminal printed raw: CSI as a C1 control, then a
  // right-to-left override.
  const fs::path missing = r.path() /
                           "missing\xC2\x9B"
                           "2J\u202E";
  FsWatcher w = spawn(missing, o);
  EXPECT_TRUE(eventually([&] { return !w.running(); }));
  EXPECT_FALSE(w.healthy());
  TryRecv status;
  EXPECT_FALSE(w.signals().try_recv(status));
  EXPECT_EQ(status, TryRecv::Closed);
  std::lock_guard l(mu);
  EXPECT_THAT(lines, ::testing::ElementsAre("[quor] fs watcher watch(\"" + r.path().string() +
                                            "/missing\\u{9b}2J\\u{202e}\") failed: No such file or directory"));
}

TEST(FsWatcherThread, RunsOnANamedThreadThatStopsWhenAskedEvenMidCrawl) {
  TempRepo r({.init = false});
  FsWatcher w = started(r.path());
  auto named = [] {
    DIR* d = ::opendir("/proc/self/task");
    if (!d) return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
      std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
      std::string name;
      if (std::getline(comm, name) && name == "quor-fs-watcher") found = true;
    }
    ::closedir(d);
    return found;
  };
  EXPECT_TRUE(named());
  w.stop();
  EXPECT_FALSE(w.running());
  EXPECT_FALSE(named());

  FsWatcher big = spawn("/usr", fast());  // stopped at once, whatever the crawl has reached
  big.stop();
  EXPECT_FALSE(big.running());
}

}  // namespace
}  // namespace quor::fs_watcher
