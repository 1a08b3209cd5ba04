// Place mode on the application side: which pastes are drops, entering and leaving the mode,
// the hover timer that opens folders, and copies run on the copy worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/files/files_tasks.h"
#include "appfix/app_fixture.h"
#include "gitfix/git_fixture.h"
#include "input/place_mode.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A real directory: "a b.txt", "c.txt", folder "d" with "e.txt".
class DropDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quor-drop-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    touch("a b.txt");
    touch("c.txt");
    fs::create_directory(dir_ / "d");
    touch("d/e.txt");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void touch(const std::string& rel) { std::ofstream(dir_ / rel) << "x"; }
  std::string p(const std::string& rel) const { return (dir_ / rel).string(); }
  fs::path dir_;
};

TEST_F(DropDir, PastesOfExistingPathsAreDropsAndAnythingElseIsText) {
  const std::string ab = p("a b.txt"), c = p("c.txt"), d = p("d");
  struct Case {
    std::string paste;
    std::vector<std::string> want;
  } cases[] = {
      {"'" + ab + "'", {ab}},
      {"\"" + ab + "\" '" + c + "'", {ab, c}},   // several files on one line, quoted
      {"'" + ab + "'\n'" + c + "'\n", {ab, c}},  // one per line, in order
      {"\r\n" + p("a\\ b.txt") + "\r\n", {ab}},  // backslash before the space, CRLF
      {ab, {ab}},                                // a name with a space, unquoted
      {"file://" + p("a%20b.txt"), {ab}},
      {"file://localhost" + p("a%20b.txt"), {ab}},
      {p("d/../c.txt"), {c}},  // normalised before naming
      {d + "//", {d}},         // trailing slashes dropped
      {c + "\n" + c, {c, c}},  // duplicates stay
      // Not drops: the text goes on to the palettes.
      {"", {}},
      {"c.txt", {}},                          // relative
      {p("missing.txt"), {}},                 // does not exist
      {c + "\nsome text", {}},                // every line must be paths
      {"'" + c + "' words", {}},              // every word too
      {"file://otherhost" + p("c.txt"), {}},  // another machine
      {"file://" + p("c.txt") + "%00", {}},   // an escaped NUL
      {"file://" + p("c.txt%0a"), {}},        // an escaped control character
      {"'" + c + "\x1b[31m'", {}},            // a raw one
      {"/", {}},                              // no name to copy under
  };
  for (const Case& k : cases) {
    std::vector<std::string> got;
    const DroppedPaths drop = parse_dropped_paths(k.paste);
    for (const auto& path : drop.paths) got.push_back(path.string());
    EXPECT_TRUE(drop.missing.empty()) << "paste: " << k.paste;
    EXPECT_EQ(got, k.want) << "paste: " << k.paste;
  }
}

// Paths that are not there are left out and named; the drop goes on with the others, unless
// none is there.
TEST_F(DropDir, MissingPathsAreLeftOutOfADropAndNamed) {
  const std::string ab = p("a b.txt"), c = p("c.txt"), gone = p("gone.txt"), gone2 = p("gone two.txt");
  struct Case {
    std::string paste;
    std::vector<std::string> paths, missing;
  } cases[] = {
      {c + "\n" + gone, {c}, {gone}},
      {"'" + gone + "' '" + ab + "' '" + gone2 + "'", {ab}, {gone, gone2}},
      {gone2 + "\n" + c, {c}, {gone2}},  // a missing name with a space, unquoted
      {"file://" + p("gone%20two.txt") + "\n" + c, {c}, {gone2}},
      {ab + "\n" + c, {ab, c}, {}},
      // Not drops: nothing there, or not all paths.
      {gone, {}, {}},
      {gone + "\n" + gone2, {}, {}},
      {c + "\n" + gone + "\nsome text", {}, {}},
  };
  for (const Case& k : cases) {
    const DroppedPaths drop = parse_dropped_paths(k.paste);
    std::vector<std::string> paths, missing;
    for (const auto& path : drop.paths) paths.push_back(path.string());
    for (const auto& path : drop.missing) missing.push_back(path.string());
    EXPECT_EQ(paths, k.paths) << "paste: " << k.paste;
    EXPECT_EQ(missing, k.missing) << "paste: " << k.paste;
  }
}

TEST_F(DropDir, OversizedPastesAreNotExamined) {
  std::string many;
  for (int i = 0; i < 1000; ++i) many += p("c.txt") + "\n";
  EXPECT_EQ(parse_dropped_paths(many).paths.size(), 1000u);
  EXPECT_TRUE(parse_dropped_paths(many + p("c.txt")).paths.empty()) << "1,001 paths";
  EXPECT_TRUE(parse_dropped_paths(many + p("gone.txt")).paths.empty()) << "1,001 paths, one missing";
  std::string huge = "'" + p("c.txt") + "'" + std::string(kMaxDroppedBytes, ' ');
  EXPECT_TRUE(parse_dropped_paths(huge).paths.empty()) << "past 64 KiB";
}

