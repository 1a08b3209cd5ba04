// The directory watcher on real temporary trees, driven from the test's own thread, and the
// path decisions of the watcher thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files/fs_watcher.h"
#include "files/watch.h"
#include "gitfix/git_fixture.h"

namespace quor::files {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using gitfix::TempRepo;
using ::testing::Contains;
using ::testing::Not;

TempRepo::Options empty_dir() { return {.init = false}; }

// A watcher on one tree (index 0) whose changes are gathered as paths.
struct Watched {
  // The watcher whose events are read; it is moved in from the result of DirWatcher::create, so
  // each Watched owns exactly one watcher.
  DirWatcher w;
  // Relative paths gathered over every take so far; tests clear it before an action so that only
  // that action's paths can satisfy until_seen.
  std::set<std::string> seen;

  explicit Watched(DirWatcher dw) : w(std::move(dw)) {}

  // Builds a wakeup, a watcher with the given limits and adds `root` as the first tree, so its
  // changes carry tree index 0. Failures are EXPECTs rather than ASSERTs because gtest's ASSERT
  // macros need a void function, and this one returns a value.
  static Watched on(const fs::path& root, WatchLimits limits = {}, std::function<bool(std::string_view)> descend = {}) {
    auto wake = WatchWakeup::create();
    EXPECT_TRUE(wake.ok());
    auto dw = DirWatcher::create(*wake, limits);
    EXPECT_TRUE(dw.ok()) << dw.error().message;
    Watched out(std::move(*dw));
    auto added = out.w.add_tree({root.string(), true, std::move(descend)});
    EXPECT_TRUE(added.ok()) << added.error().message;
    return out;
  }

  // Gathers events until `path` was seen (true) or 5 seconds passed (false).
  bool until_seen(const std::string& path) {
    // Polls in 100 ms slices until the path turns up or the 5 s deadline passes, so a test stops
    // as soon as its event is in, rather than after a fixed sleep.
    auto end = std::chrono::steady_clock::now() + 5s;
    while (!seen.count(path) && std::chrono::steady_clock::now() < end) take(100ms);
    return seen.count(path) > 0;
  }
  // Gathers what arrives within `d`.
  WatchBatch take(std::chrono::milliseconds d) {
    // Each call hands wait a fresh batch, so the returned batch holds only this call's events,
    // while `seen` keeps the union of all calls.
    WatchBatch b;
    w.wait(d, b);
    for (auto& c : b.changes) seen.insert(c.path);
    return b;
  }
};

// All cases act in turn on one watcher and one tree, so each case also checks that the watcher
// still works after the previous case's events. A rename must report both the old and the new
// path.
TEST(DirWatcher, FileChangesAreReportedByTheirPathBelowTheRoot) {
  TempRepo t(empty_dir());
  t.write("sub/old.txt", "1");
  t.write("sub/gone.txt", "1");
  t.write("mod.txt", "1");
  auto w = Watched::on(t.path());

  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> expect;
  } cases[] = {
      {"create", [&] { t.write("new.txt", "x"); }, {"new.txt"}},
      {"modify", [&] { t.write("mod.txt", "2"); }, {"mod.txt"}},
      {"rename",
       [&] { fs::rename(t.path() / "sub/old.txt", t.path() / "sub/new.txt"); },
       {"sub/old.txt", "sub/new.txt"}},
      {"delete", [&] { t.remove("sub/gone.txt"); }, {"sub/gone.txt"}},
      {"attributes", [&] { fs::permissions(t.path() / "mod.txt", fs::perms::owner_read); }, {"mod.txt"}},
  };
  for (auto& c : cases) {
    // Clearing here keeps an earlier case's path from satisfying a later one: "attributes" expects
    // mod.txt, which "modify" has already reported.
    w.seen.clear();
    c.act();
    for (const auto& path : c.expect) EXPECT_TRUE(w.until_seen(path)) << c.what << ": " << path;
  }
}

