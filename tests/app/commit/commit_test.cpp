// Committing: `git commit` run on real repositories (hooks, amend, merges, refusals), the
// draft kept in the git folder, and the feature driven through App with its thread.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/commit/commit_run.h"
#include "app/commit/draft_writer.h"
#include "app_test_support.h"
#include "appfix/app_fixture.h"
#include "gitfix/git_fixture.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What a commit is compared by: its message, its author and its parents.
std::string last_commit(gitfix::TempRepo& repo) { return repo.git("log", "-1", "--format=%B%n%an%n%P"); }

std::optional<std::string> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes; }

void hook(gitfix::TempRepo& repo, const std::string& name, const std::string& body) {
  repo.write(".git/hooks/" + name, "#!/bin/sh\n" + body + "\n");
  fs::permissions(repo.path() / ".git/hooks" / name, fs::perms::owner_all);
}

TEST(CommitMessage, EmptyMeansNothingButCommentsAndBlankSpace) {
  struct Case {
    const char* text;
    bool empty;
    const char* subject;
  };
  const Case cases[] = {
      {"", true, ""},
      {"  \n\t\n", true, ""},
      {"# Please enter the message\n#\n", true, ""},
      {"\n# note\n  Fix the parser  \n\nBody\n", false, "Fix the parser"},
      {" #not a comment", false, "#not a comment"},
      {"中文标题\n正文", false, "中文标题"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commit::message_is_empty(c.text), c.empty) << c.text;
    EXPECT_EQ(commit::subject_of(c.text), c.subject) << c.text;
  }
}

struct CommitRepo : ::testing::Test {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  std::string first;

  void SetUp() override {
    repo.write("a.txt", "one\n");
    first = repo.commit_all("first");
    first = repo.rev_parse("HEAD");
  }
  commit::Outcome run(const std::string& message, bool amend = false) {
    const fs::path file = repo.root() / "message";
    EXPECT_FALSE(commit::write_file(file, message));
    commit::Request r;
    r.workdir = repo.path();
    r.message_file = file;
    r.amend = amend;
    return commit::run(r);
  }
};

TEST_F(CommitRepo, GitCommitsWithHooksStripsCommentsAndReportsItsWords) {
  hook(repo, "pre-commit", "echo 'checks passed'");
  hook(repo, "commit-msg", "echo 'Signed-off-by: Hook' >> \"$1\"");
  repo.write("a.txt", "two\n");
  repo.git("add", "a.txt");
  commit::Outcome ok = run("Fix the parser\n# not part of it\n\nBecause.\n");
  ASSERT_EQ(ok.kind, commit::Outcome::Kind::Done) << ok.output;
  EXPECT_NE(ok.output.find("checks passed"), std::string::npos) << ok.output;
  EXPECT_EQ(ok.subject, "Fix the parser");
  EXPECT_EQ(ok.short_id, repo.git("rev-parse", "--short", "HEAD").substr(0, ok.short_id.size()));
  EXPECT_FALSE(ok.short_id.empty());
  EXPECT_EQ(last_commit(repo), "Fix the parser\n\nBecause.\nSigned-off-by: Hook\n\nQuor Test\n" + first + "\n");

  // A failing hook: its words come back, nothing is committed.
  const std::string head = repo.rev_parse("HEAD");
  hook(repo, "pre-commit", "echo 'lint: trailing space in a.txt' >&2; exit 1");
  repo.write("a.txt", "three\n");
  repo.git("add", "a.txt");
  commit::Outcome refused = run("Another\n");
  EXPECT_EQ(refused.kind, commit::Outcome::Kind::Failed);
  EXPECT_NE(refused.output.find("lint: trailing space in a.txt"), std::string::npos) << refused.output;
  EXPECT_EQ(repo.rev_parse("HEAD"), head);

  // Amend replaces HEAD: same parent, new message, the staged change in it.
  fs::remove(repo.path() / ".git/hooks/pre-commit");
  commit::Outcome amended = run("Fix the parser properly\n", true);
  ASSERT_EQ(amended.kind, commit::Outcome::Kind::Done) << amended.output;
  EXPECT_EQ(last_commit(repo), "Fix the parser properly\nSigned-off-by: Hook\n\nQuor Test\n" + first + "\n");
  EXPECT_EQ(repo.git("show", "HEAD:a.txt"), "three\n");
}

