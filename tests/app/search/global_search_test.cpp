// The global content search on the application side: the worker's chunks and cap, hits made
// safe to draw, the debounce and generations, the merged order, the preview follow and
// accepting a hit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/search/search_tasks.h"
#include "app_test_support.h"
#include "appfix/app_fixture.h"
#include "gitfix/git_fixture.h"

namespace quor {
namespace {

using namespace std::chrono_literals;

// Copies `path` into `path` before moving it into `display_path`, so both hold the same text;
// swapping these two lines would leave `path` empty.
MatchHit hit(std::string path, std::uint64_t line) {
  MatchHit h;
  h.path = path;
  h.display_path = std::move(path);
  h.line = line;
  return h;
}

// Turns hits into "display_path:line" strings, so one comparison checks both the order and the
// content of a result list.
std::vector<std::string> described(const std::vector<MatchHit>& hits) {
  std::vector<std::string> out;
  for (const MatchHit& h : hits) out.push_back(h.display_path + ":" + std::to_string(h.line));
  return out;
}

// Keeps the chunks as the worker sent them rather than flattening them, so a test can check the
// size of each chunk as well as the total.
struct Collected {
  std::vector<std::vector<MatchHit>> chunks;
  std::size_t hits() const {
    std::size_t n = 0;
    for (const auto& c : chunks) n += c.size();
    return n;
  }
};

// Runs one global search on the calling thread with generation 9; every chunk and the final done
// must carry that generation and no error. The done's truncated flag is handed back through
// `truncated`.
Collected run_search(const std::filesystem::path& root, std::string query, CancelToken cancel, bool& truncated) {
  Collected out;
  const result::SearchDone done = tasks::run(GlobalSearchTask{root.string(), std::move(query), std::move(cancel), 9},
                                             [&](result::SearchChunk&& chunk) {
                                               EXPECT_EQ(chunk.generation, 9u);
                                               out.chunks.push_back(std::move(chunk.hits));
                                             });
  EXPECT_EQ(done.generation, 9u);
  EXPECT_FALSE(done.error);
  truncated = done.truncated;
  return out;
}

// A fresh cancel flag, not yet set; the task and the test share it, so either side can see a
// cancel.
CancelToken token() { return std::make_shared<std::atomic<bool>>(false); }

// many.txt holds 1200 matching lines and few.txt one more, 1201 in all, so the cap of 1000 is
// reached and the result is marked truncated.
TEST(GlobalSearchWorker, HitsComeInChunksOfFiftyUpToTheCap) {
  gitfix::TempRepo repo;
  std::string many;
  for (int i = 0; i < 1200; ++i) many += "needle " + std::to_string(i) + "\n";
  repo.write("many.txt", many);
  repo.write("few.txt", "a\nneedle\n");
  bool truncated = false;
  Collected got = run_search(repo.path(), "needle", token(), truncated);
  EXPECT_TRUE(truncated);
  EXPECT_EQ(got.hits(), 1000u);
  for (const auto& c : got.chunks) EXPECT_LE(c.size(), 50u);

  // No line of many.txt contains an 'a' ("needle" and digits only), so the single hit is the first
  // line of few.txt.
  got = run_search(repo.path(), "a", token(), truncated);
  EXPECT_FALSE(truncated);
  ASSERT_EQ(got.hits(), 1u);
  EXPECT_EQ(got.chunks[0][0].display_path, "few.txt");
  EXPECT_EQ(got.chunks[0][0].line, 0u) << "lines are zero-based";

  // A search whose token is already set sends nothing; an empty query searches nothing.
  auto cancelled = token();
  cancelled->store(true);
  EXPECT_EQ(run_search(repo.path(), "needle", cancelled, truncated).hits(), 0u);
  EXPECT_EQ(run_search(repo.path(), "", token(), truncated).hits(), 0u);
  // This checks the flag left by the empty-query run, which replaced the earlier value.
  EXPECT_FALSE(truncated);
}

// Each case gives a raw line and a match range; the expected range moves by however many bytes the
// cleaning adds in front of the match.
TEST(GlobalSearchWorker, HitTextsAreCleanedAndTheMatchFollowsTheCleaning) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t start, end;
    std::string want_text;
    std::size_t want_start, want_end;
  };
  // A tab becomes four spaces, so 1..4 shifts by 3 to 4..7; the one-byte escape becomes a
  // three-byte symbol, so 5..8 shifts by 2 to 7..10.
  const std::vector<Case> cases = {
      {"plain", "int foo;", 4, 7, "int foo;", 4, 7},
      {"a tab before the match", "\tfoo", 1, 4, "    foo", 4, 7},
      {"an escape sequence", "\x1b[31mfoo", 5, 8, "\xe2\x90\x9b[31mfoo", 7, 10},
      {"a match past the cut", "abc", 0, 0, "abc", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The line is passed as 12 and stored as 11, one less. The invalid byte stays in `path` so the
    // file can still be opened, and only `display_path` gets the replacement character.
    const MatchHit h = tasks::make_hit("dir/f\xffle.txt", 12, c.text, c.start, c.end);
    EXPECT_EQ(h.text, c.want_text);
    EXPECT_EQ(h.match_start, c.want_start);
    EXPECT_EQ(h.match_end, c.want_end);
    EXPECT_EQ(h.line, 11u);
    EXPECT_EQ(h.path.native(), "dir/f\xffle.txt");
    EXPECT_EQ(h.display_path, "dir/f\xef\xbf\xbdle.txt");
  }
}

TEST(GlobalSearchOrder, HitsSortByPathComponentsThenLine) {
  // Compared as whole strings, "a-c" would come first because '-' sorts below '/'. Compared by
  // component, "a" comes before "a-c".
  EXPECT_TRUE(global_search::hit_before(hit("a/b", 9), hit("a-c", 0))) << "a/b is in folder a, before a-c";
  EXPECT_TRUE(global_search::hit_before(hit("a", 5), hit("a/b", 0)));
  EXPECT_TRUE(global_search::hit_before(hit("x", 2), hit("x", 10)));
  // Equal hits are not before each other, so the relation is a strict ordering that a sort can
  // use.
  EXPECT_FALSE(global_search::hit_before(hit("x", 2), hit("x", 2)));
}

// An App whose search worker is the test.
struct SearchApp {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  appfix::ManualClock clock;
  std::unique_ptr<App> app;
  std::unique_ptr<apptest::WorkerTap> tap;