// Three rounds of reading the file and crawling the whole tree must leave the watcher silent: a
// 300 ms wait times out with an empty batch.
TEST(DirWatcher, ReadsDoNotWakeIt) {
  TempRepo t(empty_dir());
  t.write("a/file.txt", "content");
  auto w = Watched::on(t.path());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t.read("a/file.txt"), "content");
    // The error_code overloads end the crawl on an error instead of throwing out of the test.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(t.path(), ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {}
  }
  WatchBatch b;
  EXPECT_EQ(w.w.wait(300ms, b), WaitStatus::Timeout);
  EXPECT_TRUE(b.empty());
}

TEST(DirWatcher, FolderMadeAfterTheStartIsWatchedWithWhatItAlreadyHeld) {
  TempRepo t(empty_dir());
  auto w = Watched::on(t.path());
  // All of it exists before the watcher reads the event for "a": the inner folders are found
  // by crawling "a", not by events.
  t.write("a/b/c/early.txt", "x");
  // ASSERT, not EXPECT: if "a" is never reported, the check on late.txt below says nothing about
  // crawling.
  ASSERT_TRUE(w.until_seen("a"));
  // late.txt is only reported if the crawl of "a" placed a watch on a/b/c, which was made before
  // any event for it could be read.
  t.write("a/b/c/late.txt", "y");
  EXPECT_TRUE(w.until_seen("a/b/c/late.txt"));
}

TEST(DirWatcher, FolderMovedInFromOutsideIsCrawled) {
  TempRepo t(empty_dir());
  t.write("inside/keep.txt", "k");
  auto w = Watched::on(t.path());
  // "outside" sits under t.root(), beside the watched t.path(), so making it produces no event.
  // The rename below is its first appearance inside the tree, and it arrives as one new folder
  // that must be crawled for x and x/y.
  const fs::path outside = t.root() / "outside";
  fs::create_directories(outside / "x/y");
  fs::rename(outside, t.path() / "inside/moved");
  ASSERT_TRUE(w.until_seen("inside/moved"));
  t.write("inside/moved/x/y/new.txt", "n");
  EXPECT_TRUE(w.until_seen("inside/moved/x/y/new.txt"));
}

TEST(DirWatcher, RenamedFolderReportsItsSubtreeUnderTheNewName) {
  TempRepo t(empty_dir());
  t.write("d/e/f/a.txt", "a");
  auto w = Watched::on(t.path());
  // Count taken before the rename. An equal count afterwards shows that d, d/e and d/e/f kept
  // their watches under the new name instead of gaining new ones.
  const std::size_t dirs = w.w.watched_dirs();
  fs::rename(t.path() / "d", t.path() / "g");
  ASSERT_TRUE(w.until_seen("g"));
  t.write("g/e/f/b.txt", "b");
  ASSERT_TRUE(w.until_seen("g/e/f/b.txt"));
  // The new file is reported under "g"; no path keeps the old "d" prefix.
  EXPECT_THAT(w.seen, Not(Contains("d/e/f/b.txt")));
  EXPECT_EQ(w.w.watched_dirs(), dirs);
}

TEST(DirWatcher, FolderMovedOutDropsItsWatches) {
  TempRepo t(empty_dir());
  t.write("d/e/a.txt", "a");
  t.write("stay.txt", "s");
  auto w = Watched::on(t.path());
  // Three folders: the root, d and d/e.
  ASSERT_EQ(w.w.watched_dirs(), 3u);
  fs::rename(t.path() / "d", t.root() / "away");
  ASSERT_TRUE(w.until_seen("d"));
  // The folder's own move event follows the parent's; let it arrive.
  t.write("stay.txt", "t");
  ASSERT_TRUE(w.until_seen("stay.txt"));
  // Only the root remains; d and d/e were dropped when d left the tree.
  EXPECT_EQ(w.w.watched_dirs(), 1u);
  w.seen.clear();
  // Written through the moved folder's new place outside the tree. The 300 ms take that follows
  // must gather nothing at all.
  std::ofstream(t.root() / "away/e/b.txt") << "b";
  w.take(300ms);
  EXPECT_TRUE(w.seen.empty());
}

