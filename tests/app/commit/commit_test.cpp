// Committing: `git commit` run on real repositories (hooks, amend, merges, refusals), the
// draft kept in the git folder, and the feature driven through App with its thread.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/commit/commit_run.h"
#include "app/commit/draft_writer.h"
#include "app_test_support.h"
#include "appfix/app_fixture.h"
#include "core/process.h"
#include "git/repo.h"
#include "gitfix/git_fixture.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What a commit is compared by: its message, its author and its parents.
std::string last_commit(gitfix::TempRepo& repo) { return repo.git("log", "-1", "--format=%B%n%an%n%P"); }

// Reads the whole file as raw bytes; nullopt when it cannot be opened, so a missing file is told
// apart from an empty one.
std::optional<std::string> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates and writes the bytes in binary mode so line endings pass through unchanged; no error
// is reported back.
void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes; }

// Writes the body under a /bin/sh shebang into the repository's hooks folder, then sets the file's
// permissions to owner_all (read, write and execute for the owner only) so that git will run it.
void hook(gitfix::TempRepo& repo, const std::string& name, const std::string& body) {
  repo.write(".git/hooks/" + name, "#!/bin/sh\n" + body + "\n");
  fs::permissions(repo.path() / ".git/hooks" / name, fs::perms::owner_all);
}