  void open() {
    app = std::make_unique<App>(Theme::dark(), AppOptions{repo.path(), clock.fn()});
    // The tap stands in for the workers, so sent tasks pile up for the test to inspect and answer
    // by hand.
    tap = std::make_unique<apptest::WorkerTap>(*app);
  }
  void type(std::string_view text) {
    // Inserts one character at a time, so each character is a separate edit that restarts the
    // debounce.
    for (char c : text) app->global_search.insert_text(std::string(1, c));
  }
  std::vector<GlobalSearchTask> searches() {
    std::vector<GlobalSearchTask> out;
    for (SearchTask& t : tap->search_tasks())
      if (auto* s = std::get_if<GlobalSearchTask>(&t)) out.push_back(std::move(*s));
    return out;
  }
};

// The edits land at 0 ms and 200 ms. At 499 ms (299 ms after the last edit) nothing has been sent;
// at 500 ms exactly one search goes out, holding the whole query.
TEST(GlobalSearchDebounce, OneSearchStartsThreeHundredMillisecondsAfterTheLastEdit) {
  SearchApp t;
  t.open();
  App& app = *t.app;
  t.type("ab");
  t.clock.advance(200ms);
  t.type("c");
  t.clock.advance(299ms);
  app.tick();
  EXPECT_TRUE(t.searches().empty());
  t.clock.advance(1ms);
  app.tick();
  auto sent = t.searches();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].query, "abc");
  EXPECT_EQ(sent[0].root, app.root().string());
  EXPECT_TRUE(app.global_search.search_slot.in_flight);
  EXPECT_EQ(app.activity_message(), std::nullopt) << "the Files tab does not report the search";
  app.set_active_tab(Tab::Search);
  EXPECT_EQ(app.activity_message(), "search scanning…");

  // The same query again (r forgets the last one) searches again; an unchanged one does not.
  app.global_search.edited();
  t.clock.advance(300ms);
  app.tick();
  EXPECT_TRUE(t.searches().empty());
  app.global_search.last_query.clear();
  app.global_search.edited();
  t.clock.advance(300ms);
  app.tick();
  EXPECT_EQ(t.searches().size(), 1u);
}