TEST(DirWatcher, FoldersTheCallerExcludesAreNeitherWatchedNorCrawled) {
  TempRepo t(empty_dir());
  t.write("build/obj/a.o", "o");
  t.write("src/a.c", "c");
  fs::create_directories(t.path() / ".git/objects");
  fs::create_directory_symlink(t.root(), t.path() / "link");  // a symbolic link is never followed
  // The predicate gets paths relative to the root. It refuses "build", ".git" and anything
  // starting with "build/", so build/obj is refused both as a folder of its own and by its prefix.
  auto w = Watched::on(t.path(), {}, [](std::string_view rel) {
    return rel != "build" && rel != ".git" && rel.substr(0, 6) != "build/";
  });
  // Two watched folders: build, build/obj, .git, .git/objects and the link to t.root() are all
  // left out.
  EXPECT_EQ(w.w.watched_dirs(), 2u);  // the root and src
  t.write("build/obj/b.o", "o");
  t.write(".git/objects/x", "o");
  // elsewhere.txt lies in t.root(), outside the watched tree; it is reachable only through the
  // link, which is not followed.
  std::ofstream(t.root() / "elsewhere.txt") << "e";
  t.write("src/b.c", "c");
  ASSERT_TRUE(w.until_seen("src/b.c"));
  w.take(200ms);
  EXPECT_EQ(w.seen, std::set<std::string>{"src/b.c"});
}

TEST(DirWatcher, CapOnFoldersKeepsTheShallowOnesSaysSoOnceAndCarriesOn) {
  TempRepo t(empty_dir());
  t.write("a/deep/deeper/x.txt", "x");
  t.write("b/deep/x.txt", "x");
  // The tree holds six folders: the root, a, a/deep, a/deep/deeper, b and b/deep. With max_dirs 3,
  // only the three shallowest (the root, a and b) are watched, and complete() reports the gap.
  auto w = Watched::on(t.path(), WatchLimits{.max_dirs = 3});
  EXPECT_EQ(w.w.watched_dirs(), 3u);  // the root, a and b
  EXPECT_FALSE(w.w.complete());
  auto notes = w.w.take_notes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_THAT(notes[0], ::testing::HasSubstr("3 folders"));

  // b is watched, so making b/more is seen, but the cap is already reached. It finds no room and
  // adds no second note; b/z.txt is still reported.
  t.write("b/more/y.txt", "y");  // a new folder finds no room: said once only
  t.write("b/z.txt", "z");
  EXPECT_TRUE(w.until_seen("b/z.txt"));
  EXPECT_TRUE(w.w.take_notes().empty());
}

TEST(DirWatcher, RootDeletedOrMovedIsGone) {
  // Both ways of losing the root run on a fresh tree and watcher each time. Either must put tree
  // index 0 into the batch's `gone` and leave no folder watched.
  for (bool move : {false, true}) {
    TempRepo t(empty_dir());
    t.write("sub/a.txt", "a");
    auto w = Watched::on(t.path());
    if (move) {
      fs::rename(t.path(), t.root() / "moved");
    } else {
      fs::remove_all(t.path());
    }
    WatchBatch b;
    auto end = std::chrono::steady_clock::now() + 5s;
    while (b.gone.empty() && std::chrono::steady_clock::now() < end) w.w.wait(100ms, b);
    EXPECT_EQ(b.gone, std::vector<std::size_t>{0}) << (move ? "moved" : "deleted");
    EXPECT_EQ(w.w.watched_dirs(), 0u);
  }
}

TEST(DirWatcher, RootThatCannotBeWatchedIsAnErrorAndTakesNoIndex) {
  TempRepo t(empty_dir());
  t.write("file.txt", "f");
  auto wake = WatchWakeup::create();
  ASSERT_TRUE(wake.ok());
  auto dw = DirWatcher::create(*wake);
  ASSERT_TRUE(dw.ok());
  // A missing path and a regular file are both refused.
  for (const auto& bad : {t.path() / "missing", t.path() / "file.txt"}) {
    EXPECT_FALSE(dw->add_tree({bad.string(), true, {}}).ok()) << bad;
  }
  // The later valid root still gets index 0, which the first change's `tree` proves: refused roots
  // take no index.
  ASSERT_TRUE(dw->add_tree({t.path().string(), true, {}}).ok());
  t.write("x.txt", "x");
  WatchBatch b;
  ASSERT_EQ(dw->wait(5s, b), WaitStatus::Ready);
  EXPECT_EQ(b.changes.at(0).tree, 0u);
}

