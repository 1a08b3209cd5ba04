// Quick open on the application side: the recent files kept in the preferences, filtering and
// its order, the index built on the worker while the palette is already open, and accepting
// a file into the Files tab.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/search/search_tasks.h"
#include "app_test_support.h"
#include "appfix/app_fixture.h"
#include "core/prefs.h"
#include "gitfix/git_fixture.h"

namespace quor {
namespace {

using namespace std::chrono_literals;

// Builds a candidate index in exactly the given order. Each path is paired with its
// fuzzy::Prepared form, so a test can fill QuickOpenState::candidates without a worker build, and
// a MatchEntry::index is a position in this vector.
std::vector<Candidate> index_of(const std::vector<std::string>& paths) {
  std::vector<Candidate> out;
  for (const std::string& p : paths) out.push_back(Candidate{p, fuzzy::Prepared(p)});
  return out;
}

// Maps each match back to its candidate's path through MatchEntry::index, giving the rows in the
// order the palette shows them; no matches give an empty list.
std::vector<std::string> listed(const QuickOpenState& s) {
  std::vector<std::string> out;
  for (const MatchEntry& m : s.matches) out.push_back(s.candidates[m.index].path.string());
  return out;
}

TEST(QuickOpenState, RecentFilesComeFromTheTabSeparatedPreference) {
  appfix::Isolated env;
  // The value holds an empty field between two tabs and ends with a tab; the expected result shows
  // that empty fields are dropped, so this reads back as two recent files.
  prefs::set("quickopen.mru", "src/a.cpp\t\tREADME.md\t");
  QuickOpenState s = QuickOpenState::from_prefs();
  EXPECT_EQ(std::vector<std::string>(s.recent.begin(), s.recent.end()),
            (std::vector<std::string>{"src/a.cpp", "README.md"}));
  // A state read from the preferences starts closed, with no candidates and marked out of date, so
  // its first opening has to ask for an index build.
  EXPECT_FALSE(s.open);
  EXPECT_TRUE(s.index_out_of_date);
  EXPECT_TRUE(s.candidates.empty());
}

TEST(QuickOpenFilter, EmptyQueryListsExistingRecentFilesFirstThenTheIndexInOrder) {
  QuickOpenState s;
  // Four indexed paths; the recent list below refers to two of them and to one path the index
  // lacks.
  s.candidates = index_of({"a.txt", "b/c.txt", "d.txt", "e.txt"});
  // One recent file no longer exists; one is spelt with a redundant separator.
  s.recent = {"d.txt", "gone.txt", "b//c.txt"};
  // Set above zero so the check below shows that filtering puts the selection back on the first
  // row.
  s.selected = 3;
  s.filter();
  // Recent files found in the index come first, in recent order: "gone.txt" is dropped and
  // "b//c.txt" lands on "b/c.txt". The other indexed paths then follow in index order, with no
  // recent one listed twice.
  EXPECT_EQ(listed(s), (std::vector<std::string>{"d.txt", "b/c.txt", "a.txt", "e.txt"}));
  EXPECT_EQ(s.selected, 0u);
  // Rows for an empty query carry score 0 and no highlighted positions.
  for (const MatchEntry& m : s.matches) EXPECT_EQ(m.score, 0u);
  EXPECT_TRUE(s.positions(0).empty());
}

TEST(QuickOpenFilter, EveryWordMustMatchAndTiesGoToTheShorterThenSmallerPath) {
  QuickOpenState s;
  s.candidates = index_of({"src/main.rs", "src/main.cpp", "lib/rs/main.go", "docs/readme.md", "x/ab", "y/ab", "ab"});
  // Both words must match the same path. Only the two paths that hold both are expected, so the
  // list is sorted before comparing, and the order between them is left unchecked.
  s.query = "main rs";
  s.filter();
  std::vector<std::string> got = listed(s);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"lib/rs/main.go", "src/main.rs"}));

  s.query = "ab";
  s.filter();
  // For "ab" the shortest path comes first; "x/ab" and "y/ab" have the same length and fall back
  // to byte order.
  EXPECT_EQ(listed(s), (std::vector<std::string>{"ab", "x/ab", "y/ab"}));
  // Positions are byte offsets into the row's path: in "x/ab" the letters sit at 2 and 3.
  EXPECT_EQ(s.positions(1), (std::vector<std::uint32_t>{2, 3}));
}

