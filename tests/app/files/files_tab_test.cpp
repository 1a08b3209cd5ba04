// The Files tab on the application side, on real directory trees and repositories: the first
// listing, installing listings and previews (selection kept by path, late changes not lost,
// view kept or reset), the markers following the status, and the tab's periodic work.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/files/files_tasks.h"
#include "app_test_support.h"
#include "appfix/app_fixture.h"
#include "core/utf8.h"
#include "gitfix/git_fixture.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using apptest::WorkerTap;
using Paths = std::vector<std::string>;

Paths row_paths(const App& app) {
  Paths out;
  for (const auto& e : app.files.tree.entries()) out.push_back(e.path);
  return out;
}

std::string selected(const App& app) {
  auto p = app.files.tree.selected_path();
  return p ? p->string() : "<none>";
}

std::size_t row_index(const App& app, const std::string& path) {
  const auto& rows = app.files.tree.entries();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].path == path) return i;
  ADD_FAILURE() << "no row " << path;
  return rows.size();
}

// The files tasks sent since the last call, of one kind.
template <class T>
std::vector<T> sent_of(WorkerTap& tap) {
  std::vector<T> out;
  for (auto& t : tap.files_tasks())
    if (auto* x = std::get_if<T>(&t)) out.push_back(std::move(*x));
  return out;
}

// A committed repository with two folders and two files, and an App on it whose workers the
// test replaces (the start-up status request goes unanswered and stays in flight).
struct Tapped {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  appfix::ManualClock clock;
  std::unique_ptr<App> app;
  std::unique_ptr<WorkerTap> tap;

  Tapped() {
    repo.write("a/x.txt", "x\n");
    repo.write("b/y.txt", "y\n");
    repo.write("c.txt", "c\n");
    repo.write("d.txt", "d\n");
    repo.commit_all("first");
    app = std::make_unique<App>(Theme::dark(), AppOptions{repo.path(), clock.fn()});
    tap = std::make_unique<WorkerTap>(*app);
  }
  void reply_tree(const task::BuildTree& t) {
    tap->reply(tasks::run(t));
    app->drain_task_results();
  }
};

TEST(FilesTabStart, TheTopLevelIsListedBeforeAnyTickWithoutGitsOwnFolder) {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  repo.write("src/main.cpp", "int main() {}\n");
  repo.write(".gitignore", "build/\n");
  repo.write(".env", "A=1\n");
  repo.write("README.md", "hi\n");
  repo.commit_all("first");
  appfix::ManualClock clock;

  // Started below the top: the tree is rooted at the working directory all the same.
  App app(Theme::dark(), AppOptions{repo.path() / "src", clock.fn()});
  EXPECT_EQ(row_paths(app), (Paths{"src", ".env", ".gitignore", "README.md"}));
  EXPECT_EQ(app.files.tree.selected(), 0u);
  EXPECT_FALSE(app.files.file_tree_slot.in_flight) << "the first listing needs no worker";
  EXPECT_EQ(app.activity_message(), std::nullopt);
}

TEST(FilesTabStart, OutsideARepositoryTheStartDirectoryIsTheRoot) {
  appfix::Isolated env;
  gitfix::TempRepo dir(gitfix::TempRepo::Options{.init = false});
  dir.write("one/two.txt", "2\n");
  dir.write("three.txt", "3\n");
  App app(Theme::dark(), AppOptions{dir.path(), {}});
  EXPECT_EQ(row_paths(app), (Paths{"one", "three.txt"}));
  app.files.activate_selected();  // opens "one"
  ASSERT_TRUE(appfix::settle(app));
  EXPECT_EQ(row_paths(app), (Paths{"one", "one/two.txt", "three.txt"}));
  EXPECT_EQ(selected(app), "one");
}