TEST(DirWatcher, WakeEndsTheWait) {
  TempRepo t(empty_dir());
  auto wake = WatchWakeup::create();
  ASSERT_TRUE(wake.ok());
  auto dw = DirWatcher::create(*wake);
  ASSERT_TRUE(dw.ok());
  ASSERT_TRUE(dw->add_tree({t.path().string(), true, {}}).ok());
  (*wake)->wake();
  WatchBatch b;
  EXPECT_EQ(dw->wait(std::nullopt, b), WaitStatus::Woken);
}

}  // namespace
}  // namespace quor::files

namespace quor::fs_watcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using gitfix::TempRepo;

// --- the quiet period, on a hand-moved clock ----------------------------------------------

Signal kinds(bool worktree, bool git_state, bool history = false) {
  // Builds a Signal with just the three kind flags set; paths and overflow are left at their
  // defaults.
  Signal s;
  s.worktree = worktree;
  s.git_state = git_state;
  s.history = history;
  return s;
}
const Signal kTree = kinds(true, false);
const Signal kGit = kinds(false, true);
// A default Instant is the clock's zero. at() offsets from it, so the tests move time by hand and
// never sleep.
const Debounce::Instant t0{};
Debounce::Instant at(std::chrono::milliseconds ms) { return t0 + ms; }

// Compares presence and the three kind flags only; paths and overflow are not looked at.
bool same(const std::optional<Signal>& a, const std::optional<Signal>& b) {
  return a.has_value() == b.has_value() &&
         (!a || (a->worktree == b->worktree && a->git_state == b->git_state && a->history == b->history));
}

TEST(FsWatcherDebounce, ABurstOrSteadyChangesGiveOneSignalAQuietPeriodAfterTheLast) {
  struct Case {
    const char* what;
    std::chrono::milliseconds every;
    int changes;
  } cases[] = {
      {"one save", 0ms, 1},
      {"a burst of 300", 1ms, 300},
      {"a write every 100 ms for 3 s", 100ms, 30},
      {"every 299 ms", 299ms, 10},
  };
  // Each case uses a 300 ms quiet period. For "every 299 ms", ten changes put the last one at 2691
  // ms. Every gap is under 300 ms, so nothing is due in between. The signal falls due at 2991 ms,
  // is not given at 2990 ms, and is given exactly once.
  for (const Case& c : cases) {
    Debounce d(300ms, 5000ms);
    EXPECT_FALSE(d.due()) << c.what;
    std::chrono::milliseconds last{};
    for (int i = 0; i < c.changes; ++i) {
      last = c.every * i;
      // Before each change nothing may be handed out: a signal must never come while the changes
      // keep coming.
      EXPECT_FALSE(d.take_due(at(last))) << c.what << ": sent before the changes stopped";
      d.change(kTree, at(last));
    }
    EXPECT_EQ(d.due(), at(last + 300ms)) << c.what;
    EXPECT_FALSE(d.take_due(at(last + 299ms))) << c.what;
    EXPECT_TRUE(same(d.take_due(at(last + 300ms)), kTree)) << c.what;
    EXPECT_FALSE(d.due()) << c.what << ": a second signal";
    EXPECT_FALSE(d.take_due(at(last + 1h))) << c.what;
  }
}

