// Committing in the real binary through a pty: the panel opened with c on the Git tab, the
// message typed, Ctrl+S; hooks passing and failing, amend, an empty message, the editor route,
// a draft that outlives the program, a signed commit given the terminal for its passphrase and
// a commit concluding a merge. Each commit is compared with
// `git log -1 --format=%B%n%an%n%P`.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <signal.h>

#include "e2e_helpers.h"
#include "gitfix/git_fixture.h"
#include "pty/pty_session.h"

namespace quor {
namespace {

namespace fs = std::filesystem;

// Generous: the suite runs on two busy cores.
constexpr auto kWait = std::chrono::milliseconds(30000);

using e2efix::read_file;

void hook(gitfix::TempRepo& repo, const std::string& name, const std::string& body) {
  repo.write(".git/hooks/" + name, "#!/bin/sh\n" + body + "\n");
  fs::permissions(repo.path() / ".git/hooks" / name, fs::perms::owner_all);
}

struct CommitE2e : ::testing::Test {
  gitfix::TempRepo repo;
  std::string first;
  std::unique_ptr<pty::PtySession> s;

  void SetUp() override {
    repo.write("a.txt", "one\n");
    repo.commit_all("first");
    first = repo.rev_parse("HEAD");
    repo.write("a.txt", "two\n");
    repo.git("add", "a.txt");
  }
  void start(const std::vector<std::string>& extra_env = {}) {
    std::string error;
    s = pty::PtySession::start({.program = QUOR_BINARY,
                                .cwd = repo.path().string(),
                                .env = pty::clean_env((repo.root() / "home").string(), extra_env),
                                .cols = 140,
                                .rows = 40},
                               &error);
    ASSERT_TRUE(s) << error;
    ASSERT_TRUE(s->wait_for_text("a.txt", kWait)) << s->screen_text();
    s->send("3");
    ASSERT_TRUE(s->wait_for_text("Staged", kWait)) << s->screen_text();
  }
  void open_panel() {
    s->send("c");
    ASSERT_TRUE(s->wait_for_text("Ctrl+Enter commit", kWait)) << s->screen_text();
  }
  // Typed, and drawn: the key sent next comes in a read of its own, after a frame that showed
  // the panel (Ctrl+S and Alt+A count only then).
  void type(const std::string& text, const std::string& shown) {
    s->send(text);
    ASSERT_TRUE(s->wait_for_text(shown, kWait)) << s->screen_text();
  }
  bool committed(const std::string& subject) {
    return s->wait_until([&] { return repo.git("log", "-1", "--format=%s") == subject + "\n"; }, kWait);
  }
  std::string last_commit() { return repo.git("log", "-1", "--format=%B%n%an%n%P"); }
};

TEST_F(CommitE2e, AHookThatPassesCommitsAndOneThatFailsShowsItsWordsAndKeepsTheDraft) {
  hook(repo, "pre-commit", "if grep -q bad a.txt; then echo 'lint: bad word in a.txt' >&2; exit 1; fi");
  start();
  open_panel();
  type("Make it two\r\rBecause two is better.", "Because two is better.");
  s->send("\x13");  // Ctrl+S
  ASSERT_TRUE(committed("Make it two")) << s->screen_text();
  EXPECT_EQ(last_commit(), "Make it two\n\nBecause two is better.\n\nQuor Test\n" + first + "\n");
  ASSERT_TRUE(s->wait_for_text("Committed ", kWait)) << s->screen_text();

  const std::string head = repo.rev_parse("HEAD");
  repo.write("a.txt", "bad\n");
  repo.git("add", "a.txt");
  s->send("r");
  ASSERT_TRUE(s->wait_for_text("Staged", kWait)) << s->screen_text();
  open_panel();
  type("Try bad", "Try bad");
  s->send("\x13");
  ASSERT_TRUE(s->wait_for_text("lint: bad word in a.txt", kWait)) << s->screen_text();
  EXPECT_EQ(repo.rev_parse("HEAD"), head);
  s->send("\x1b");
  ASSERT_TRUE(s->wait_until([&] { return read_file(repo.path() / ".git/quor/COMMIT_DRAFT") == "Try bad"; }, kWait))
      << s->screen_text();
}

TEST_F(CommitE2e, AmendRewordsHeadAndAnEmptyMessageIsRefused) {
  start();
  open_panel();
  s->send("\x13");
  ASSERT_TRUE(s->wait_for_text("The commit message is empty", kWait)) << s->screen_text();
  EXPECT_EQ(repo.rev_parse("HEAD"), first);

  s->send(
      "\x1b"
      "a");  // Alt+A
  ASSERT_TRUE(s->wait_for_text("amending HEAD", kWait)) << s->screen_text();
  type(
      "\x1b[A"
      "\x15"
      "first, amended",
      "first, amended");  // ↑ to HEAD's subject, Ctrl+U clears it
  s->send("\x13");
  ASSERT_TRUE(committed("first, amended")) << s->screen_text();
  EXPECT_EQ(last_commit(), "first, amended\n\nQuor Test\n\n");
  EXPECT_EQ(repo.git("show", "HEAD:a.txt"), "two\n");
}

TEST_F(CommitE2e, TheEditorRouteIsGitsCommitWithTheUsersEditor) {
  // The editor keeps what git gave it, then writes the message.
  repo.write("../editor.sh",
             "#!/bin/sh\ncp \"$1\" \"$(dirname \"$0\")/seen\"\n"
             "printf 'Written in the editor\\n\\n# a comment\\nBody.\\n' > \"$1\"\n");
  fs::permissions(repo.root() / "editor.sh", fs::perms::owner_all);
  start({"EDITOR=" + (repo.root() / "editor.sh").string()});
  s->send("C");
  ASSERT_TRUE(committed("Written in the editor")) << s->screen_text();
  EXPECT_EQ(last_commit(), "Written in the editor\n\nBody.\n\nQuor Test\n" + first + "\n");
  const std::string seen = read_file(repo.root() / "seen");
  EXPECT_NE(seen.find("# Please enter the commit message for your changes."), std::string::npos) << seen;
  EXPECT_NE(seen.find("#\tmodified:   a.txt"), std::string::npos) << seen;
  ASSERT_TRUE(s->wait_for_text("Committed ", kWait)) << s->screen_text();
  EXPECT_TRUE(s->alt_screen());
  EXPECT_FALSE(fs::exists(repo.path() / ".git/quor/COMMIT_MSG"));
}

TEST_F(CommitE2e, AnEditorThatFailsCommitsNothingAndSaysSo) {
  // git's order: GIT_EDITOR first, whatever EDITOR says.
  repo.write("../editor.sh", "#!/bin/sh\nprintf 'Should not be committed\\n' > \"$1\"\nexit 1\n");
  fs::permissions(repo.root() / "editor.sh", fs::perms::owner_all);
  start({"GIT_EDITOR=" + (repo.root() / "editor.sh").string(), "EDITOR=true"});
  s->send("C");
  // Back in the interface (git's words were on the terminal meanwhile), the panel shows them.
  ASSERT_TRUE(s->wait_for_text("git commit failed", kWait)) << s->screen_text();
  EXPECT_TRUE(s->alt_screen());
  EXPECT_TRUE(s->wait_for_text("There was a problem with the editor", kWait)) << s->screen_text();
  EXPECT_EQ(repo.rev_parse("HEAD"), first);
  EXPECT_EQ(repo.git("diff", "--cached", "--name-only"), "a.txt\n");
}

TEST_F(CommitE2e, CtrlCLeavesThePanelNotTheProgramAndTabIsTyped) {
  start();
  open_panel();
  type("Subject\r\r\tindented", "indented");
  s->send("\x03");
  ASSERT_TRUE(s->wait_until([&] { return s->screen_text().find("Ctrl+Enter commit") == std::string::npos; }, kWait))
      << s->screen_text();
  EXPECT_TRUE(s->running());
  EXPECT_TRUE(s->wait_for_text("Staged", kWait)) << "still on the Git tab: " << s->screen_text();
  ASSERT_TRUE(s->wait_until([&] { return fs::exists(repo.path() / ".git/quor/COMMIT_DRAFT"); }, kWait));
  EXPECT_EQ(read_file(repo.path() / ".git/quor/COMMIT_DRAFT"), "Subject\n\n\tindented");
}

TEST_F(CommitE2e, ADraftSurvivesARestart) {
  start();
  open_panel();
  type("Half written\rsecond line", "second line");
  s->send("\x1b");
  ASSERT_TRUE(s->wait_until([&] { return fs::exists(repo.path() / ".git/quor/COMMIT_DRAFT"); }, kWait));
  s->send("q");
  ASSERT_TRUE(s->wait_exit(kWait));
  s.reset();

  start();
  open_panel();
  ASSERT_TRUE(s->wait_for_text("second line", kWait)) << s->screen_text();
  EXPECT_TRUE(s->wait_for_text("Half written", kWait)) << s->screen_text();
}

TEST_F(CommitE2e, ADraftTypedJustBeforeQuittingIsOnDiskAfterwards) {
  start();
  open_panel();
  // Ctrl+C closes the panel and q quits at once, long before the typing pause would save.
  s->send("Typed and gone\x03q");
  ASSERT_TRUE(s->wait_exit(kWait));
  s.reset();
  EXPECT_EQ(read_file(repo.path() / ".git/quor/COMMIT_DRAFT"), "Typed and gone");

  start();
  open_panel();
  EXPECT_TRUE(s->wait_for_text("Typed and gone", kWait)) << s->screen_text();
}

TEST_F(CommitE2e, ASignedCommitAsksForThePassphraseOnTheTerminalAndTheInterfaceComesBack) {
  // A stand-in for gpg: the passphrase is read from the terminal, as a pinentry would, and the
  // signature is what git checks for (a SIG_CREATED status line, an armoured block).
  repo.write("../gpg.sh",
             "#!/bin/sh\n"
             "printf 'Passphrase: ' > /dev/tty\n"
             "read -r pass < /dev/tty || exit 2\n"
             "printf '%s\\n' \"$pass\" > \"$(dirname \"$0\")/passphrase\"\n"
             "cat > /dev/null\n"
             "printf '[GNUPG:] BEGIN_SIGNING\\n[GNUPG:] SIG_CREATED D 1 8 00 1700000000 FAKE\\n' >&2\n"
             "printf -- '-----BEGIN PGP SIGNATURE-----\\n\\nZmFrZQ==\\n-----END PGP SIGNATURE-----\\n'\n");
  fs::permissions(repo.root() / "gpg.sh", fs::perms::owner_all);
  repo.git("config", "commit.gpgsign", "true");
  repo.git("config", "gpg.program", (repo.root() / "gpg.sh").string());
  start();
  open_panel();
  type("Signed work", "Signed work");
  s->send("\x13");
  ASSERT_TRUE(s->wait_for_output("Passphrase: ", kWait)) << s->screen_text();
  EXPECT_FALSE(s->alt_screen()) << "the interface is suspended while git has the terminal";
  EXPECT_FALSE(s->raw_mode());
  s->send("open sesame\r");
  ASSERT_TRUE(committed("Signed work")) << s->screen_text();
  EXPECT_EQ(read_file(repo.root() / "passphrase"), "open sesame\n");
  EXPECT_EQ(last_commit(), "Signed work\n\nQuor Test\n" + first + "\n");
  EXPECT_NE(repo.git("cat-file", "commit", "HEAD").find("gpgsig -----BEGIN PGP SIGNATURE-----"), std::string::npos);
  // Back in the interface, redrawn, with git's answer read as for any commit.
  ASSERT_TRUE(s->wait_for_text("Committed ", kWait)) << s->screen_text();
  EXPECT_TRUE(s->alt_screen());
  EXPECT_TRUE(s->raw_mode());

  // A signing failure is git's words in the panel, the message kept.
  repo.write("a.txt", "three\n");
  repo.git("add", "a.txt");
  s->send("r");
  ASSERT_TRUE(s->wait_for_text("Staged", kWait)) << s->screen_text();
  open_panel();
  type("Not signed", "Not signed");
  s->send("\x13");
  ASSERT_TRUE(s->wait_for_output("Passphrase: ", kWait, s->raw_output().size())) << s->screen_text();
  s->send("\x04");  // end of input: the stand-in gives up
  ASSERT_TRUE(s->wait_for_text("gpg failed to sign the data", kWait)) << s->screen_text();
  EXPECT_EQ(repo.git("log", "-1", "--format=%s"), "Signed work\n");
  EXPECT_TRUE(s->wait_for_text("Not signed", kWait)) << s->screen_text();
}

// A stop signal while git waits for the signing program on the terminal ends the program and
// quor, instead of waiting for it.
TEST_F(CommitE2e, AStopSignalDuringASignedCommitEndsItAndQuor) {
  repo.write("../gpg.sh",
             "#!/bin/sh\n"
             "trap '' TERM\n"
             "printf 'Passphrase: ' > /dev/tty\n"
             "while :; do sleep 1; done\n");
  fs::permissions(repo.root() / "gpg.sh", fs::perms::owner_all);
  repo.git("config", "commit.gpgsign", "true");
  repo.git("config", "gpg.program", (repo.root() / "gpg.sh").string());
  start();
  open_panel();
  type("Never signed", "Never signed");
  s->send("\x13");
  ASSERT_TRUE(s->wait_for_output("Passphrase: ", kWait)) << s->screen_text();
  ASSERT_TRUE(s->kill(SIGTERM));
  auto st = s->wait_exit(kWait);
  ASSERT_TRUE(st) << "quor waited for the signing program";
  EXPECT_EQ(repo.rev_parse("HEAD"), first);
}

TEST_F(CommitE2e, ACommitDuringAMergeConcludesItWithMergeMsg) {
  repo.commit_all("main change");
  const std::string main_head = repo.rev_parse("HEAD");
  repo.git("checkout", "-q", "-b", "side", first);
  repo.write("a.txt", "side\n");
  repo.commit_all("side change");
  const std::string side_head = repo.rev_parse("HEAD");
  repo.git("checkout", "-q", "main");
  repo.run_git({"merge", "side"});  // conflicts in a.txt
  ASSERT_TRUE(fs::exists(repo.path() / ".git/MERGE_HEAD"));
  repo.write("a.txt", "both\n");
  repo.git("add", "a.txt");

  start();
  open_panel();
  ASSERT_TRUE(s->wait_for_text("Merge branch 'side'", kWait)) << s->screen_text();
  EXPECT_TRUE(s->wait_for_text("concluding a merge", kWait)) << s->screen_text();
  s->send("\x13");
  ASSERT_TRUE(committed("Merge branch 'side'")) << s->screen_text();
  EXPECT_EQ(repo.git("log", "-1", "--format=%P"), main_head + " " + side_head + "\n");
  EXPECT_EQ(repo.git("show", "HEAD:a.txt"), "both\n");
  EXPECT_FALSE(fs::exists(repo.path() / ".git/MERGE_HEAD"));
}

}  // namespace
}  // namespace quor