TEST(FilesTabTree, AReplyKeepsTheRowTheUserMovedToWhileItWasInFlight) {
  Tapped t;
  App& app = *t.app;
  ASSERT_EQ(row_paths(app), (Paths{"a", "b", "c.txt", "d.txt"}));

  app.files.activate_selected();  // opens a, targeting a
  auto sent = sent_of<task::BuildTree>(*t.tap);
  ASSERT_EQ(sent.size(), 1u);
  app.files.move_selection(2);  // to c.txt while the walk runs
  ASSERT_EQ(selected(app), "c.txt");
  sent_of<task::LoadPreview>(*t.tap);

  t.reply_tree(sent[0]);
  EXPECT_EQ(row_paths(app), (Paths{"a", "a/x.txt", "b", "c.txt", "d.txt"}));
  EXPECT_EQ(selected(app), "c.txt") << "not the target the request carried";
  EXPECT_TRUE(sent_of<task::LoadPreview>(*t.tap).empty()) << "the selection did not change: no new preview";
}

TEST(FilesTabTree, AReplyThatMovesTheSelectionToAFilePreviewsIt) {
  Tapped t;
  App& app = *t.app;
  app.files.move_selection(3);  // d.txt
  ASSERT_EQ(sent_of<task::LoadPreview>(*t.tap).size(), 1u);
  t.repo.remove("d.txt");  // the selected file goes: the clamped index lands on c.txt
  app.files.refresh_file_tree();
  t.reply_tree(sent_of<task::BuildTree>(*t.tap).at(0));
  EXPECT_EQ(selected(app), "c.txt");
  auto previews = sent_of<task::LoadPreview>(*t.tap);
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_EQ(previews[0].path, "c.txt");
}

TEST(FilesTabTree, AChangeNoticedWhileARequestIsInFlightIsNotLost) {
  struct Case {
    const char* name;
    bool stale_before_request;  // cleared by issuing: the request covers it
    bool stale_while_in_flight;
    bool stale_after_reply;
  };
  const Case cases[] = {
      {"nothing changed", false, false, false},
      {"changed before the request", true, false, false},
      {"changed while it ran", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tapped t;
    App& app = *t.app;
    RequestSlot& slot = app.files.file_tree_slot;
    slot.stale = c.stale_before_request;
    app.files.refresh_file_tree();
    auto sent = sent_of<task::BuildTree>(*t.tap);
    ASSERT_EQ(sent.size(), 1u);
    if (c.stale_while_in_flight) slot.stale = true;
    t.reply_tree(sent[0]);
    EXPECT_FALSE(slot.in_flight);
    EXPECT_EQ(slot.stale, c.stale_after_reply);
    app.tick();  // a stale tree is listed again, on any tab
    EXPECT_EQ(sent_of<task::BuildTree>(*t.tap).size(), c.stale_after_reply ? 1u : 0u);
  }
}

TEST(FilesTabTree, AStaleTreeIsListedAgainWhateverTheTabAndOlderRepliesAreDropped) {
  Tapped t;
  App& app = *t.app;
  app.set_active_tab(Tab::Graph);
  app.files.file_tree_slot.stale = true;
  app.tick();
  auto first = sent_of<task::BuildTree>(*t.tap);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].request.target, fs::path("a")) << "the selected row stays selected";

  t.repo.write("e.txt", "e\n");
  app.files.refresh_file_tree();  // supersedes the first
  auto second = sent_of<task::BuildTree>(*t.tap);
  ASSERT_EQ(second.size(), 1u);
  t.reply_tree(first[0]);
  EXPECT_TRUE(app.files.file_tree_slot.in_flight);
  t.reply_tree(second[0]);
  EXPECT_FALSE(app.files.file_tree_slot.in_flight);
  EXPECT_EQ(row_paths(app), (Paths{"a", "b", "c.txt", "d.txt", "e.txt"}));
}

TEST(FilesTabTree, AFailedListingIsShownAndAskedAgainOnlyAfterTheRetryTime) {
  Tapped t;
  App& app = *t.app;
  app.files.refresh_file_tree();
  auto sent = sent_of<task::BuildTree>(*t.tap);
  t.tap->reply(failure_for(sent.at(0), "internal error"));
  app.drain_task_results();
  EXPECT_EQ(app.activity_message(), "files error: internal error");
  EXPECT_EQ(row_paths(app), (Paths{"a", "b", "c.txt", "d.txt"}));
  app.tick();
  EXPECT_TRUE(sent_of<task::BuildTree>(*t.tap).empty());
  t.clock.advance(2s);
  app.tick();
  EXPECT_EQ(sent_of<task::BuildTree>(*t.tap).size(), 1u);
}