TEST_F(CommitRepo, ACancelledCommitEndsItsHooksAndCommitsNothing) {
  hook(repo, "pre-commit", "touch ../hook-started; sleep 60; exit 0");
  repo.write("a.txt", "two\n");
  repo.git("add", "a.txt");
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(repo.root() / "hook-started") && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(5ms);
    cancel = true;
  });
  commit::Request r;
  r.workdir = repo.path();
  r.message_file = repo.root() / "message";
  ASSERT_FALSE(commit::write_file(r.message_file, "Never\n"));
  r.cancel = &cancel;
  const auto began = std::chrono::steady_clock::now();
  commit::Outcome out = commit::run(r);
  canceller.join();
  EXPECT_EQ(out.kind, commit::Outcome::Kind::Cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 50s) << "the hook ran to its end";
  EXPECT_EQ(repo.rev_parse("HEAD"), first);
}

// Signing is git's setting, as git reads it: only then does the commit need the terminal.
TEST_F(CommitRepo, CommitsAreSignedWhenGitIsSetToSignThem) {
  struct Case {
    const char* value;  // null: unset
    bool signs;
  };
  const Case cases[] = {{nullptr, false}, {"true", true}, {"yes", true}, {"false", false}, {"not a boolean", false}};
  for (const Case& c : cases) {
    if (c.value) repo.git("config", "commit.gpgsign", c.value);
    else repo.run_git({"config", "--unset", "commit.gpgsign"});
    EXPECT_EQ(commit::signs_commits(repo.path()), c.signs) << (c.value ? c.value : "unset");
  }
  EXPECT_FALSE(commit::signs_commits(repo.root() / "nowhere"));
}

// The draft writer: the newest text wins, flush waits for the disk, the end writes what is left.
TEST(CommitDraft, TheWriterKeepsTheNewestTextAndWritesItBeforeItGoes) {
  gitfix::TempRepo dir(gitfix::TempRepo::Options{.init = false});
  const fs::path git_dir = dir.path() / ".git";
  fs::create_directories(git_dir);
  {
    commit::DraftWriter writer;
    for (int i = 0; i < 50; ++i) writer.post(git_dir, "draft " + std::to_string(i));
    writer.flush();
    EXPECT_EQ(commit::read_draft(git_dir), "draft 49");
    writer.post(git_dir, "");
    writer.flush();
    EXPECT_FALSE(fs::exists(commit::draft_path(git_dir)));
    writer.post(git_dir, "last words");
  }
  EXPECT_EQ(commit::read_draft(git_dir), "last words");

  // A git folder that cannot hold the draft (a file where its folder goes): the reason comes back.
  dir.write("blocked/quor", "not a folder");
  commit::DraftWriter writer;
  writer.post(dir.path() / "blocked", "lost");
  writer.flush();
  EXPECT_TRUE(writer.take_error());
  EXPECT_FALSE(writer.take_error()) << "reported once";
}

TEST(CommitDraft, KeptInTheGitFolderAndGoneWhenEmpty) {
  gitfix::TempRepo dir(gitfix::TempRepo::Options{.init = false});
  const fs::path git_dir = dir.path() / ".git";
  fs::create_directories(git_dir);
  EXPECT_EQ(commit::read_draft(git_dir), "");
  ASSERT_FALSE(commit::write_draft(git_dir, "Subject\n\n正文 body\n"));
  EXPECT_EQ(commit::read_draft(git_dir), "Subject\n\n正文 body\n");
  EXPECT_TRUE(fs::exists(git_dir / "quor" / "COMMIT_DRAFT"));
  ASSERT_FALSE(commit::write_draft(git_dir, ""));
  EXPECT_FALSE(fs::exists(git_dir / "quor" / "COMMIT_DRAFT"));
  EXPECT_EQ(commit::read_draft(git_dir), "");
}