// Each search carries a generation. Chunks or a done from an older generation are dropped, even
// when they arrive after the new search started.
TEST(GlobalSearchDebounce, ANewQueryCancelsTheOldSearchAndItsLateResultsAreDropped) {
  SearchApp t;
  t.open();
  App& app = *t.app;
  t.type("old");
  t.clock.advance(300ms);
  app.tick();
  GlobalSearchTask old = t.searches().at(0);
  t.tap->reply(result::SearchChunk{old.generation, {hit("a.txt", 1)}});
  app.drain_task_results();
  EXPECT_EQ(app.global_search.hits.size(), 1u);
  app.global_search.selected = 0;

  t.type("x");
  t.clock.advance(300ms);
  app.tick();
  EXPECT_TRUE(old.cancel->load()) << "the old search was told to stop";
  GlobalSearchTask now = t.searches().at(0);
  EXPECT_FALSE(now.cancel->load());
  EXPECT_TRUE(app.global_search.hits.empty());
  t.tap->reply(result::SearchChunk{old.generation, {hit("late.txt", 1)}});
  t.tap->reply(result::SearchDone{old.generation, true, std::nullopt});
  app.drain_task_results();
  EXPECT_TRUE(app.global_search.hits.empty());
  // The old search's done is ignored, so `in_flight` still reflects the new search.
  EXPECT_TRUE(app.global_search.search_slot.in_flight) << "the old search's end is not the new one's";
  EXPECT_FALSE(app.global_search.truncated);

  // Deleting the query while it runs: nothing is searched and nothing stays in flight.
  app.global_search.query.clear();
  app.global_search.cursor = 0;
  app.global_search.edited();
  t.clock.advance(300ms);
  app.tick();
  EXPECT_TRUE(t.searches().empty());
  EXPECT_TRUE(now.cancel->load());
  EXPECT_FALSE(app.global_search.search_slot.in_flight);
  t.tap->reply(result::SearchChunk{now.generation, {hit("late.txt", 1)}});
  t.tap->reply(result::SearchDone{now.generation, false, std::nullopt});
  app.drain_task_results();
  EXPECT_TRUE(app.global_search.hits.empty());
  EXPECT_FALSE(app.global_search.search_slot.in_flight);
}

// The chunks arrive out of order and unsorted within themselves, yet the merged list follows
// `hit_before`. The done's truncated flag is kept and ends the flight.
TEST(GlobalSearchResults, ChunksMergeIntoOneSortedListAndDoneStoresTheCap) {
  SearchApp t;
  t.open();
  App& app = *t.app;
  t.type("q");
  t.clock.advance(300ms);
  app.tick();
  const Generation g = app.global_search.search_slot.generation;
  t.tap->reply(result::SearchChunk{g, {hit("b.txt", 4), hit("b.txt", 9)}});
  t.tap->reply(result::SearchChunk{g, {hit("a-c", 1)}});
  t.tap->reply(result::SearchChunk{g, {hit("a/b", 7), hit("a/b", 2)}});
  t.tap->reply(result::SearchDone{g, true, std::nullopt});
  app.drain_task_results();
  EXPECT_EQ(described(app.global_search.hits),
            (std::vector<std::string>{"a/b:2", "a/b:7", "a-c:1", "b.txt:4", "b.txt:9"}));
  EXPECT_TRUE(app.global_search.truncated);
  EXPECT_FALSE(app.global_search.search_slot.in_flight);
}

// Real workers on a real tree from here on.
struct LiveSearch {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  appfix::ManualClock clock;
  std::unique_ptr<App> app;