TEST(QuickOpenFilter, SelectionClampsToTheList) {
  QuickOpenState s;
  // With no rows, a move leaves the selection at 0 instead of going past the end.
  s.move_selection(5);
  EXPECT_EQ(s.selected, 0u) << "no rows";
  s.candidates = index_of({"a", "b", "c"});
  s.filter();
  // Moves clamp and never wrap: +10 over three rows stops at row 2, then -1 gives 1, and -10 stops
  // at 0.
  s.move_selection(10);
  EXPECT_EQ(s.selected, 2u);
  s.move_selection(-1);
  EXPECT_EQ(s.selected, 1u);
  s.move_selection(-10);
  EXPECT_EQ(s.selected, 0u);
}

TEST(QuickOpenFilter, PastedTextLosesItsLineBreaksAndTheQueryIsCapped) {
  QuickOpenState s;
  s.candidates = index_of({"ab", "cd"});
  // CR and LF are stripped, so "a\r\nb" inserts "ab", the cursor moves to 2, and the list is
  // refiltered at once.
  EXPECT_TRUE(s.insert_text("a\r\nb"));
  EXPECT_EQ(s.query, "ab");
  EXPECT_EQ(s.cursor, 2u);
  EXPECT_EQ(listed(s), (std::vector<std::string>{"ab"}));
  // Text made only of line breaks inserts nothing, and the call reports false.
  EXPECT_FALSE(s.insert_text("\n\r"));

  // A 100000-byte paste is cut to at most kMaxQueryBytes; the lower bound lets the cut stop up to
  // three bytes below the cap. Once the query is full, any further insert is refused.
  EXPECT_TRUE(s.insert_text(std::string(100'000, 'x')));
  EXPECT_LE(s.query.size(), kMaxQueryBytes);
  EXPECT_GT(s.query.size(), kMaxQueryBytes - 4);
  EXPECT_FALSE(s.insert_text("y"));
}

TEST(QuickOpenFilter, OnlyPathsTheOneLinePreferenceHoldsExactlyAreStorable) {
  struct Case {
    std::string path;
    bool storable;
  };
  // Storable paths fit one tab-separated line unchanged. Tab, LF and CR are rejected, as are the
  // \xff byte, a leading or trailing space and the empty path. Inner spaces, non-ASCII UTF-8 text
  // and '=' are accepted.
  const Case cases[] = {
      {"src/a b.cpp", true},  {"日本/語.txt", true}, {"a\tb", false},   {"a\nb", false}, {"a\rb", false},
      {"bad\xff.txt", false}, {" lead", false},      {"trail ", false}, {"", false},     {"a=b", true},
  };
  for (const Case& c : cases) EXPECT_EQ(quick_open::storable_path(c.path), c.storable) << c.path;
}

// An App on a temporary tree; the test stands in for the workers.
struct TreeApp {
  // Keeps the preferences inside a scratch location for the lifetime of the fixture.
  appfix::Isolated env;
  gitfix::TempRepo repo;
  appfix::ManualClock clock;
  // Declared last, so it is destroyed first, before the repository and the isolated environment it
  // uses.
  std::unique_ptr<App> app;

  // Called after the files are written, so the App starts on the finished tree; clock.fn() gives
  // it the manual clock.
  void open() { app = std::make_unique<App>(Theme::dark(), AppOptions{repo.path(), clock.fn()}); }
};

TEST(QuickOpenIndex, ThePaletteOpensAtOnceAndFillsInWhenTheWorkerAnswers) {
  TreeApp t;
  t.repo.write("src/main.cpp", "x\n");
  t.repo.write("src/util.cpp", "x\n");
  t.open();
  App& app = *t.app;
  // Captures the tasks the App sends to its workers, so the test decides when and with what each
  // one is answered.
  apptest::WorkerTap tap(app);

  // The palette opens with an empty list while the build is still in flight.
  app.quick_open.begin();
  EXPECT_TRUE(app.quick_open.open);
  EXPECT_TRUE(app.quick_open.index_slot.in_flight);
  EXPECT_TRUE(app.quick_open.matches.empty());
  app.quick_open.insert_text("util");
  // Reopening while the build runs asks for nothing more.
  app.quick_open.close();
  // Reopening while a build is in flight sends no second build request.
  app.quick_open.begin();
  // Each call returns the tasks sent since the previous call, which the later empty check and the
  // discarding call rely on.
  auto sent = tap.search_tasks();
  ASSERT_EQ(sent.size(), 1u);
  const auto* build = std::get_if<task::BuildQuickOpenIndex>(&sent[0]);
  ASSERT_TRUE(build);

  // Runs the captured build on this thread and hands back its result as the worker would;
  // drain_task_results then applies it.
  tap.reply(tasks::run(*build));
  app.drain_task_results();
  EXPECT_FALSE(app.quick_open.index_slot.in_flight);
  EXPECT_EQ(app.quick_open.query, "util") << "what was typed meanwhile is kept";
  // The kept query "util" is refiltered over the new candidates, so only src/util.cpp is listed.
  EXPECT_EQ(listed(app.quick_open), (std::vector<std::string>{"src/util.cpp"}));

  // A fresh index is reused; a change seen by the watcher makes the next opening rebuild it.
  app.quick_open.close();
  app.quick_open.begin();
  EXPECT_TRUE(tap.search_tasks().empty());
  app.quick_open.index_out_of_date = true;
  app.quick_open.close();
  app.quick_open.begin();
  // Marking the index out of date makes the next opening send a new build.
  EXPECT_EQ(tap.search_tasks().size(), 1u);
  // A reopened palette keeps its query with the cursor placed at its end.
  EXPECT_EQ(app.quick_open.cursor, app.quick_open.query.size());
}

TEST(QuickOpenIndex, LateAndFailedBuildsChangeNothingAndFailuresAreRetriedAtTheNextOpening) {
  TreeApp t;
  t.repo.write("a.txt", "x\n");
  t.open();
  App& app = *t.app;
  apptest::WorkerTap tap(app);
  app.quick_open.begin();
  const Generation first = app.quick_open.index_slot.generation;
  // A reply whose generation is not the one in flight is discarded, so "stale.txt" never becomes a
  // candidate.
  tap.reply(result::QuickOpenIndexBuilt{first + 7, std::nullopt, index_of({"stale.txt"})});
  // A failed reply with the current generation ends the build but leaves the candidates empty.
  tap.reply(result::QuickOpenIndexBuilt{first, std::string("cannot read"), {}});
  app.drain_task_results();
  EXPECT_TRUE(app.quick_open.candidates.empty());
  EXPECT_FALSE(app.quick_open.index_slot.in_flight);
  app.quick_open.close();
  (void)tap.search_tasks();
  app.quick_open.begin();
  EXPECT_EQ(tap.search_tasks().size(), 1u);
}

TEST(QuickOpenIndex, TheIndexHoldsTheFilesTheIgnoreRulesLeave) {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  repo.write(".gitignore", "*.o\n");
  repo.write(".ignore", "secret.txt\n");
  repo.write("a.o", "x");
  repo.write("secret.txt", "x");
  repo.write(".hidden/h.txt", "x");
  repo.write("src/b.cpp", "x");
  repo.symlink("src/b.cpp", "link.cpp");
  // Runs the build directly with generation 3, which the result has to echo back.
  const result::QuickOpenIndexBuilt built = tasks::run(task::BuildQuickOpenIndex{repo.path(), 3});
  EXPECT_EQ(built.generation, 3u);
  std::vector<std::string> paths;
  for (const Candidate& c : built.candidates) paths.push_back(c.path.string());
  // Paths ignored by .gitignore or .ignore are left out, and so is the symlink. Hidden folders and
  // the ignore files themselves stay, sorted bytewise, so names starting with '.' come first.
  EXPECT_EQ(paths, (std::vector<std::string>{".gitignore", ".hidden/h.txt", ".ignore", "src/b.cpp"}));
}

TEST(QuickOpenAccept, TheFileBecomesTheNewestRecentOneAndOpensInTheFilesTab) {
  TreeApp t;
  t.repo.write("deep/er/target.txt", "hello\n");
  t.repo.write("other.txt", "x\n");
  t.open();
  App& app = *t.app;
  // Waits for the startup work, so that only the quick-open build is outstanding below.
  ASSERT_TRUE(appfix::settle(app));
  app.set_active_tab(Tab::Search);
  // "x.txt" is not in the tree, yet it stays in the recent list after the accept.
  app.quick_open.recent = {"other.txt", "deep/er/target.txt", "x.txt"};
  app.quick_open.begin();
  // Waits until the build reply is applied, so that the query below filters the real index.
  ASSERT_TRUE(apptest::drain_until(app, [&] { return !app.quick_open.index_slot.in_flight; }));
  app.quick_open.insert_text("target");
  app.quick_open.accept();

  EXPECT_FALSE(app.quick_open.open);
  EXPECT_EQ(app.active_tab, Tab::Files);
  EXPECT_EQ(std::vector<std::string>(app.quick_open.recent.begin(), app.quick_open.recent.end()),
            (std::vector<std::string>{"deep/er/target.txt", "other.txt", "x.txt"}));
  // The preference is rewritten in full as the tab-joined list, newest first.
  EXPECT_EQ(prefs::get("quickopen.mru"), "deep/er/target.txt\tother.txt\tx.txt");
  ASSERT_TRUE(appfix::settle(app));
  // The tree selection and the preview are filled asynchronously, hence the settle first.
  EXPECT_EQ(app.files.tree.selected_path(), std::filesystem::path("deep/er/target.txt"));
  ASSERT_TRUE(app.files.preview.content);
  EXPECT_EQ(app.files.preview.content->lines, (std::vector<std::string>{"hello"}));

  // Without a selected row accepting only closes.
  app.quick_open.begin();
  // "zzzz" matches nothing, so no row is selected.
  app.quick_open.insert_text("zzzz");
  app.set_active_tab(Tab::Git);
  app.quick_open.accept();
  EXPECT_FALSE(app.quick_open.open);
  EXPECT_EQ(app.active_tab, Tab::Git);
}

TEST(QuickOpenAccept, RecentFilesStayFiftyAndUnsafeNamesNeverReachThePreferences) {
  TreeApp t;
  std::vector<std::string> names;
  // 51 names, f100 to f150, one more than the recent list keeps.
  for (int i = 0; i < 51; ++i) names.push_back("f" + std::to_string(100 + i));
  t.open();
  App& app = *t.app;
  // An unrelated preference, checked at the end to show that saving the list leaves other keys in
  // place.
  prefs::set("theme.other", "kept");
  QuickOpenState& s = app.quick_open;
  std::vector<std::string> all = names;
  all.push_back("tab\tname");
  all.push_back("line\nbreak");
  all.push_back("bad\xfe");
  // Sorted so that each name has a fixed index in the candidates.
  std::sort(all.begin(), all.end());
  // Opens the palette with p as its only match and selected on it. This bypasses filter, so even
  // unsafe names can be accepted.
  auto accept_path = [&](const std::string& p) {
    s.candidates = index_of(all);
    s.query.clear();
    s.recent.clear();
    s.open = true;
    s.matches.clear();
    for (std::size_t i = 0; i < s.candidates.size(); ++i)
      if (s.candidates[i].path == p) s.matches.push_back(MatchEntry{static_cast<std::uint32_t>(i), 0});
    s.selected = 0;
  };
  std::deque<std::string> recent;
  for (const std::string& n : names) {
    accept_path(n);
    // The recent list is carried in a local copy, so each accept sees only what the earlier
    // accepts left.
    s.recent = recent;
    app.quick_open.accept();
    recent = s.recent;
  }
  EXPECT_EQ(recent.size(), 50u);
  EXPECT_EQ(recent.front(), "f150");
  // f100, accepted first, is the one pushed out; f101 is now the oldest.
  EXPECT_EQ(recent.back(), "f101") << "the 51st file pushes out the oldest";
  // Accepting a file already listed moves it to the front without a second entry.
  accept_path("f120");
  s.recent = recent;
  app.quick_open.accept();
  EXPECT_EQ(s.recent.size(), 50u);
  EXPECT_EQ(s.recent.front(), "f120");
  // Accepting f120 again moves it to the front, and it is still listed only once.
  EXPECT_EQ(std::count(s.recent.begin(), s.recent.end(), "f120"), 1);

  for (const char* unsafe : {"tab\tname", "line\nbreak", "bad\xfe"}) {
    const std::deque<std::string> before = s.recent;
    accept_path(unsafe);
    s.recent = before;
    app.quick_open.accept();
    // Unsafe names still go to the front of the in-memory list.
    EXPECT_EQ(s.recent.front(), unsafe) << "listed for this session";
  }
  // What is stored reads back as the same paths, the unsafe ones left out.
  std::vector<std::string> safe;
  for (const std::string& p : s.recent)
    if (p.rfind('f', 0) == 0) safe.push_back(p);
  const QuickOpenState reread = QuickOpenState::from_prefs();
  // The stored list reads back as exactly the safe paths in the same order, with the unsafe ones
  // skipped.
  EXPECT_EQ(std::vector<std::string>(reread.recent.begin(), reread.recent.end()), safe);
  EXPECT_EQ(safe.front(), "f120");
  EXPECT_EQ(prefs::get("theme.other"), "kept");
}

}  // namespace
}  // namespace quor