// A repository received as an archive may hold links, FIFOs and huge files where the panel's
// files go: nothing is written through a link, nothing read through one, nothing hangs.
TEST(CommitDraft, FilesOfTheGitFolderAreNeverWrittenOrReadThroughLinks) {
  gitfix::TempRepo dir(gitfix::TempRepo::Options{.init = false});
  const fs::path git_dir = dir.path() / ".git";
  const fs::path victim = dir.root() / "profile";
  const fs::path elsewhere = dir.root() / "elsewhere";
  using Write = std::optional<std::string> (*)(const fs::path&);
  struct Case {
    const char* name;
    const char* plant;  // a link to the victim (or to `elsewhere`, for a folder) at this path
    Write write;
    const char* written;  // where the text must land
  };
  const Write draft = [](const fs::path& g) { return commit::write_draft(g, "draft text"); };
  const Write message = [](const fs::path& g) { return commit::write_message(g, "draft text"); };
  const Write editmsg = [](const fs::path& g) { return commit::write_git_file(g, "COMMIT_EDITMSG", "draft text"); };
  const Case cases[] = {
      {"the draft's old temporary", "quor/COMMIT_DRAFT.tmp", draft, "quor/COMMIT_DRAFT"},
      {"the draft itself", "quor/COMMIT_DRAFT", draft, "quor/COMMIT_DRAFT"},
      {"the message's old temporary", "quor/COMMIT_MSG.tmp", message, "quor/COMMIT_MSG"},
      {"the message itself", "quor/COMMIT_MSG", message, "quor/COMMIT_MSG"},
      {"COMMIT_EDITMSG's old temporary", "COMMIT_EDITMSG.tmp", editmsg, "COMMIT_EDITMSG"},
      {"COMMIT_EDITMSG itself", "COMMIT_EDITMSG", editmsg, "COMMIT_EDITMSG"},
      {"our folder (draft)", "quor", draft, nullptr},
      {"our folder (message)", "quor", message, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(git_dir);
    fs::remove_all(elsewhere);
    fs::create_directories(git_dir / "quor");
    fs::create_directories(elsewhere);
    put(victim, "export PATH=/usr/bin\n");
    const bool folder = std::string_view(c.plant) == "quor";
    if (folder) fs::remove(git_dir / "quor");
    fs::create_symlink(folder ? elsewhere : victim, git_dir / c.plant);

    // Reading through the planted link shows nothing of what it points at.
    if (!folder && std::string_view(c.plant) == "quor/COMMIT_DRAFT") { EXPECT_EQ(commit::read_draft(git_dir), ""); }
    if (!folder && std::string_view(c.plant) == "COMMIT_EDITMSG") {
      EXPECT_FALSE(commit::read_git_file(git_dir, "COMMIT_EDITMSG"));
    }

    const std::optional<std::string> err = c.write(git_dir);
    EXPECT_EQ(slurp(victim), "export PATH=/usr/bin\n");
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "written into a linked folder";
    if (c.written) {
      EXPECT_FALSE(err) << *err;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(git_dir / c.written)));
      EXPECT_EQ(slurp(git_dir / c.written), "draft text");
    } else {
      EXPECT_TRUE(err) << "a linked folder of ours is an error, not a place to write";
      EXPECT_EQ(commit::read_draft(git_dir), "");
    }
  }

  // What git leaves there is read the same way: links, FIFOs and huge files are no message.
  fs::remove_all(git_dir);
  fs::create_directories(git_dir / "quor");
  dir.write(".git/MERGE_HEAD", std::string(40, 'a') + "\n");
  fs::create_symlink(victim, git_dir / "MERGE_MSG");
  EXPECT_TRUE(commit::merging(git_dir));
  EXPECT_FALSE(commit::merge_message(git_dir));
  fs::remove(git_dir / "MERGE_MSG");
  ASSERT_EQ(::mkfifo((git_dir / "MERGE_MSG").c_str(), 0600), 0);  // a blocking open would hang here
  EXPECT_FALSE(commit::merge_message(git_dir));
  ASSERT_EQ(::mkfifo((git_dir / "quor/COMMIT_DRAFT").c_str(), 0600), 0);
  EXPECT_EQ(commit::read_draft(git_dir), "");
  fs::create_symlink("/dev/zero", git_dir / "COMMIT_EDITMSG");
  EXPECT_FALSE(commit::read_git_file(git_dir, "COMMIT_EDITMSG"));
  dir.write(".git/MERGE_MSG.big", std::string(commit::kMaxMessageBytes + 1, 'm'));
  fs::rename(git_dir / "MERGE_MSG.big", git_dir / "MERGE_MSG");
  EXPECT_FALSE(commit::merge_message(git_dir));
  dir.write(".git/MERGE_MSG", "Merge branch 'topic'\n");
  EXPECT_EQ(commit::merge_message(git_dir), "Merge branch 'topic'\n");
}