TEST(PlaceModeState, PrimaryNameIsSafeToDraw) {
  struct Case {
    std::vector<fs::path> sources;
    std::string want;
  } cases[] = {
      {{"/x/report.pdf", "/x/b"}, "report.pdf"},
      {{"/x/a\x1b[2Jb"}, "a?[2Jb"},
      {{"/x/\xff\xfe"}, "?"},
      {{}, "?"},
  };
  for (const Case& k : cases) {
    const PlaceModeState state{k.sources, true, {}, {}};
    EXPECT_EQ(state.primary_name(), k.want);
  }
}

// An App on a repository with folders to drop into, and sources outside it.
class PlaceApp : public ::testing::Test {
 protected:
  void SetUp() override {
    repo.write("docs/guide.md", "g\n");
    repo.write("docs/deep/x.md", "x\n");
    repo.write("top.txt", "t\n");
    repo.git("add", ".");
    repo.git("commit", "-qm", "init");
    outside.write("src/one.txt", "1\n");
    outside.write("src/folder/two.txt", "2\n");
    app = std::make_unique<App>(Theme::dark(), AppOptions{repo.path(), clock.fn()});
    ASSERT_TRUE(appfix::settle(*app));
  }
  std::size_t row(const std::string& path) const {
    const auto& rows = app->files.tree.entries();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].path == path) return i;
    ADD_FAILURE() << "no row " << path;
    return rows.size();
  }
  const Toast* toast() const { return app->toasts.empty() ? nullptr : &app->toasts.back(); }

  appfix::Isolated env;
  gitfix::TempRepo repo;
  gitfix::TempRepo outside;
  appfix::ManualClock clock;
  std::unique_ptr<App> app;
};

TEST_F(PlaceApp, EnteringIsRefusedInSelectModeAndWhileACopyRunsAndClosesThePalettes) {
  const std::vector<fs::path> src{outside.path() / "src/one.txt"};
  app->select_mode = true;
  input::place_layer::enter(*app, DroppedPaths{src, {}});
  EXPECT_FALSE(app->files.place_mode.active);
  ASSERT_NE(toast(), nullptr);
  EXPECT_EQ(toast()->message, "Drop blocked by select mode — press v to exit, then retry");

  app->select_mode = false;
  app->files.copy_slot.in_flight = true;
  input::place_layer::enter(*app, DroppedPaths{src, {}});
  EXPECT_FALSE(app->files.place_mode.active);
  EXPECT_EQ(toast()->message, "A copy is still in progress — please wait");

  app->files.copy_slot.in_flight = false;
  app->quick_open.open = true;
  app->show_help = true;
  app->set_active_tab(Tab::Git);
  input::place_layer::enter(*app, DroppedPaths{});
  EXPECT_FALSE(app->files.place_mode.active) << "an empty list does nothing";
  input::place_layer::enter(*app, DroppedPaths{src, {}});
  EXPECT_TRUE(app->files.place_mode.active);
  EXPECT_FALSE(app->quick_open.open);
  EXPECT_FALSE(app->show_help);
  EXPECT_EQ(app->active_tab, Tab::Files);
  app->files.exit_place_mode();
  EXPECT_FALSE(app->files.place_mode.active);
  EXPECT_TRUE(app->files.place_mode.sources.empty());
}

TEST_F(PlaceApp, ADropWithMissingPathsGoesOnWithTheOthersAndSaysWhichWereLeftOut) {
  const fs::path one = outside.path() / "src/one.txt", gone = outside.path() / "src/gone.txt";
  app->files.enter_place_mode(parse_dropped_paths(one.string() + "\n" + gone.string()));
  ASSERT_TRUE(app->files.place_mode.active);
  EXPECT_EQ(app->files.place_mode.sources, std::vector<fs::path>{one});
  ASSERT_NE(toast(), nullptr);
  EXPECT_EQ(toast()->kind, Toast::Kind::Warning);
  EXPECT_EQ(toast()->message, "Not found, left out: \"" + gone.string() + "\"");
  app->files.exit_place_mode();

  // Many: the first three are named.
  std::string paste = one.string();
  for (int i = 0; i < 5; ++i) paste += "\n" + (outside.path() / ("g" + std::to_string(i))).string();
  app->files.enter_place_mode(parse_dropped_paths(paste));
  const std::string g = outside.path().string() + "/g";
  EXPECT_EQ(toast()->message, "Not found, left out: \"" + g + "0\", \"" + g + "1\", \"" + g + "2\" (+2 more)");
}