// Sets or unsets environment variables for a test's length.
class EnvGuard {
 public:
  EnvGuard() = default;
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  // Restores in reverse order of set(): if one name was set twice, its first saved value (the one
  // from before the test) is applied last and wins.
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->first, it->second);
  }
  // Copies the current value into a string before changing it, because the pointer from getenv
  // need not stay valid once setenv or unsetenv runs; nullopt unsets the variable.
  void set(const std::string& name, std::optional<std::string> value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    apply(name, value);
  }

 private:
  // A value is set with overwrite on; nullopt removes the variable.
  static void apply(const std::string& name, const std::optional<std::string>& v) {
    if (v) ::setenv(name.c_str(), v->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
  // Each call to set adds one (name, value before) pair, kept in call order so the destructor can
  // undo them from newest to oldest.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Emptiness as git judges a message given in a file, after the cleanup the user's settings
// ask for (checked against git itself below, CommitRepo.GitJudgesEmptinessAsWeDo).
struct EmptyCase {
  const char* cleanup;  // commit.cleanup; null: unset
  const char* comment;  // core.commentChar; null: unset
  // The message as written to the message file.
  const char* text;
  // Whether git, with these settings, must refuse the commit as empty.
  bool empty;
};
// One table serves two tests, the pure check and the real git run, so a row added here is checked
// against both; note the trailer-only row, which counts as empty under the default settings.
const EmptyCase kEmptyCases[] = {
    {nullptr, nullptr, "", true},
    {nullptr, nullptr, "  \n\t\n", true},
    {nullptr, nullptr, "Signed-off-by: A <a@b>\n\n", true},
    // As typed: a line starting with "#" is text unless the user asks git to strip comments.
    {nullptr, nullptr, "# what I meant to say\n", false},
    {"whitespace", nullptr, "#123 is fixed\n", false},
    {"scissors", nullptr, "# only\n", false},
    {"strip", nullptr, "# only\n\n", true},
    {"strip", nullptr, " # indented is text\n", false},
    {"strip", ";", "; only\n", true},
    {"strip", ";", "# not a comment here\n", false},
    // auto: a character no line starts with; "#" is taken here, so ";" comments.
    {"strip", "auto", "# taken\n", false},
    {"verbatim", nullptr, "  \n", false},
    {"verbatim", nullptr, "", true},
};

// Converts a table row into MessageRules; an unset or unknown cleanup string leaves the default
// cleanup of MessageRules unchanged.
commit::MessageRules rules_of(const EmptyCase& c) {
  commit::MessageRules r;
  const std::string cleanup = c.cleanup ? c.cleanup : "";
  if (cleanup == "strip") r.cleanup = commit::Cleanup::Strip;
  else if (cleanup == "whitespace") r.cleanup = commit::Cleanup::Whitespace;
  else if (cleanup == "verbatim") r.cleanup = commit::Cleanup::Verbatim;
  else if (cleanup == "scissors") r.cleanup = commit::Cleanup::Scissors;
  // "auto" sets comment_auto and leaves comment at its default rather than storing the word as a
  // character.
  if (c.comment && std::string(c.comment) == "auto") r.comment_auto = true;
  else if (c.comment) r.comment = c.comment;
  return r;
}

TEST(CommitMessage, EmptinessFollowsTheCleanupAndTheCommentCharacter) {
  for (const EmptyCase& c : kEmptyCases) {
    // The label shows "#" where no comment character is set, since that is the character in
    // effect.
    SCOPED_TRACE(std::string(c.cleanup ? c.cleanup : "unset") + " / " + (c.comment ? c.comment : "#") + " / " + c.text);
    EXPECT_EQ(commit::message_is_empty(c.text, rules_of(c)), c.empty);
  }
  // Strip cleanup, "#" as the comment character, and the auto choice turned on.
  commit::MessageRules strip_auto{commit::Cleanup::Strip, "#", true};
  // With auto, "#" and ";" both begin a line here, so neither is taken and "@" comes back; in the
  // next line no line starts with "#", so "#" stays.
  EXPECT_EQ(commit::comment_prefix(strip_auto, "# a\n; b\n"), "@");
  EXPECT_EQ(commit::comment_prefix(strip_auto, "Subject\n"), "#");
  // Default rules strip no comments, so there is no prefix at all.
  EXPECT_EQ(commit::comment_prefix(commit::MessageRules{}, "# a\n"), std::nullopt) << "kept as typed";
}

// The cases show the rules: with no "error:" line, the last non-empty line is taken (the trailing
// blank lines are skipped); an "error:" line wins over the lines after it; empty output gives an
// empty headline.
TEST(CommitMessage, TheHeadlineOfGitsWordsIsItsErrorOrTheirEnd) {
  struct Case {
    const char* output;
    const char* headline;
  };
  // Each output is paired with the headline headline_of must pick from it.
  const Case cases[] = {
      {"running checks\n3 of 40 failed\n\n", "3 of 40 failed"},
      {"error: There was a problem with the editor 'false'.\nPlease supply the message using either -m or -F option.",
       "error: There was a problem with the editor 'false'."},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(commit::headline_of(c.output), c.headline) << c.output;
}

struct CommitRepo : ::testing::Test {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  // HEAD's id after SetUp, as rev_parse gives it, with no trailing newline; expected log output
  // therefore appends "\n" after it.
  std::string first;

  void SetUp() override {
    repo.write("a.txt", "one\n");
    first = repo.commit_all("first");
    // The id that is kept is the one rev_parse returns, and it is the form the tests compare with.
    first = repo.rev_parse("HEAD");
  }
  // Writes the message to a file in repo.root() (the folder the hooks reach as ".."), outside the
  // work tree, so it is never a file git could stage; write_file returns an error only on failure,
  // hence EXPECT_FALSE.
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

TEST_F(CommitRepo, GitCommitsWithHooksKeepsTheMessageAsTypedAndReportsItsWords) {
  hook(repo, "pre-commit", "echo 'checks passed'");
  // The commit-msg hook gets the message file as $1 and appends a trailer to it, which shows up in
  // the commit below.
  hook(repo, "commit-msg", "echo 'Signed-off-by: Hook' >> \"$1\"");
  repo.write("a.txt", "two\n");
  repo.git("add", "a.txt");
  // The "#" line is text under the default settings and must reach the commit as typed.
  commit::Outcome ok = run("Fix the parser\n# not part of it\n\nBecause.\n");
  ASSERT_EQ(ok.kind, commit::Outcome::Kind::Done) << ok.output;
  EXPECT_NE(ok.output.find("checks passed"), std::string::npos) << ok.output;
  EXPECT_EQ(ok.subject, "Fix the parser");
  // git's output ends in a newline, so only its first short_id.size() characters are compared.
  EXPECT_EQ(ok.short_id, repo.git("rev-parse", "--short", "HEAD").substr(0, ok.short_id.size()));
  EXPECT_FALSE(ok.short_id.empty());
  // The log format traced: %B gives the message with the hook's trailer, ending "Hook\n"; %n adds
  // the blank line; then the author name, a newline, and the parent id followed by git's final
  // newline.
  EXPECT_EQ(last_commit(repo),
            "Fix the parser\n# not part of it\n\nBecause.\nSigned-off-by: Hook\n\nQuor Test\n" + first + "\n");

  // A failing hook: its words come back, nothing is committed.
  const std::string head = repo.rev_parse("HEAD");
  // The hook writes to stderr and exits 1; the outcome's output must still carry those words.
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
  // The parent is still the first commit: the amend replaced the commit on top of it rather than
  // adding a new one.
  EXPECT_EQ(last_commit(repo), "Fix the parser properly\nSigned-off-by: Hook\n\nQuor Test\n" + first + "\n");
  EXPECT_EQ(repo.git("show", "HEAD:a.txt"), "three\n");
}

TEST_F(CommitRepo, ACancelledCommitEndsItsHooksAndCommitsNothing) {
  // The hook leaves a marker in repo.root() and then sleeps far longer than the test allows.
  hook(repo, "pre-commit", "touch ../hook-started; sleep 60; exit 0");
  repo.write("a.txt", "two\n");
  repo.git("add", "a.txt");
  std::atomic<bool> cancel{false};
  // The cancelling thread waits for the hook's marker, but for 30s at most, then sets the flag
  // anyway, so the test cannot hang if the hook never starts.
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
  // The flag is read by run while it works, so it has to outlive the call; the thread is joined
  // only after run returns.
  r.cancel = &cancel;
  const auto began = std::chrono::steady_clock::now();
  commit::Outcome out = commit::run(r);
  canceller.join();
  EXPECT_EQ(out.kind, commit::Outcome::Kind::Cancelled);
  // Returning in under 50s shows that run stopped the hook instead of waiting out its 60s sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 50s) << "the hook ran to its end";
  EXPECT_EQ(repo.rev_parse("HEAD"), first);
}

// The table above, checked against git: a message git finds empty aborts its commit.
TEST_F(CommitRepo, GitJudgesEmptinessAsWeDo) {
  int n = 0;
  for (const EmptyCase& c : kEmptyCases) {
    SCOPED_TRACE(std::string(c.cleanup ? c.cleanup : "unset") + " / " + (c.comment ? c.comment : "#") + " / " + c.text);
    // `git config --unset` exits non-zero when the key is absent, which is the usual case here;
    // run_git is the call used for it.
    repo.run_git({"config", "--unset", "commit.cleanup"});
    repo.run_git({"config", "--unset", "core.commentChar"});
    if (c.cleanup) repo.git("config", "commit.cleanup", c.cleanup);
    if (c.comment) repo.git("config", "core.commentChar", c.comment);
    // The repository is opened again each round, so message_rules reads the config set just above.
    if (auto opened = git::open_repo(repo.path())) {
      EXPECT_EQ(commit::message_is_empty(c.text, commit::message_rules(*opened)), c.empty);
    } else {
      ADD_FAILURE() << "not opened";
    }
    // A new change is staged each round, so a failure can only come from the message.
    repo.write("a.txt", "change " + std::to_string(++n) + "\n");
    repo.git("add", "a.txt");
    commit::Outcome out = run(c.text);
    // The commit fails exactly when the table calls the message empty, and git's words then name
    // the empty message.
    EXPECT_EQ(out.kind == commit::Outcome::Kind::Failed, c.empty) << out.output;
    if (c.empty) { EXPECT_NE(out.output.find("empty commit message"), std::string::npos) << out.output; }
  }
}

// What the panel commits is what `git commit -m <the panel's text>` commits, byte for byte:
// the same commit id with the dates pinned, whatever the user's cleanup setting.
TEST_F(CommitRepo, TheCommitIsTheOneGitCommitMakesOfTheSameMessage) {
  struct Case {
    const char* cleanup;
    const char* message;
    bool amend;
  };
  const Case cases[] = {
      {nullptr, "Fix #12\n\n# not a comment: a heading\n  indented\n\n\n", false},
      {nullptr, "first\n\n#1 keeps its line\n", true},
      {"strip", "Subject\n# dropped\n\nBody\n", false},
      {"verbatim", "  Subject with blanks  \n\n\n", false},
  };
  // With both dates pinned, the two commit ids can differ only by tree, parents, author or
  // message.
  auto pinned = [](ProcessSpec cmd) {
    for (const char* name : {"GIT_AUTHOR_DATE", "GIT_COMMITTER_DATE"}) cmd.env.emplace_back(name, "1700000000 +0000");
    return cmd;
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    repo.run_git({"config", "--unset", "commit.cleanup"});
    if (c.cleanup) repo.git("config", "commit.cleanup", c.cleanup);
    repo.write("a.txt", "case " + std::to_string(++n) + "\n");
    repo.git("add", "a.txt");
    const std::string before = repo.rev_parse("HEAD");

    commit::Request r;
    r.workdir = repo.path();
    r.message_file = repo.root() / "message";
    r.amend = c.amend;
    ASSERT_FALSE(commit::write_file(r.message_file, c.message));
    // The command is built by commit::command and run as a plain process here, so that the dates
    // can be added to its environment.
    auto ours = run_process(pinned(commit::command(r, false)));
    ASSERT_TRUE(ours && ours->exit_status == 0) << (ours ? ours->err : ours.error().message);
    const std::string ours_id = repo.rev_parse("HEAD");

    // A soft reset puts HEAD back where it was but keeps the index, so git's own commit gets the
    // same tree; for the amend case, it amends the same commit that ours amended.
    repo.git("reset", "-q", "--soft", before);
    ProcessSpec theirs;
    theirs.program = "git";
    theirs.args = {"commit", "-q", "-m", c.message};
    if (c.amend) theirs.args.push_back("--amend");
    theirs.cwd = repo.path();
    auto ran = run_process(pinned(theirs));
    ASSERT_TRUE(ran && ran->exit_status == 0) << (ran ? ran->err : ran.error().message);
    EXPECT_EQ(ours_id, repo.rev_parse("HEAD"));
  }
  // After the four cases, HEAD~2 is the commit the second case produced (it amended the first
  // case's commit; cases three and four each added one); %B prints its message, and git log adds
  // one more newline.
  EXPECT_EQ(repo.git("log", "-1", "--format=%B", "HEAD~2"), "first\n\n#1 keeps its line\n\n") << "amended as typed";
}

// The user's editor route: git's own run, with git's choice of editor, git's text for the
// editor, and git's refusal when the editor fails. Run here without a terminal.
struct EditorRoute : CommitRepo {
  // Restores the editor variables and TERM when the fixture is destroyed.
  EnvGuard env_vars;

  void SetUp() override {
    CommitRepo::SetUp();
    // The editor variables are cleared so that only what a test sets can pick the editor.
    for (const char* name : {"GIT_EDITOR", "VISUAL", "EDITOR"}) env_vars.set(name, std::nullopt);
    env_vars.set("TERM", "xterm");
  }
  // A script that records what it was given and leaves "From <name>" as the message.
  std::string editor(const std::string& name, int status = 0) {
    const fs::path script = repo.root() / ("editor-" + name + ".sh");
    std::ofstream(script) << "#!/bin/sh\ncp \"$1\" '" << (repo.root() / ("seen-" + name)).string() << "'\nprintf 'From "
                          << name << "\\n' > \"$1\"\nexit " << status << "\n";
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }
  // An empty draft means no message file is given, so git starts from its own template.
  commit::Outcome commit_with_editor(const std::string& draft) {
    commit::Request r;
    r.workdir = repo.path();
    r.with_editor = true;
    if (!draft.empty()) {
      r.message_file = repo.root() / "draft";
      EXPECT_FALSE(commit::write_file(r.message_file, draft));
    }
    ProcessSpec cmd = commit::command(r, true);
    cmd.on_terminal = false;  // no terminal here; the editors above need none
    // outcome_of turns the process result into an Outcome, the same way run does for the
    // non-editor route.
    return commit::outcome_of(run_process(cmd), repo.path());
  }
};

// Each case removes the winner of the case before, so the rows walk down git's order: GIT_EDITOR,
// then core.editor, then VISUAL, then EDITOR.
TEST_F(EditorRoute, TheEditorIsGitsChoiceInGitsOrder) {
  struct Case {
    const char* git_editor;
    const char* core_editor;
    const char* visual;
    const char* editor;
    const char* chosen;
  };
  const Case cases[] = {
      {"g", "c", "v", "e", "g"},
      {nullptr, "c", "v", "e", "c"},
      {nullptr, nullptr, "v", "e", "v"},
      {nullptr, nullptr, nullptr, "e", "e"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    repo.write("a.txt", "change " + std::to_string(++n) + "\n");
    repo.git("add", "a.txt");
    // A guard local to the loop body: at the end of each round it restores these variables to the
    // unset state the fixture left.
    EnvGuard env;
    env.set("GIT_EDITOR", c.git_editor ? std::optional(editor(c.git_editor)) : std::nullopt);
    env.set("VISUAL", c.visual ? std::optional(editor(c.visual)) : std::nullopt);
    env.set("EDITOR", c.editor ? std::optional(editor(c.editor)) : std::nullopt);
    // A previous round may have set core.editor, so it is removed before this round sets its own.
    repo.run_git({"config", "--unset", "core.editor"});
    if (c.core_editor) repo.git("config", "core.editor", editor(c.core_editor));
    commit::Outcome out = commit_with_editor("");
    ASSERT_EQ(out.kind, commit::Outcome::Kind::Done) << out.output;
    EXPECT_EQ(repo.git("log", "-1", "--format=%s"), std::string("From ") + c.chosen + "\n");
  }
}

TEST_F(EditorRoute, TheEditorGetsTheDraftWithGitsInstructionsAndStatus) {
  repo.write("a.txt", "two\n");
  repo.git("add", "a.txt");
  env_vars.set("GIT_EDITOR", editor("g"));
  commit::Outcome out = commit_with_editor("Draft subject\n\n# typed\n");
  ASSERT_EQ(out.kind, commit::Outcome::Kind::Done) << out.output;
  // Byte for byte what `git commit -F <draft> -e` gives the editor.
  std::ifstream seen(repo.root() / "seen-g");
  std::stringstream text;
  text << seen.rdbuf();
  EXPECT_EQ(text.str(),
            "Draft subject\n\n# typed\n\n"
            "# Please enter the commit message for your changes. Lines starting\n"
            "# with '#' will be ignored, and an empty message aborts the commit.\n"
            "#\n"
            "# On branch main\n"
            "# Changes to be committed:\n"
            "#\tmodified:   a.txt\n"
            "#\n");
}

TEST_F(EditorRoute, AnEditorThatFailsOrCannotStartCommitsNothing) {
  repo.write("a.txt", "two\n");
  repo.git("add", "a.txt");
  // The first case is an editor that runs and exits 1; the second is a path that does not exist,
  // so git cannot start it.
  const std::pair<std::string, const char*> cases[] = {
      {editor("quits", 1), "error: There was a problem with the editor"},  // vi's :cq
      {(repo.root() / "no-such-editor").string(), "fatal: cannot run "},
  };
  for (const auto& [bad, says] : cases) {
    SCOPED_TRACE(bad);
    // Setting the same name again inside the fixture's guard is harmless: the destructor restores
    // in reverse order, so the value from before the test comes back last.
    env_vars.set("GIT_EDITOR", bad);
    commit::Outcome out = commit_with_editor("Draft subject\n");
    EXPECT_EQ(out.kind, commit::Outcome::Kind::Failed);
    // rfind with position 0 tests only whether the headline begins with the expected words.
    EXPECT_EQ(commit::headline_of(out.output).rfind(says, 0), 0u) << out.output;
    EXPECT_EQ(repo.rev_parse("HEAD"), first);
  }
}

// The refusals the commit's thread makes, from the index itself.
TEST_F(CommitRepo, NothingStagedIsReadFromTheIndexItself) {
  commit::Request r;
  r.workdir = repo.path();
  r.message_file = repo.root() / "message";
  r.require_staged = true;
  // attempt takes the message text itself and, with require_staged, reads the index before
  // committing.
  commit::Outcome out = commit::attempt(r, "Subject\n");
  EXPECT_EQ(out.kind, commit::Outcome::Kind::Refused);
  EXPECT_EQ(out.refusal, commit::Outcome::Refusal::NothingStaged);
  repo.write("b.txt", "new\n");
  repo.git("add", "b.txt");
  out = commit::attempt(r, "Subject\n");
  ASSERT_EQ(out.kind, commit::Outcome::Kind::Done) << out.output;
  // After a commit the message file written for it is gone.
  EXPECT_FALSE(fs::exists(r.message_file)) << "the message file does not outlive the commit";
  // An unborn branch: everything in the index is new.
  gitfix::TempRepo fresh;
  r.workdir = fresh.path();
  EXPECT_EQ(commit::attempt(r, "Subject\n").refusal, commit::Outcome::Refusal::NothingStaged);
  fresh.write("x", "x\n");
  fresh.git("add", "x");
  EXPECT_EQ(commit::attempt(r, "Subject\n").kind, commit::Outcome::Kind::Done);
}

// Signing is git's setting, as git reads it: only then does the commit need the terminal.
TEST_F(CommitRepo, CommitsAreSignedWhenGitIsSetToSignThem) {
  struct Case {
    const char* value;  // null: unset
    bool signs;
  };
  // A value git cannot read as a boolean counts as not signing.
  const Case cases[] = {{nullptr, false}, {"true", true}, {"yes", true}, {"false", false}, {"not a boolean", false}};
  for (const Case& c : cases) {
    if (c.value) repo.git("config", "commit.gpgsign", c.value);
    else repo.run_git({"config", "--unset", "commit.gpgsign"});
    EXPECT_EQ(commit::signs_commits(repo.path()), c.signs) << (c.value ? c.value : "unset");
  }
  // A path that holds no repository gives false rather than an error.
  EXPECT_FALSE(commit::signs_commits(repo.root() / "nowhere"));
}

// The draft writer: the newest text wins, flush waits for the disk, the end writes what is left.
TEST(CommitDraft, TheWriterKeepsTheNewestTextAndWritesItBeforeItGoes) {
  // With init off the folder is plain, and the .git folder is made by hand.
  gitfix::TempRepo dir(gitfix::TempRepo::Options{.init = false});
  const fs::path git_dir = dir.path() / ".git";
  fs::create_directories(git_dir);
  {
    commit::DraftWriter writer;
    // Fifty posts and one flush: only the newest text has to be on disk, whatever the earlier
    // posts left behind.
    for (int i = 0; i < 50; ++i) writer.post(git_dir, "draft " + std::to_string(i));
    writer.flush();
    EXPECT_EQ(commit::read_draft(git_dir), "draft 49");
    // An empty text removes the draft file rather than writing an empty one.
    writer.post(git_dir, "");
    writer.flush();
    EXPECT_FALSE(fs::exists(commit::draft_path(git_dir)));
    // Posted but not flushed: the writer's destructor at the end of this block must still write
    // it.
    writer.post(git_dir, "last words");
  }
  EXPECT_EQ(commit::read_draft(git_dir), "last words");

  // A git folder that cannot hold the draft (a file where its folder goes): the reason comes back.
  dir.write("blocked/quor", "not a folder");
  commit::DraftWriter writer;
  writer.post(dir.path() / "blocked", "lost");
  writer.flush();
  // take_error hands the error over once and then reports none.
  EXPECT_TRUE(writer.take_error());
  EXPECT_FALSE(writer.take_error()) << "reported once";
}

TEST(CommitDraft, KeptInTheGitFolderAndGoneWhenEmpty) {
  gitfix::TempRepo dir(gitfix::TempRepo::Options{.init = false});
  const fs::path git_dir = dir.path() / ".git";
  fs::create_directories(git_dir);
  // A missing draft reads as an empty string.
  EXPECT_EQ(commit::read_draft(git_dir), "");
  // Non-ASCII UTF-8 bytes must come back unchanged.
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
  // The victim lies outside the git folder; every case checks that its text is left alone.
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
  // Each case starts from an empty git folder and an empty elsewhere folder, with the victim's
  // text written again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(git_dir);
    fs::remove_all(elsewhere);
    fs::create_directories(git_dir / "quor");
    fs::create_directories(elsewhere);
    put(victim, "export PATH=/usr/bin\n");
    // For the folder cases, the quor folder itself is replaced by a link to elsewhere.
    const bool folder = std::string_view(c.plant) == "quor";
    if (folder) fs::remove(git_dir / "quor");
    fs::create_symlink(folder ? elsewhere : victim, git_dir / c.plant);

    // Reading through the planted link shows nothing of what it points at.
    if (!folder && std::string_view(c.plant) == "quor/COMMIT_DRAFT") { EXPECT_EQ(commit::read_draft(git_dir), ""); }
    if (!folder && std::string_view(c.plant) == "COMMIT_EDITMSG") {
      EXPECT_FALSE(commit::read_git_file(git_dir, "COMMIT_EDITMSG"));
    }

    // The write may replace the link, but it must never follow it.
    const std::optional<std::string> err = c.write(git_dir);
    EXPECT_EQ(slurp(victim), "export PATH=/usr/bin\n");
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "written into a linked folder";
    if (c.written) {
      EXPECT_FALSE(err) << *err;
      // symlink_status does not follow links, so this proves that the link was replaced by a
      // regular file holding the text.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(git_dir / c.written)));
      EXPECT_EQ(slurp(git_dir / c.written), "draft text");
    } else {
      // The folder cases must fail, and reading through the linked folder must show nothing
      // either.
      EXPECT_TRUE(err) << "a linked folder of ours is an error, not a place to write";
      EXPECT_EQ(commit::read_draft(git_dir), "");
    }
  }

  // What git leaves there is read the same way: links, FIFOs and huge files are no message.
  fs::remove_all(git_dir);
  fs::create_directories(git_dir / "quor");
  dir.write(".git/MERGE_HEAD", std::string(40, 'a') + "\n");
  fs::create_symlink(victim, git_dir / "MERGE_MSG");
  // A merge is judged from MERGE_HEAD, so it stays known even when MERGE_MSG cannot be read.
  EXPECT_TRUE(commit::merging(git_dir));
  EXPECT_FALSE(commit::merge_message(git_dir));
  fs::remove(git_dir / "MERGE_MSG");
  ASSERT_EQ(::mkfifo((git_dir / "MERGE_MSG").c_str(), 0600), 0);  // a blocking open would hang here
  EXPECT_FALSE(commit::merge_message(git_dir));
  ASSERT_EQ(::mkfifo((git_dir / "quor/COMMIT_DRAFT").c_str(), 0600), 0);
  EXPECT_EQ(commit::read_draft(git_dir), "");
  // A link to an endless device must be refused, not read.
  fs::create_symlink("/dev/zero", git_dir / "COMMIT_EDITMSG");
  EXPECT_FALSE(commit::read_git_file(git_dir, "COMMIT_EDITMSG"));
  // One byte over the limit. The text is written under another name and renamed in, because
  // writing to MERGE_MSG directly would open the FIFO still there and block with no reader.
  dir.write(".git/MERGE_MSG.big", std::string(commit::kMaxMessageBytes + 1, 'm'));
  fs::rename(git_dir / "MERGE_MSG.big", git_dir / "MERGE_MSG");
  EXPECT_FALSE(commit::merge_message(git_dir));
  // Now a small regular file, so it is read as the message.
  dir.write(".git/MERGE_MSG", "Merge branch 'topic'\n");
  EXPECT_EQ(commit::merge_message(git_dir), "Merge branch 'topic'\n");
}

// The feature through App: the thread, the toasts, the draft, the reloads.
struct CommitApp : CommitRepo {
  appfix::ManualClock clock;
  // Optional so that tests can destroy the App and start a new one on the same repository.
  std::optional<App> app;

  void start() {
    // The App runs on the manual clock, so time moves only when clock.advance is called.
    app.emplace(Theme::dark(), AppOptions{repo.path(), clock.fn()});
    ASSERT_TRUE(appfix::settle(*app));
  }
  // Ticks the App until the commit's thread has ended, for 60s at most; false means it did not end
  // in time.
  bool finish() {
    return apptest::tick_until(
        *app, [&] { return !app->commit.running; }, 60s);
  }
  // Puts the text in and the cursor at its end, then calls edited() the way typing would.
  void type(const std::string& text) {
    app->commit.text = text;
    app->commit.cursor = text.size();
    app->commit.edited();
  }
  // The newest toast's message, or an empty string when there are none.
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
  // A second of the manual clock and one tick let the App send the draft to its writer;
  // flush_draft then waits until it is on disk.
  clock.advance(1s);
  app->tick();
  app->commit.flush_draft();
  EXPECT_EQ(commit::read_draft(app->commit.git_dir()), "Make it two\n\nThe body.\n") << "written after typing";

  // Cleared here so that the check further down shows the commit itself marked the graph stale.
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
  // git's short id ends in a newline, which is dropped before comparing it with the toast.
  EXPECT_EQ(last_toast(), "Committed " + id.substr(0, id.size() - 1) + " Make it two");
  EXPECT_EQ(app->commit.text, "");
  EXPECT_FALSE(app->commit.open);
  EXPECT_FALSE(app->commit.failure);
  app->commit.flush_draft();
  // After a successful commit, flushing leaves no draft file behind.
  EXPECT_FALSE(fs::exists(commit::draft_path(app->commit.git_dir())));
  EXPECT_TRUE(app->graph.graph_slot.stale);
  ASSERT_TRUE(appfix::settle(*app));
  // settle lets the status be read again, now with nothing staged.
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
  // The toast carries the hook's words, which come from its stderr.
  EXPECT_EQ(last_toast(), "Commit failed: tests failed: 3 of 40");
  EXPECT_EQ(app->commit.text, "Try it\n");
  EXPECT_TRUE(app->commit.open);
  EXPECT_EQ(repo.rev_parse("HEAD"), first);
  // Closing the panel after a failure keeps the text as the draft.
  app->commit.close_panel();
  app->commit.flush_draft();
  EXPECT_EQ(commit::read_draft(app->commit.git_dir()), "Try it\n");
}

TEST_F(CommitApp, RefusalsSayWhyAndChangeNothing) {
  struct Case {
    const char* name;
    bool stage;
    const char* cleanup;
    const char* message;
    const char* toast;
  };
  // Each case gives a refusal and the exact toast it must produce.
  const Case cases[] = {
      {"nothing staged", false, nullptr, "Subject\n", "Nothing staged to commit (stage files first, or amend)"},
      {"empty message", true, nullptr, "  \n",
       "The commit message is empty once git has cleaned it up: nothing committed"},
      {"comments only, stripped", true, "strip", "# what I meant to say\n",
       "The commit message is empty once git has cleaned it up: nothing committed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stage) {
      repo.write("a.txt", std::string("staged for ") + c.name + "\n");
      repo.git("add", "a.txt");
    } else {
      // Unstages everything left staged by earlier rounds, so nothing is staged.
      repo.git("reset", "-q");
    }
    repo.run_git({"config", "--unset", "commit.cleanup"});
    if (c.cleanup) repo.git("config", "commit.cleanup", c.cleanup);
    // A fresh App for each case, so each refusal starts from a new status.
    start();
    type(c.message);
    app->commit.commit();
    ASSERT_TRUE(finish());
    EXPECT_EQ(last_toast(), c.toast);
    // A refusal is not a failure: the failure text stays empty.
    EXPECT_FALSE(app->commit.failure);
    EXPECT_EQ(repo.rev_parse("HEAD"), first);
    // The App is destroyed before the next round starts a new one.
    app.reset();
  }
}

// The status of a moment ago may not know of an outside `git add`, nor of an outside reset.
TEST_F(CommitApp, WhatIsStagedIsReadFromTheIndexWhenTheCommitStarts) {
  start();
  // The App's status says nothing is staged; the `git add` after it happens outside the App.
  ASSERT_EQ(app->commit.facts.staged, 0u);
  repo.write("b.txt", "added outside\n");
  repo.git("add", "b.txt");
  type("Added outside\n");
  app->commit.commit();
  ASSERT_TRUE(finish());
  EXPECT_FALSE(app->commit.failure);
  EXPECT_EQ(repo.git("log", "-1", "--format=%s"), "Added outside\n");
  // The message file kept in the quor folder is removed after the commit.
  EXPECT_FALSE(fs::exists(app->commit.git_dir() / "quor" / "COMMIT_MSG")) << "nothing left behind";
}

// The index is what a running commit commits: staging meanwhile is refused, with a word.
TEST_F(CommitApp, TheIndexStaysAsItIsWhileACommitRuns) {
  // The hook waits for the test (with a deadline of its own), so the commit surely runs.
  hook(repo, "pre-commit",
       "touch ../hook-started; i=0; while [ ! -e ../release ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i+1)); done");
  repo.write("a.txt", "two\n");
  repo.write("b.txt", "not meant for this commit\n");
  repo.git("add", "a.txt");
  start();
  app->set_active_tab(Tab::Git);
  type("Only a\n");
  app->commit.commit();
  // Waits until the hook has started, so the staging below surely happens while the commit runs.
  ASSERT_TRUE(apptest::tick_until(
      *app, [&] { return fs::exists(repo.root() / "hook-started"); }, 60s));
  app->git.stage_file("b.txt");
  app->git.stage_all();
  EXPECT_EQ(last_toast(), "A commit is running: the index stays as it is until it ends");
  // The release marker lets the hook end, and with it the commit.
  repo.write("../release", "");
  ASSERT_TRUE(finish());
  EXPECT_FALSE(app->commit.failure);
  // Only a.txt is in the commit: b.txt was neither staged during the run nor taken in.
  EXPECT_EQ(repo.git("show", "--name-only", "--format=", "HEAD"), "a.txt\n");
  ASSERT_TRUE(appfix::settle(*app));
  EXPECT_EQ(repo.git("diff", "--cached", "--name-only"), "") << "b.txt was not staged after all";
  // Once it has ended, staging works again.
  app->git.stage_file("b.txt");
  ASSERT_TRUE(appfix::settle(*app));
  EXPECT_EQ(repo.git("diff", "--cached", "--name-only"), "b.txt\n");
}

// Where the commit goes and what it concludes, as the panel is told when it opens.
TEST_F(CommitApp, ANewBranchADetachedHeadAndACherryPickAreKnownWhenThePanelOpens) {
  // An orphan branch has no commits yet: it is unborn, and it still has a name.
  repo.git("checkout", "-q", "--orphan", "fresh");
  start();
  app->commit.open_panel();
  EXPECT_TRUE(app->commit.unborn);
  EXPECT_FALSE(app->commit.detached);
  EXPECT_EQ(app->commit.facts.branch, "fresh") << "not \"(detached)\"";
  app.reset();

  repo.git("checkout", "-q", "--detach", "main");
  start();
  app->commit.open_panel();
  EXPECT_FALSE(app->commit.unborn);
  EXPECT_TRUE(app->commit.detached);
  app.reset();

  // A cherry-pick that stopped on a conflict: its message and its author come with it.
  repo.git("checkout", "-q", "main");
  repo.git("checkout", "-q", "-b", "side");
  repo.write("a.txt", "side\n");
  repo.git("add", "a.txt");
  // The author is given both in the config and with --author, so the picked commit has an author
  // distinct from the repository's own.
  repo.git("-c", "user.name=Ada Picked", "-c", "user.email=ada@example.invalid", "commit", "-q", "--author",
           "Ada Picked <ada@example.invalid>", "-m", "Picked change");
  repo.git("checkout", "-q", "main");
  repo.write("a.txt", "main\n");
  repo.commit_all("main change");
  // The cherry-pick stops on a conflict and exits non-zero, so run_git is used.
  repo.run_git({"cherry-pick", "side"});  // conflicts
  ASSERT_TRUE(fs::exists(repo.path() / ".git/CHERRY_PICK_HEAD"));
  repo.write("a.txt", "both\n");
  repo.git("add", "a.txt");
  start();
  app->commit.open_panel();
  // The panel takes its text from the picked commit's message and keeps its author for the commit.
  EXPECT_EQ(app->commit.pending, commit::Pending::CherryPick);
  EXPECT_EQ(app->commit.text.rfind("Picked change", 0), 0u) << app->commit.text;
  EXPECT_EQ(app->commit.picked_author, "Ada Picked <ada@example.invalid>");
  app->commit.commit();
  ASSERT_TRUE(finish());
  EXPECT_FALSE(app->commit.failure) << *app->commit.failure;
  // The commit keeps the picked author, not the repository's user.
  EXPECT_EQ(repo.git("log", "-1", "--format=%s|%an"), "Picked change|Ada Picked\n");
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
  // The merge stops on a conflict in a.txt.
  repo.run_git({"merge", "side"});  // conflicts

  start();
  ASSERT_EQ(app->commit.facts.unmerged, 1u);
  app->commit.open_panel();
  EXPECT_TRUE(app->commit.merging);
  EXPECT_EQ(app->commit.text.rfind("Merge branch 'side'", 0), 0u) << app->commit.text;
  // The refusal comes before any thread starts: running is false at once, and a toast says why.
  app->commit.commit();
  EXPECT_FALSE(app->commit.running);
  EXPECT_EQ(last_toast(), "Unmerged paths: resolve and stage them before committing");

  repo.write("a.txt", "both\n");
  repo.git("add", "a.txt");
  // Settling, then refreshing the status and settling again, lets the App see the staged
  // resolution.
  ASSERT_TRUE(appfix::settle(*app));
  app->refresh_status();
  ASSERT_TRUE(appfix::settle(*app));
  ASSERT_EQ(app->commit.facts.unmerged, 0u);
  app->commit.commit();
  ASSERT_TRUE(finish());
  EXPECT_FALSE(app->commit.failure) << *app->commit.failure;
  // Parents in order: main's head first, then the merged branch's head.
  EXPECT_EQ(repo.git("log", "-1", "--format=%s%n%P"), "Merge branch 'side'\n" + main_head + " " + side_head + "\n");
  EXPECT_FALSE(fs::exists(repo.path() / ".git/MERGE_HEAD"));
}

TEST_F(CommitApp, AmendTakesHeadsMessageWarnsWhenPushedAndGivesTheDraftBack) {
  start();
  type("My draft\n");
  // Turning amend on puts HEAD's message in the text and sets the typed draft aside; turning it
  // off brings the draft back.
  app->commit.toggle_amend();
  ASSERT_TRUE(app->commit.amend);
  EXPECT_EQ(app->commit.text, "first\n");
  EXPECT_FALSE(app->commit.amend_needs_force_push()) << "no upstream";
  app->commit.toggle_amend();
  EXPECT_EQ(app->commit.text, "My draft\n");

  repo.make_bare_remote("origin");
  // Pushing with -u gives main an upstream that holds HEAD, so an amend would rewrite a pushed
  // commit.
  repo.git("push", "-q", "-u", "origin", "main");
  app->refresh_status();
  ASSERT_TRUE(appfix::settle(*app));
  app->commit.toggle_amend();
  EXPECT_TRUE(app->commit.amend_needs_force_push());
  app->commit.text = "first, reworded\n";
  app->commit.commit();  // nothing staged: allowed when amending
  ASSERT_TRUE(finish());
  EXPECT_FALSE(app->commit.failure) << *app->commit.failure;
  // The first commit has no parent, so %P prints an empty line after the author.
  EXPECT_EQ(last_commit(repo), "first, reworded\n\nQuor Test\n\n");
  EXPECT_FALSE(app->commit.amend);
  // After the amend, the draft that was set aside is the text again, and it is also what stays on
  // disk.
  EXPECT_EQ(app->commit.text, "My draft\n") << "the draft put aside comes back";
  app->commit.flush_draft();
  EXPECT_EQ(commit::read_draft(app->commit.git_dir()), "My draft\n");
}

TEST_F(CommitApp, TheDraftSurvivesARestartAndNothingRunsOutsideARepository) {
  start();
  app->commit.open_panel();
  type("Half written\n");
  app->commit.close_panel();
  // Destroying the App and starting another on the same repository must bring back the text typed
  // before.
  app.reset();
  start();
  EXPECT_EQ(app->commit.text, "Half written\n");
  app.reset();

  // A plain folder that is not a git repository.
  gitfix::TempRepo plain(gitfix::TempRepo::Options{.init = false});
  App outside(Theme::dark(), AppOptions{plain.path(), clock.fn()});
  outside.commit.open_panel();
  // Outside a repository the panel does not open, and commit starts nothing.
  EXPECT_FALSE(outside.commit.open);
  outside.commit.text = "x";
  outside.commit.commit();
  EXPECT_FALSE(outside.commit.running);
  // Two toasts by then; the second is the one commit() gave.
  ASSERT_EQ(outside.toasts.size(), 2u);
  EXPECT_EQ(outside.toasts[1].message, "Not in a git repository: nothing to commit");
}

}  // namespace
}  // namespace quor