// The feature through App: the thread, the toasts, the draft, the reloads.
struct CommitApp : CommitRepo {
  appfix::ManualClock clock;
  std::optional<App> app;

  void start() {
    app.emplace(Theme::dark(), AppOptions{repo.path(), clock.fn()});
    ASSERT_TRUE(appfix::settle(*app));
  }
  bool finish() {
    return apptest::tick_until(
        *app, [&] { return !app->commit.running; }, 60s);
  }
  void type(const std::string& text) {
    app->commit.text = text;
    app->commit.cursor = text.size();
    app->commit.edited();
  }
  std::string last_toast() { return app->toasts.size() ? app->toasts[app->toasts.size() - 1].message : ""; }
};

TEST_F(CommitApp, ACommitClearsTheDraftReportsAndReloadsStatusAndHistory) {
  repo.write("a.txt", "two\n");
  repo.git("add", "a.txt");
  start();
  ASSERT_EQ(app->commit.facts.staged, 1u);
  EXPECT_EQ(app->commit.facts.branch, "main");
  app->commit.open_panel();
  type("Make it two\n\nThe body.\n");
  clock.advance(1s);
  app->tick();
  app->commit.flush_draft();
  EXPECT_EQ(commit::read_draft(app->commit.git_dir()), "Make it two\n\nThe body.\n") << "written after typing";

  app->graph.graph_slot.stale = false;
  app->set_active_tab(Tab::Git);
  app->commit.commit();
  EXPECT_TRUE(app->commit.running);
  // Nothing is drained between the start and here: the status line says a commit runs.
  EXPECT_EQ(app->activity_message(), "Committing… (hooks running) 0s");
  ASSERT_TRUE(finish());
  EXPECT_NE(app->activity_message(), "Committing… (hooks running) 0s");
  EXPECT_EQ(last_commit(repo), "Make it two\n\nThe body.\n\nQuor Test\n" + first + "\n");
  const std::string id = repo.git("rev-parse", "--short", "HEAD");
  EXPECT_EQ(last_toast(), "Committed " + id.substr(0, id.size() - 1) + " Make it two");
  EXPECT_EQ(app->commit.text, "");
  EXPECT_FALSE(app->commit.open);
  EXPECT_FALSE(app->commit.failure);
  app->commit.flush_draft();
  EXPECT_FALSE(fs::exists(commit::draft_path(app->commit.git_dir())));
  EXPECT_TRUE(app->graph.graph_slot.stale);
  ASSERT_TRUE(appfix::settle(*app));
  EXPECT_EQ(app->commit.facts.staged, 0u) << "the status was read again";
}

TEST_F(CommitApp, AFailingHookKeepsTheDraftAndShowsGitsWords) {
  hook(repo, "pre-commit", "echo 'tests failed: 3 of 40' >&2; exit 1");
  repo.write("a.txt", "two\n");
  repo.git("add", "a.txt");
  start();
  app->commit.open_panel();
  type("Try it\n");
  app->commit.commit();
  ASSERT_TRUE(finish());
  ASSERT_TRUE(app->commit.failure);
  EXPECT_NE(app->commit.failure->find("tests failed: 3 of 40"), std::string::npos) << *app->commit.failure;
  EXPECT_EQ(last_toast(), "Commit failed: tests failed: 3 of 40");
  EXPECT_EQ(app->commit.text, "Try it\n");
  EXPECT_TRUE(app->commit.open);
  EXPECT_EQ(repo.rev_parse("HEAD"), first);
  app->commit.close_panel();
  app->commit.flush_draft();
  EXPECT_EQ(commit::read_draft(app->commit.git_dir()), "Try it\n");
}

TEST_F(CommitApp, RefusalsSayWhyAndChangeNothing) {
  struct Case {
    const char* name;
    bool stage;
    const char* message;
    const char* toast;
  };
  const Case cases[] = {
      {"nothing staged", false, "Subject\n", "Nothing staged to commit (stage files first, or amend)"},
      {"empty message", true, "  \n", "The commit message is empty (comment lines do not count)"},
      {"comments only", true, "# what I meant to say\n", "The commit message is empty (comment lines do not count)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stage) {
      repo.write("a.txt", std::string("staged for ") + c.name + "\n");
      repo.git("add", "a.txt");
    } else {
      repo.git("reset", "-q");
    }
    start();
    type(c.message);
    app->commit.commit();
    EXPECT_FALSE(app->commit.running);
    EXPECT_EQ(last_toast(), c.toast);
    EXPECT_EQ(repo.rev_parse("HEAD"), first);
    app.reset();
  }
}