TEST(FilesTabTree, ClicksToolbarAndKeysActOnTheTree) {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  repo.write("a/b/c.txt", "c\n");
  repo.write("a/d.txt", "d\n");
  repo.write("e.txt", "e\n");
  repo.commit_all("first");
  App app(Theme::dark(), AppOptions{repo.path(), {}});
  ASSERT_TRUE(appfix::settle(app));

  app.files.click_row(0);  // a folder: opened, still selected
  ASSERT_TRUE(appfix::settle(app));
  EXPECT_EQ(row_paths(app), (Paths{"a", "a/b", "a/d.txt", "e.txt"}));
  EXPECT_EQ(selected(app), "a");

  app.files.click_row(1);  // a/b
  ASSERT_TRUE(appfix::settle(app));
  app.files.click_row(row_index(app, "a/b/c.txt"));  // a file: previewed
  ASSERT_TRUE(appfix::settle(app));
  ASSERT_TRUE(app.files.preview.content);
  EXPECT_EQ(app.files.preview.content->lines, Paths{"c"});

  // Closing a keeps a/b open for later; collapse all forgets it.
  app.files.click_row(0);
  ASSERT_TRUE(appfix::settle(app));
  EXPECT_EQ(row_paths(app), (Paths{"a", "e.txt"}));
  app.files.click_row(0);
  ASSERT_TRUE(appfix::settle(app));
  EXPECT_EQ(row_paths(app), (Paths{"a", "a/b", "a/b/c.txt", "a/d.txt", "e.txt"}));
  app.files.move_selection(10);
  app.files.collapse_all();
  ASSERT_TRUE(appfix::settle(app));
  EXPECT_EQ(row_paths(app), (Paths{"a", "e.txt"}));
  EXPECT_EQ(selected(app), "a");
  EXPECT_TRUE(app.files.tree.expanded().empty());

  // Empty space: nothing selected, the preview keeps what it showed; a key selects again.
  app.files.clear_selection();
  EXPECT_EQ(selected(app), "<none>");
  EXPECT_TRUE(app.files.preview.content);
  app.files.move_selection(-1);
  EXPECT_EQ(selected(app), "e.txt");

  // Enter on a file and e go to the editor; e on a folder does nothing.
  app.files.activate_selected();
  EXPECT_EQ(app.pending_editor_path, app.root() / "e.txt");
  app.pending_editor_path.reset();
  app.files.move_selection(-1);
  app.files.open_selected_in_editor();
  EXPECT_FALSE(app.pending_editor_path);
}

TEST(FilesTabMarkers, RowsCarryTheStatusOfTheNewestSnapshotAndRefreshBringsItBack) {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  repo.write("src/old.txt", "old\n");
  repo.write("src/keep.txt", "keep\n");
  repo.write("gone/x.txt", "x\n");
  repo.write("gone/y.txt", "y\n");
  repo.write("top.txt", "top\n");
  repo.commit_all("first");
  repo.write("src/new.txt", "new\n");
  repo.git("add", "src/new.txt");
  repo.write("src/new.txt", "newer\n");  // staged (added) and modified: shows A
  repo.remove("gone/x.txt");             // no row, but its folder is marked
  repo.write("top.txt", "changed\n");
  appfix::ManualClock clock;
  App app(Theme::dark(), AppOptions{repo.path(), clock.fn()});
  ASSERT_TRUE(appfix::settle(app));

  auto marker = [&](const std::string& path) -> std::string {
    for (const auto& e : app.files.tree.entries())
      if (e.path == path) return e.git_status ? utf8::encode(*e.git_status) : "";
    return "<no row>";
  };
  EXPECT_EQ(marker("src"), "●");
  EXPECT_EQ(marker("gone"), "●");
  EXPECT_EQ(marker("top.txt"), "M");
  app.files.tree.toggle_expand(row_index(app, "src"));
  app.files.refresh_file_tree();
  ASSERT_TRUE(appfix::settle(app));
  EXPECT_EQ(marker("src/new.txt"), "A");
  EXPECT_EQ(marker("src/keep.txt"), "");

  // A change made meanwhile shows after r, which asks for the status as the toolbar does.
  repo.write("src/keep.txt", "edited\n");
  app.files.refresh();
  EXPECT_TRUE(app.git.status_slot.in_flight);
  ASSERT_TRUE(appfix::settle(app));
  EXPECT_EQ(marker("src/keep.txt"), "M");
}