TEST(FsWatcherDebounce, KindsMergeAndOnlyChangesMakeSomethingPending) {
  Debounce d(300ms, 5000ms);
  // A Signal with no kind set adds nothing, so nothing falls due.
  d.change(Signal{}, at(0ms));  // nothing that counted
  EXPECT_FALSE(d.due());
  d.set_git_busy(true, at(10ms));
  d.set_git_busy(false, at(20ms));
  EXPECT_FALSE(d.due()) << "git's lock alone is no change";

  d.change(kTree, at(0ms));
  d.change(kGit, at(100ms));
  // The tree change at 0 ms and the git change at 100 ms merge. Due moves to 100 + 300 = 400 ms,
  // and both flags are set.
  EXPECT_TRUE(same(d.take_due(at(400ms)), kinds(true, true)));
  d.change(kGit, at(500ms));
  EXPECT_TRUE(same(d.take_all(), kGit)) << "taken whether due or not (the root went away)";
  EXPECT_FALSE(d.due());

  // A history change (a reference, HEAD) survives merging with later index or tree changes.
  d.change(kinds(false, true, true), at(1000ms));
  d.change(kGit, at(1100ms));
  d.change(kTree, at(1200ms));
  // The last change at 1200 ms sets due to 1500 ms, and the merged signal keeps the history flag
  // from the first change.
  EXPECT_TRUE(same(d.take_due(at(1500ms)), kinds(true, true, true)));
}

// The paths of a quiet period reach the status without repeats; past the cap, or once events
// were lost, the signal says only that anything may have changed, and no later path undoes it.
TEST(FsWatcherDebounce, PathsMergeWithoutRepeatsUpToTheCap) {
  // named(first, count) makes a Signal holding the paths "f<first>" through "f<first+count-1>".
  auto named = [](std::size_t first, std::size_t count) {
    Signal s;
    for (std::size_t i = first; i < first + count; ++i) s.add_path("f" + std::to_string(i));
    return s;
  };
  Signal lost;
  lost.set_overflow();
  struct Case {
    const char* what;
    std::vector<Signal> changes;
    bool overflow;
    std::size_t paths;
  } cases[] = {
      {"repeats", {named(0, 3), named(1, 3), named(0, 1)}, false, 4},
      {"one path rewritten by a long build", std::vector<Signal>(5 * kMaxPaths, named(7, 1)), false, 1},
      {"exactly the cap", {named(0, kMaxPaths / 2), named(kMaxPaths / 2, kMaxPaths / 2)}, false, kMaxPaths},
      {"one past the cap", {named(0, kMaxPaths), named(kMaxPaths, 1)}, true, 0},
      {"far past the cap in one signal", {named(0, 3 * kMaxPaths)}, true, 0},
      {"lost events, then a path", {named(0, 2), lost, named(5, 1)}, true, 0},
  };
  // Every case puts all its signals in at 0 ms and takes them with take_all. For "repeats",
  // {f0,f1,f2}, {f1,f2,f3} and {f0} merge into four paths. Once overflow is set, the path list is
  // empty.
  for (const Case& c : cases) {
    Debounce d(300ms, 5000ms);
    for (const Signal& s : c.changes) d.change(s, at(0ms));
    const Signal got = d.take_all();
    EXPECT_TRUE(got.worktree) << c.what;
    EXPECT_EQ(got.overflow, c.overflow) << c.what;
    EXPECT_EQ(got.paths.size(), c.paths) << c.what;
    // Merged paths come out sorted.
    EXPECT_TRUE(std::is_sorted(got.paths.begin(), got.paths.end())) << c.what;
  }
}