TEST_F(CommitApp, UnmergedPathsAreRefusedAndAMergeIsConcludedWithItsMessage) {
  repo.git("checkout", "-q", "-b", "side");
  repo.write("a.txt", "side\n");
  repo.commit_all("side change");
  repo.git("checkout", "-q", "main");
  repo.write("a.txt", "main\n");
  repo.commit_all("main change");
  const std::string main_head = repo.rev_parse("HEAD");
  const std::string side_head = repo.rev_parse("side");
  repo.run_git({"merge", "side"});  // conflicts

  start();
  ASSERT_EQ(app->commit.facts.unmerged, 1u);
  app->commit.open_panel();
  EXPECT_TRUE(app->commit.merging);
  EXPECT_EQ(app->commit.text.rfind("Merge branch 'side'", 0), 0u) << app->commit.text;
  app->commit.commit();
  EXPECT_FALSE(app->commit.running);
  EXPECT_EQ(last_toast(), "Unmerged paths: resolve and stage them before committing");

  repo.write("a.txt", "both\n");
  repo.git("add", "a.txt");
  ASSERT_TRUE(appfix::settle(*app));
  app->refresh_status();
  ASSERT_TRUE(appfix::settle(*app));
  ASSERT_EQ(app->commit.facts.unmerged, 0u);
  app->commit.commit();
  ASSERT_TRUE(finish());
  EXPECT_FALSE(app->commit.failure) << *app->commit.failure;
  EXPECT_EQ(repo.git("log", "-1", "--format=%s%n%P"), "Merge branch 'side'\n" + main_head + " " + side_head + "\n");
  EXPECT_FALSE(fs::exists(repo.path() / ".git/MERGE_HEAD"));
}

TEST_F(CommitApp, AmendTakesHeadsMessageWarnsWhenPushedAndGivesTheDraftBack) {
  start();
  type("My draft\n");
  app->commit.toggle_amend();
  ASSERT_TRUE(app->commit.amend);
  EXPECT_EQ(app->commit.text, "first\n");
  EXPECT_FALSE(app->commit.amend_needs_force_push()) << "no upstream";
  app->commit.toggle_amend();
  EXPECT_EQ(app->commit.text, "My draft\n");

  repo.make_bare_remote("origin");
  repo.git("push", "-q", "-u", "origin", "main");
  app->refresh_status();
  ASSERT_TRUE(appfix::settle(*app));
  app->commit.toggle_amend();
  EXPECT_TRUE(app->commit.amend_needs_force_push());
  app->commit.text = "first, reworded\n";
  app->commit.commit();  // nothing staged: allowed when amending
  ASSERT_TRUE(finish());
  EXPECT_FALSE(app->commit.failure) << *app->commit.failure;
  EXPECT_EQ(last_commit(repo), "first, reworded\n\nQuor Test\n\n");
  EXPECT_FALSE(app->commit.amend);
  EXPECT_EQ(app->commit.text, "My draft\n") << "the draft put aside comes back";
  app->commit.flush_draft();
  EXPECT_EQ(commit::read_draft(app->commit.git_dir()), "My draft\n");
}

TEST_F(CommitApp, TheDraftSurvivesARestartAndNothingRunsOutsideARepository) {
  start();
  app->commit.open_panel();
  type("Half written\n");
  app->commit.close_panel();
  app.reset();
  start();
  EXPECT_EQ(app->commit.text, "Half written\n");
  app.reset();

  gitfix::TempRepo plain(gitfix::TempRepo::Options{.init = false});
  App outside(Theme::dark(), AppOptions{plain.path(), clock.fn()});
  outside.commit.open_panel();
  EXPECT_FALSE(outside.commit.open);
  outside.commit.text = "x";
  outside.commit.commit();
  EXPECT_FALSE(outside.commit.running);
  ASSERT_EQ(outside.toasts.size(), 2u);
  EXPECT_EQ(outside.toasts[1].message, "Not in a git repository: nothing to commit");
}

}  // namespace
}  // namespace quor