TEST_F(PlaceApp, AFolderHoveredFor600msOpensOnceAndFilesDesignateTheirFolder) {
  app->files.enter_place_mode({outside.path() / "src/one.txt"});
  const std::size_t docs = row("docs");
  EXPECT_EQ(app->files.place_target_of_row(docs), docs);
  EXPECT_EQ(app->files.place_target_of_row(row("top.txt")), std::nullopt) << "a top-level file: the root";

  app->files.set_place_hover(docs);
  clock.advance(599ms);
  app->tick();
  EXPECT_FALSE(app->files.tree.entries()[docs].is_expanded);
  clock.advance(1ms);
  app->tick();
  ASSERT_TRUE(appfix::settle(*app));
  ASSERT_TRUE(app->files.tree.entries()[docs].is_expanded);
  EXPECT_EQ(app->files.place_target_of_row(row("docs/guide.md")), docs) << "a file inside: its folder";

  // Still hovered: nothing toggles it closed again.
  app->files.set_place_hover(docs);
  clock.advance(2s);
  app->tick();
  ASSERT_TRUE(appfix::settle(*app));
  EXPECT_TRUE(app->files.tree.entries()[docs].is_expanded);
  EXPECT_FALSE(app->files.place_mode.hover_since);
}

TEST_F(PlaceApp, ACopyLandsWithAToastLeavesPlaceModeAndASecondOneIsRefused) {
  const std::vector<fs::path> src{outside.path() / "src/one.txt", outside.path() / "src/folder"};
  app->files.enter_place_mode(src);
  app->files.request_file_copy(src, repo.path() / "docs");
  EXPECT_TRUE(app->files.copy_slot.in_flight);
  app->files.request_file_copy(src, repo.path());
  EXPECT_EQ(toast()->message, "A copy is still in progress — please wait");
  ASSERT_TRUE(appfix::settle(*app));
  EXPECT_EQ(toast()->message, "Copied 2 item(s)");
  EXPECT_FALSE(app->files.place_mode.active);
  EXPECT_EQ(repo.read("docs/one.txt"), "1\n");
  EXPECT_EQ(repo.read("docs/folder/two.txt"), "2\n");
  EXPECT_EQ(app->files.copy_control->files.load(), 2u);

  // Again: the names are taken, so the copies get the next free ones.
  app->files.request_file_copy(src, repo.path() / "docs");
  ASSERT_TRUE(appfix::settle(*app));
  EXPECT_EQ(repo.read("docs/one (1).txt"), "1\n");
  EXPECT_EQ(repo.read("docs/folder (1)/two.txt"), "2\n");
}

TEST_F(PlaceApp, LinksAreNotCopiedAsLinksAndTheToastCountsWhatWasLeftOut) {
  fs::create_symlink("../one.txt", outside.path() / "src/folder/one_link");
  fs::create_directory_symlink("/proc/self", outside.path() / "src/folder/proc_link");
  fs::create_symlink("one.txt", outside.path() / "src/dropped_link");
  app->files.request_file_copy({outside.path() / "src/dropped_link", outside.path() / "src/folder"},
                               repo.path() / "docs");
  ASSERT_TRUE(appfix::settle(*app));
  EXPECT_EQ(toast()->message, "Copied 2 item(s), skipped 2 link(s) or special file(s)");
  EXPECT_EQ(repo.read("docs/dropped_link"), "1\n");
  EXPECT_FALSE(fs::is_symlink(repo.path() / "docs/dropped_link"));
  EXPECT_EQ(repo.read("docs/folder/two.txt"), "2\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(repo.path() / "docs/folder/one_link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(repo.path() / "docs/folder/proc_link")));
}

TEST_F(PlaceApp, ACancelledCopyFailsLeavesNothingBehindAndQuittingWaitsForIt) {
  // On the worker: a copy whose flag is set stops before its first file and cleans up.
  auto control = std::make_shared<CopyControl>();
  control->cancel = true;
  auto r = tasks::run(task::CopySources{{outside.path() / "src/folder"}, repo.path() / "docs", 7, control});
  auto& done = r;
  ASSERT_TRUE(done.error);
  EXPECT_NE(done.error->find("cancelled"), std::string::npos) << *done.error;
  EXPECT_TRUE(control->finished);
  auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(repo.path() / "docs")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(entries(), (std::vector<std::string>{"deep", "guide.md"}));

  // On the App: quitting cancels and waits for the worker, whichever of the two won; no
  // hidden half-built entry is left, and the result still leaves place mode.
  app->files.enter_place_mode({outside.path() / "src/folder"});
  app->files.request_file_copy(app->files.place_mode.sources, repo.path() / "docs");
  EXPECT_TRUE(app->files.finish_copy_before_exit(10s));
  ASSERT_TRUE(appfix::settle(*app));
  EXPECT_FALSE(app->files.place_mode.active);
  for (const std::string& name : entries()) EXPECT_NE(name.rfind(".quor-copy-", 0), 0u) << name;
  EXPECT_TRUE(app->files.finish_copy_before_exit(0ms)) << "nothing runs";
}

}  // namespace
}  // namespace quor