  LiveSearch() {
    std::string text;
    for (int i = 0; i < 60; ++i) text += i % 20 == 5 ? "the needle\n" : "hay\n";
    repo.write("src/one.txt", text);
    repo.write("two.txt", "needle here\n");
    app = std::make_unique<App>(Theme::dark(), AppOptions{repo.path(), clock.fn()});
    EXPECT_TRUE(appfix::settle(*app));
  }
  // Sets the query directly and lets the full 300 ms debounce pass, then settles so the real
  // workers finish.
  void search(std::string q) {
    app->global_search.query = std::move(q);
    app->global_search.edited();
    clock.advance(300ms);
    EXPECT_TRUE(appfix::settle(*app));
  }
  std::string previewed() const {
    return app->files.preview.content ? app->files.preview.content->file_path : "<none>";
  }
};

TEST(GlobalSearchPreview, TheSearchTabPreviewsTheSelectedHitAndFollowsMovesAfterAPause) {
  LiveSearch t;
  App& app = *t.app;
  app.set_active_tab(Tab::Search);
  t.search("needle");
  ASSERT_EQ(described(app.global_search.hits),
            (std::vector<std::string>{"src/one.txt:5", "src/one.txt:25", "src/one.txt:45", "two.txt:0"}));
  EXPECT_EQ(t.previewed(), "src/one.txt") << "the first chunk sent the preview to the selected hit";
  ASSERT_TRUE(app.files.search_preview_target);
  EXPECT_EQ(app.files.search_preview_target->line, 5u);
  // The range covers "needle" within "the needle", bytes 4 to 10.
  EXPECT_EQ(app.files.search_preview_target->range, (std::pair<std::size_t, std::size_t>{4, 10}));

  // The second move goes past the end of the list and stops on the last of the four hits, index 3.
  app.global_search.move_selection_by(1);
  app.global_search.move_selection_by(5);
  EXPECT_EQ(app.global_search.selected, 3u);
  ASSERT_TRUE(appfix::settle(app));
  EXPECT_EQ(t.previewed(), "src/one.txt") << "no preview before the pause";
  // The preview follows the selection only once it has rested for 100 ms.
  t.clock.advance(100ms);
  ASSERT_TRUE(appfix::settle(app));
  EXPECT_EQ(t.previewed(), "two.txt");
  EXPECT_EQ(app.files.search_preview_target->path, "two.txt");

  // Away from the Search tab a chunk does not move the preview; coming back does.
  app.set_active_tab(Tab::Git);
  // A selection change away from the Search tab leaves the preview alone; returning to the tab
  // brings it in line with the selected hit.
  app.global_search.selected = 0;
  app.global_search.sync_preview_if_stale();
  ASSERT_TRUE(appfix::settle(app));
  EXPECT_EQ(t.previewed(), "two.txt");
  app.set_active_tab(Tab::Search);
  ASSERT_TRUE(appfix::settle(app));
  EXPECT_EQ(t.previewed(), "src/one.txt");
}

TEST(GlobalSearchAccept, OpensTheHitInTheFilesTabOrPrunesHitsOfDeletedFiles) {
  LiveSearch t;
  App& app = *t.app;
  // Nothing to accept: the palette just closes.
  app.global_search.open_palette();
  app.global_search.accept();
  EXPECT_FALSE(app.global_search.open);

  t.search("needle");
  ASSERT_EQ(app.global_search.hits.size(), 4u);
  app.global_search.open_palette();
  // The selected file is deleted before accepting, so its hit is pruned and the selection falls
  // back to the new last index, 2.
  app.global_search.selected = 3;
  t.repo.remove("two.txt");
  app.global_search.accept();
  EXPECT_TRUE(app.global_search.open) << "a deleted file keeps the palette open";
  EXPECT_EQ(app.global_search.hits.size(), 3u);
  EXPECT_EQ(app.global_search.selected, 2u);

  app.global_search.selected = 1;
  app.global_search.accept();
  EXPECT_FALSE(app.global_search.open);
  EXPECT_EQ(app.active_tab, Tab::Files);
  ASSERT_TRUE(appfix::settle(app));
  EXPECT_EQ(app.files.tree.selected_path(), std::filesystem::path("src/one.txt"));
  EXPECT_EQ(t.previewed(), "src/one.txt");
  ASSERT_TRUE(app.files.search_preview_target);
  EXPECT_EQ(app.files.search_preview_target->line, 25u);
}

}  // namespace
}  // namespace quor