TEST(FilesTabMarkers, WhileTheFilesTabIsShownTheStatusIsRefreshedEveryTwoSecondsWithoutAWatcher) {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  repo.write("a.txt", "a\n");
  repo.commit_all("first");
  appfix::ManualClock clock;
  App app(Theme::dark(), AppOptions{repo.path(), clock.fn()});
  ASSERT_TRUE(appfix::settle(app));
  ASSERT_FALSE(app.watcher.healthy());
  const Generation g0 = app.git.status_slot.generation;

  // The first periodic refresh is due 800 ms after start, then every 2 s.
  clock.advance(500ms);
  app.tick();
  EXPECT_EQ(app.git.status_slot.generation, g0);
  repo.write("a.txt", "b\n");
  clock.advance(300ms);
  app.tick();
  EXPECT_EQ(app.git.status_slot.generation, g0 + 1);
  ASSERT_TRUE(appfix::settle(app));
  ASSERT_EQ(app.files.tree.entries().at(0).git_status, U'M');
  clock.advance(1900ms);
  app.tick();
  EXPECT_EQ(app.git.status_slot.generation, g0 + 1);
  clock.advance(100ms);
  app.tick();
  EXPECT_EQ(app.git.status_slot.generation, g0 + 2);
  ASSERT_TRUE(appfix::settle(app));

  app.git.status_slot.stale = true;  // a change noticed: asked at once
  app.tick();
  EXPECT_EQ(app.git.status_slot.generation, g0 + 3);
  ASSERT_TRUE(appfix::settle(app));

  app.set_active_tab(Tab::Graph);
  clock.advance(10s);
  app.tick();
  EXPECT_EQ(app.git.status_slot.generation, g0 + 3) << "not on the Graph tab";
}

