// Running `git commit` and the files around it, callable without the interface.
//
// The message goes to git through a file (-F) with --cleanup=strip, so comment lines are
// dropped as in the user's editor, and hooks, templates, signing and the user's identity are
// git's own business. git runs in a session of its own without a terminal (nothing it starts
// can prompt over the interface), with a time limit and a cancel flag; its output is kept for
// the panel.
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

namespace quor::commit {

// Nothing is left of the message once comment lines ('#' first) and blank space are dropped.
bool message_is_empty(std::string_view message);
// The first non-blank, non-comment line, trimmed.
std::string subject_of(std::string_view message);

// Where the draft is kept: beside git's own COMMIT_EDITMSG, in the repository's git folder
// (per worktree), so it never travels with the preferences.
std::filesystem::path draft_path(const std::filesystem::path& git_dir);
// The draft, or empty text when there is none (or it cannot be read).
std::string read_draft(const std::filesystem::path& git_dir);
// Replaces the draft (an empty text removes it); the system's reason when it cannot.
std::optional<std::string> write_draft(const std::filesystem::path& git_dir, std::string_view text);
// MERGE_MSG when a merge is in progress (MERGE_HEAD present).
std::optional<std::string> merge_message(const std::filesystem::path& git_dir);
bool merging(const std::filesystem::path& git_dir);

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
  std::filesystem::path message_file;
  bool amend = false;
  std::chrono::milliseconds timeout{std::chrono::minutes(10)};
  const std::atomic<bool>* cancel = nullptr;
};

struct Outcome {
  // OnTerminal: nothing ran; git signs commits here and the commit must run with the terminal.
  enum class Kind : std::uint8_t { Done, Failed, TimedOut, Cancelled, OnTerminal };
  Kind kind = Kind::Failed;
  // git's own words (standard error, then standard output), trimmed; on success as well.
  std::string output;
  std::string short_id;  // of the new commit
  std::string subject;
};

// Whether git signs the commits it makes here (commit.gpgsign): signing may ask for a
// passphrase, so such a commit runs in the foreground with the terminal.
bool signs_commits(const std::filesystem::path& workdir);

// `git commit -F <file> --cleanup=strip [--amend]` in the working directory. Off the terminal
// (`on_terminal` false): its own session, the time limit and the cancel flag. On it: the
// caller's process group, with GPG_TTY naming the terminal when the user has not set it, so a
// passphrase prompt finds the terminal.
ProcessSpec command(const Request& request, bool on_terminal);
// What git's run says: its kind and words, and on success what was committed, read back from
// the repository.
Outcome outcome_of(const Result<ProcessOutput>& ran, const std::filesystem::path& workdir);
// Runs the command off the terminal and waits.
Outcome run(const Request& request);

}  // namespace quor::commit