// While git holds its index lock the signal waits for git to finish (its end starts the quiet
// period afresh), but never longer than the hold after the last change: a lock may be stale.
TEST(FsWatcherDebounce, GitsIndexLockHoldsTheSignalUntilReleasedOrStale) {
  struct Step {
    std::chrono::milliseconds t;
    enum { Change, Lock, Unlock } what;
  };
  struct Case {
    const char* what;
    std::chrono::milliseconds hold;
    std::vector<Step> steps;
    std::chrono::milliseconds due;
  } cases[] = {
      {"released", 5000ms, {{0ms, Step::Lock}, {10ms, Step::Change}, {2000ms, Step::Unlock}}, 2300ms},
      {"stale", 5000ms, {{0ms, Step::Lock}, {10ms, Step::Change}}, 5010ms},
      {"every change restarts the hold",
       5000ms,
       {{0ms, Step::Lock}, {10ms, Step::Change}, {4000ms, Step::Change}},
       9000ms},
      {"taken after the change", 5000ms, {{0ms, Step::Change}, {100ms, Step::Lock}, {200ms, Step::Unlock}}, 500ms},
      {"released before the change", 5000ms, {{0ms, Step::Lock}, {100ms, Step::Unlock}, {200ms, Step::Change}}, 500ms},
      {"a hold shorter than the quiet period", 100ms, {{0ms, Step::Lock}, {10ms, Step::Change}}, 310ms},
  };
  // With a 300 ms quiet period: "released" unlocks at 2000 ms and is due at 2300 ms. "stale" never
  // unlocks, so it is due at 10 + 5000 ms. The last case's 100 ms hold would give 110 ms, but the
  // quiet period still applies, so it is due at 310 ms.
  for (const Case& c : cases) {
    Debounce d(300ms, c.hold);
    for (const Step& s : c.steps) {
      // Before each step nothing may be due.
      EXPECT_FALSE(d.take_due(at(s.t))) << c.what << " at " << s.t.count();
      if (s.what == Step::Change) d.change(kTree, at(s.t));
      else d.set_git_busy(s.what == Step::Lock, at(s.t));
    }
    EXPECT_EQ(d.due(), at(c.due)) << c.what;
    EXPECT_FALSE(d.take_due(at(c.due - 1ms))) << c.what;
    EXPECT_TRUE(same(d.take_due(at(c.due)), kTree)) << c.what;
  }
}

TEST(FsWatcherPaths, UnderComparesWholeComponents) {
  struct Case {
    const char* path;
    const char* dir;
    bool under;
  } cases[] = {
      {".git", ".git", true},
      {".git/index", ".git", true},
      {".git/refs/heads", ".git", true},
      {".gitignore", ".git", false},
      {".github/workflows", ".git", false},
      {".gitmodules", ".git", false},
      {"a/.git/x", ".git", false},
      {"src", "src/a", false},
      {"src/a/b", "src/a", true},
      {"src/ab", "src/a", false},
  };
  // A match needs whole leading components. ".gitignore" and ".github/workflows" share only
  // characters; "a/.git/x" has .git deeper than the first component; "src" is shorter than
  // "src/a".
  for (const Case& c : cases) EXPECT_EQ(is_under(c.path, c.dir), c.under) << c.path << " in " << c.dir;
}

TEST(FsWatcherPaths, RootIsNormalisedOnce) {
  TempRepo t({.init = false});
  fs::create_directories(t.path() / "real/sub");
  fs::create_directory_symlink(t.path() / "real", t.path() / "link");
  const std::string real = (t.path() / "real").string();
  // A trailing slash is dropped and ".." is resolved.
  EXPECT_EQ(normalise_root(t.path() / "real/"), real);
  EXPECT_EQ(normalise_root(t.path() / "real/sub/.."), real);
  // A symbolic link to a folder resolves to the folder's real path.
  EXPECT_EQ(normalise_root(t.path() / "link"), real);
  // A path that does not exist is still tidied: "." and "x/.." go and the trailing slash is
  // dropped.
  EXPECT_EQ(normalise_root(t.path() / "missing/./x/../"), (t.path() / "missing").string());
}

TEST(FsWatcherPaths, GitDirectoriesOfARepositoryAndOfALinkedWorktree) {
  TempRepo r;
  r.write("a.txt", "a");
  r.commit_all("first");
  const std::string root = r.path().string();
  auto main = find_git_dirs(root);
  ASSERT_TRUE(main);
  // In a plain repository the git directory and the common directory are the same .git folder.
  EXPECT_EQ(main->git_dir, root + "/.git");
  EXPECT_EQ(main->common_dir, root + "/.git");

  r.git("worktree", "add", "-q", (r.root() / "wt").string());
  auto linked = find_git_dirs((r.root() / "wt").string());
  ASSERT_TRUE(linked);
  // A linked worktree has its own git directory under the main .git/worktrees, but shares the main
  // repository's common directory.
  EXPECT_EQ(linked->git_dir, root + "/.git/worktrees/wt");
  EXPECT_EQ(linked->common_dir, root + "/.git");

  EXPECT_FALSE(find_git_dirs((r.root() / "home").string()));
}

}  // namespace
}  // namespace quor::fs_watcher