// The files layer only reads; the preview task colours what it read when the reader says the
// file may be coloured, in the theme asked for, the colours laid over the cleaned text.
TEST(FilesTabPreview, TheTaskColoursOnlyAColourableFile) {
  gitfix::TempRepo r;
  r.write("small.cpp", "/* open\n   comment */\nint main() {\n\treturn 0;\n}\n");
  std::string many;
  for (int i = 1; i <= 6'000; ++i) many += "int v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  r.write("long.cpp", many);

  for (bool dark : {true, false}) {
    const result::PreviewLoaded small = tasks::run(task::LoadPreview{r.path(), "small.cpp", 1, dark});
    ASSERT_TRUE(small.content);
    ASSERT_TRUE(small.content->highlighted) << dark;
    const auto& lines = small.content->lines;
    ASSERT_EQ(small.content->highlighted->size(), lines.size());
    bool coloured = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string joined;
      for (const auto& [style, text] : (*small.content->highlighted)[i]) {
        joined += text;
        coloured |= style.fg.has_value();
      }
      EXPECT_EQ(joined, lines[i]);
    }
    EXPECT_EQ(lines[3], "    return 0;");
    EXPECT_TRUE(coloured) << dark;
  }

  const result::PreviewLoaded longer = tasks::run(task::LoadPreview{r.path(), "long.cpp", 1, true});
  ASSERT_TRUE(longer.content);
  EXPECT_EQ(longer.content->lines.size(), 6'000u);
  EXPECT_FALSE(longer.content->highlighted) << "more than 5,000 lines";
}

TEST(FilesTabPreview, ReloadingKeepsTheViewAnotherFileOrNoneResetsIt) {
  Tapped t;
  App& app = *t.app;
  auto load = [&](const std::string& path) {
    app.files.load_preview_for_path(path);
    auto sent = sent_of<task::LoadPreview>(*t.tap);
    ASSERT_EQ(sent.size(), 1u);
    t.tap->reply(tasks::run(sent[0]));
    app.drain_task_results();
  };
  PreviewState& p = app.files.preview;
  load("c.txt");
  ASSERT_TRUE(p.content);
  EXPECT_EQ(p.widths, (std::vector<std::uint32_t>{1}));
  p.scroll = 7;
  p.hscroll = 3;
  load("c.txt");
  EXPECT_EQ(p.scroll, 7u);
  EXPECT_EQ(p.hscroll, 3u);
  load("d.txt");
  EXPECT_EQ(p.scroll, 0u);
  EXPECT_EQ(p.hscroll, 0u);
  p.scroll = 5;
  load("a");  // a folder has no preview
  EXPECT_FALSE(p.content);
  EXPECT_EQ(p.scroll, 0u);
  EXPECT_FALSE(app.files.preview_slot.error) << "no preview is an answer, not an error";
}

TEST(FilesTabPreview, ASearchTargetIsCentredAndDroppedWhenAnotherFileIsAsked) {
  Tapped t;
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + "\n";
  t.repo.write("long.txt", text);
  App& app = *t.app;
  app.files.preview.height = 40;
  app.files.search_preview_target = SearchPreviewTarget{"long.txt", 300, {0, 4}};
  app.files.load_preview_for_path("long.txt");
  t.tap->reply(tasks::run(sent_of<task::LoadPreview>(*t.tap).at(0)));
  app.drain_task_results();
  EXPECT_EQ(app.files.preview.scroll, 280u);
  ASSERT_TRUE(app.files.search_preview_target);

  app.files.load_preview_for_path("c.txt");
  EXPECT_FALSE(app.files.search_preview_target);
}

TEST(FilesTabPreview, AStalePreviewReloadsTheSelectedFileOrTheOneShown) {
  Tapped t;
  App& app = *t.app;
  PreviewState& p = app.files.preview;
  RequestSlot& slot = app.files.preview_slot;

  // Nothing shown and a folder selected: nothing to reload, nothing left stale.
  slot.stale = true;
  app.tick();
  EXPECT_TRUE(sent_of<task::LoadPreview>(*t.tap).empty());
  EXPECT_FALSE(slot.stale);

  app.files.move_selection(2);  // c.txt
  auto sent = sent_of<task::LoadPreview>(*t.tap);
  ASSERT_EQ(sent.size(), 1u);
  slot.stale = true;  // the file changed while it was read
  t.tap->reply(tasks::run(sent[0]));
  app.drain_task_results();
  ASSERT_TRUE(p.content);
  EXPECT_TRUE(slot.stale);
  app.tick();
  sent = sent_of<task::LoadPreview>(*t.tap);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "c.txt");
  t.tap->reply(tasks::run(sent[0]));
  app.drain_task_results();

  app.files.move_selection(-1);  // the folder b: the preview still shows c.txt
  slot.stale = true;
  app.tick();
  sent = sent_of<task::LoadPreview>(*t.tap);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "c.txt");
}

TEST(FilesTabPreview, AFifoASparseGigabyteAndABinaryFileNeverHang) {
  appfix::Isolated env;
  gitfix::TempRepo dir(gitfix::TempRepo::Options{.init = false});
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  {
    // Text past the binary probe, then a gigabyte of holes.
    std::FILE* f = std::fopen((dir.path() / "huge.log").c_str(), "w");
    ASSERT_TRUE(f);
    for (int i = 0; i < 2000; ++i) std::fprintf(f, "line %d\n", i);
    std::fflush(f);
    ASSERT_EQ(::ftruncate(::fileno(f), off_t{1} << 30), 0);
    std::fclose(f);
  }
  dir.write("blob.bin", std::string("ab\0cd", 5));
  App app(Theme::dark(), AppOptions{dir.path(), {}});

  auto preview_of = [&](const char* name) {
    app.files.load_preview_for_path(name);
    EXPECT_TRUE(appfix::settle(app, 10s)) << name;
    return app.files.preview.content;
  };
  EXPECT_FALSE(preview_of("pipe"));
  auto huge = preview_of("huge.log");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->lines.at(0), "line 0");
  EXPECT_EQ(huge->lines.at(1999), "line 1999");
  EXPECT_TRUE(huge->truncated);
  EXPECT_FALSE(huge->highlighted);
  auto blob = preview_of("blob.bin");
  ASSERT_TRUE(blob);
  EXPECT_TRUE(blob->is_binary);
}

}  // namespace
}  // namespace quor
