// Running `git commit` and the files around it, callable without the interface.
//
// Two routes. The panel's: the message goes to git through a file (-F) as typed, so git cleans
// it up as it does a message given on its command line (blank space only, unless the user's
// commit.cleanup says otherwise: with `strip` the lines starting with the comment character go,
// and the panel draws them as comments); hooks, signing and the user's identity are git's own
// business. git runs in a session of its own without a terminal (nothing it starts can prompt
// over the interface), with a time limit and a cancel flag; its output is kept for the panel.
// The user's editor (`C`): git itself runs on the terminal with the panel's text as the start
// of the message (-e), so the editor is git's choice (GIT_EDITOR, core.editor, VISUAL, EDITOR,
// vi), it gets git's instructions and status list, and an editor that fails aborts the commit
// as git aborts it.
//
// Before git runs, the commit's thread refuses what git would refuse anyway, after its hooks
// had run: an index with nothing to commit (read from the index itself, not from a status of
// a moment ago) and a message that git's cleanup would leave empty.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/process.h"
#include "core/result.h"

namespace quor::git {
class GitRepo;
}

namespace quor::commit {

// What git does to a message (commit.cleanup), as it applies to one given with -F: `Default`
// and `Scissors` clean up blank space only, as `Whitespace` does.
enum class Cleanup : std::uint8_t { Default, Strip, Whitespace, Verbatim, Scissors };

struct MessageRules {
  Cleanup cleanup = Cleanup::Default;
  std::string comment = "#";  // core.commentChar
  bool comment_auto = false;  // core.commentChar=auto: one no line of the message starts with
};

// The user's settings, read from the repository's configuration.
MessageRules message_rules(const git::GitRepo& repo);
// The text that starts a comment line of `message` when git drops comment lines from it (the
// `strip` cleanup); absent when it keeps every line.
std::optional<std::string> comment_prefix(const MessageRules& rules, std::string_view message);
// Whether git would find the message empty after its cleanup: nothing but blank space and
// Signed-off-by lines (and comment lines where they are dropped); with `verbatim`, only when
// there is nothing at all.
bool message_is_empty(std::string_view message, const MessageRules& rules);
// The line that says what went wrong in git's words, trimmed: git's own first "error:" or
// "fatal:" line, else the last non-blank line (a hook's complaint is usually at its end).
std::string headline_of(std::string_view output);

// Where the draft is kept: beside git's own COMMIT_EDITMSG, in the repository's git folder
// (per worktree), so it never travels with the preferences.
std::filesystem::path draft_path(const std::filesystem::path& git_dir);
// The draft, or empty text when there is none (or it cannot be read).
std::string read_draft(const std::filesystem::path& git_dir);
// Replaces the draft (an empty text removes it); the system's reason when it cannot.
std::optional<std::string> write_draft(const std::filesystem::path& git_dir, std::string_view text);
// The operation a commit now concludes, by the files git leaves in its folder while it waits.
enum class Pending : std::uint8_t { None, Merge, CherryPick, Revert };
Pending pending_operation(const std::filesystem::path& git_dir);
// MERGE_MSG while a merge, a cherry-pick or a revert waits for its commit.
std::optional<std::string> merge_message(const std::filesystem::path& git_dir);
// A merge is in progress (MERGE_HEAD present): its commit may bring nothing new to the index.
bool merging(const std::filesystem::path& git_dir);
// During a cherry-pick git keeps the picked commit's author: "Name <email>", absent otherwise.
std::optional<std::string> picked_author(const git::GitRepo& repo);

// Files of the git folder, which arrives with the repository and so may hold links, FIFOs or
// files of gigabytes where messages belong (see core/safe_file.h). `name` is a file of the git
// folder ("COMMIT_EDITMSG") or of our folder in it ("quor/COMMIT_MSG"), which is never followed
// when it is a link.
inline constexpr std::size_t kMaxMessageBytes = 4 * 1024 * 1024;
// The file's text: absent when it is missing, not a regular file (a link included) or larger
// than kMaxMessageBytes.
std::optional<std::string> read_git_file(const std::filesystem::path& git_dir, std::string_view name);
// Replaces the file (a temporary renamed over it); the reason when it cannot.
std::optional<std::string> write_git_file(const std::filesystem::path& git_dir, std::string_view name,
                                          std::string_view text);
// The same for a file whose folder is trusted as given (links in it followed); the file itself
// is never followed. What lies in our folder of the git folder goes through the two above.
std::optional<std::string> read_file(const std::filesystem::path& path);
std::optional<std::string> write_file(const std::filesystem::path& path, std::string_view text);
// Where git is told to find the message of a commit run from the panel.
std::filesystem::path message_file(const std::filesystem::path& git_dir);
// Writes the message git commits (message_file).
std::optional<std::string> write_message(const std::filesystem::path& git_dir, std::string_view text);

struct Request {
  std::filesystem::path workdir;
  std::filesystem::path git_dir;  // where message_file is written (see write_message)
  // Empty with `with_editor`: git starts the message itself (MERGE_MSG, the template, HEAD's).
  std::filesystem::path message_file;
  bool amend = false;
  // The user's editor route: git runs on the terminal and opens the editor on the message.
  bool with_editor = false;
  // Refuse an index with nothing to commit, read from the index itself (asked when the last
  // status showed nothing staged; never when amending or concluding a merge).
  bool require_staged = false;
  std::chrono::milliseconds timeout{std::chrono::minutes(10)};
  const std::atomic<bool>* cancel = nullptr;
};

struct Outcome {
  // OnTerminal: nothing ran; the commit must run with the terminal (git signs commits here, or
  // the user's editor is to be run). Refused: nothing ran, for `refusal`.
  enum class Kind : std::uint8_t { Done, Failed, TimedOut, Cancelled, OnTerminal, Refused };
  enum class Refusal : std::uint8_t { None, NothingStaged, EmptyMessage };
  Kind kind = Kind::Failed;
  Refusal refusal = Refusal::None;
  // git's own words (standard error, then standard output), trimmed; on success as well. Only
  // the end of a long output is kept: `dropped` bytes came before it.
  std::string output;
  std::size_t dropped = 0;
  std::string short_id;  // of the new commit
  std::string subject;
};

// Whether git signs the commits it makes here (commit.gpgsign): signing may ask for a
// passphrase, so such a commit runs in the foreground with the terminal.
bool signs_commits(const std::filesystem::path& workdir);

// `git commit -q -F <file> [--amend]` in the working directory (with the editor route,
// `git commit -q [-F <file>] -e [--amend]`). Off the terminal (`on_terminal` false): its own
// session, no editor, the time limit and the cancel flag. On it: a process group of its own in
// the terminal's foreground, with GPG_TTY naming the terminal when the user has not set it, so
// a passphrase prompt finds the terminal; the time limit still holds except while the user's
// editor may be open.
ProcessSpec command(const Request& request, bool on_terminal);
// On the commit's thread: the refusals, then the message written to its file; then either the
// commit run here (`run`) or, when it needs the terminal, an OnTerminal outcome.
Outcome attempt(const Request& request, std::string_view message);
// What git's run says: its kind and words, and on success what was committed, read back from
// the repository.
Outcome outcome_of(const Result<ProcessOutput>& ran, const std::filesystem::path& workdir);
// Runs the command off the terminal and waits.
Outcome run(const Request& request);

}  // namespace quor::commit
