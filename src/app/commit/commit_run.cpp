/*
 * Checks commit messages, reads and writes the small files around a commit, and runs `git commit`.
 * message_is_empty and subject_of share each_line and is_comment to skip comment and blank lines.
 * The git folder's files go through safe_file directory handles: names under "quor/" open that
 * subfolder, other names open the git folder itself. run joins command and outcome_of, and git
 * reads the message through -F from message_file, so write_message must come first.
 */
#include "app/commit/commit_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "core/process.h"
#include "core/safe_file.h"
#include "core/utf8.h"
#include "core/whitespace.h"
#include "git/repo.h"

namespace quor::commit {

namespace fs = std::filesystem;

namespace {

// Calls `f` with each line of `text` (without its line break).
template <class F>
void each_line(std::string_view text, F&& f) {
  // Empty text calls `f` not at all, and a final line break adds no empty line: "a\n\nb" gives
  // "a", "", "b", while "a\n" gives only "a".
  while (!text.empty()) {
    auto nl = text.find('\n');
    f(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

bool is_comment(std::string_view line) { return !line.empty() && line.front() == '#'; }

// Standard error comes first; a line break is added only when both trimmed streams have text, and
// invalid UTF-8 is replaced before it is shown.
std::string both_streams(const ProcessOutput& r) {
  std::string out(whitespace::trim(r.err));
  const std::string_view more = whitespace::trim(r.out);
  if (!more.empty()) {
    if (!out.empty()) out += '\n';
    out += more;
  }
  return utf8::replace_invalid(out);
}

}  // namespace

bool message_is_empty(std::string_view message) {
  bool empty = true;
  each_line(message, [&](std::string_view line) {
    if (!is_comment(line) && !whitespace::trim(line).empty()) empty = false;
  });
  return empty;
}

std::string subject_of(std::string_view message) {
  std::string subject;
  bool found = false;
  each_line(message, [&](std::string_view line) {
    // `found` keeps the first qualifying line: "\n# note\n  Fix bug  \nmore" gives "Fix bug".
    if (found || is_comment(line) || whitespace::trim(line).empty()) return;
    subject = std::string(whitespace::trim(line));
    found = true;
  });
  return subject;
}

namespace {

constexpr std::string_view kOurFolder = "quor";

// The folder of `name` ("COMMIT_EDITMSG" or "quor/COMMIT_DRAFT") and its last component.
struct GitFileAt {
  Result<safe_file::Dir> dir;
  std::string_view leaf;
};

GitFileAt git_file_at(const fs::path& git_dir, std::string_view name, safe_file::Create create) {
  // Only "quor/" followed by more opens the subfolder; "quor" alone or "quorx/a" opens the git
  // folder, with the whole name as the leaf.
  if (name.starts_with(kOurFolder) && name.size() > kOurFolder.size() && name[kOurFolder.size()] == '/') {
    return {safe_file::open_dir(git_dir, {kOurFolder}, create), name.substr(kOurFolder.size() + 1)};
  }
  return {safe_file::open_dir(git_dir), name};
}

// Every failed read becomes nullopt, whatever its cause, and the reason is dropped.
std::optional<std::string> text_of(safe_file::ReadResult r) {
  if (!r.ok()) return std::nullopt;
  return std::move(r.bytes);
}

}  // namespace

std::optional<std::string> read_git_file(const fs::path& git_dir, std::string_view name) {
  GitFileAt at = git_file_at(git_dir, name, safe_file::Create::No);
  // With Create::No a missing subfolder means the file is absent, not an error.
  if (!at.dir) return std::nullopt;
  return text_of(safe_file::read_file(*at.dir, at.leaf, kMaxMessageBytes));
}

std::optional<std::string> write_git_file(const fs::path& git_dir, std::string_view name, std::string_view text) {
  GitFileAt at = git_file_at(git_dir, name, safe_file::Create::Yes);
  if (!at.dir) return at.dir.error().message;
  if (auto r = safe_file::write_file(*at.dir, at.leaf, text); !r) return r.error().message;
  return std::nullopt;
}

std::optional<std::string> read_file(const fs::path& path) {
  return text_of(safe_file::read_file(path, kMaxMessageBytes));
}

std::optional<std::string> write_file(const fs::path& path, std::string_view text) {
  // A bare file name has an empty parent, so the current directory is opened.
  auto dir = safe_file::open_dir(path.parent_path().empty() ? fs::path(".") : path.parent_path());
  if (!dir) return dir.error().message;
  if (auto r = safe_file::write_file(*dir, path.filename().string(), text); !r) return r.error().message;
  return std::nullopt;
}

fs::path draft_path(const fs::path& git_dir) { return git_dir / kOurFolder / "COMMIT_DRAFT"; }

std::string read_draft(const fs::path& git_dir) {
  return read_git_file(git_dir, "quor/COMMIT_DRAFT").value_or(std::string());
}

std::optional<std::string> write_draft(const fs::path& git_dir, std::string_view text) {
  // Empty text removes the draft instead of writing an empty file.
  if (!text.empty()) return write_git_file(git_dir, "quor/COMMIT_DRAFT", text);
  auto dir = safe_file::open_dir(git_dir, {kOurFolder});
  // An unopenable subfolder is reported as success, not as a failure.
  if (!dir) return std::nullopt;  // no folder of ours: no draft to remove
  if (auto r = safe_file::remove_file(*dir, "COMMIT_DRAFT"); !r) return r.error().message;
  return std::nullopt;
}

fs::path message_file(const fs::path& git_dir) { return git_dir / kOurFolder / "COMMIT_MSG"; }

std::optional<std::string> write_message(const fs::path& git_dir, std::string_view text) {
  return write_git_file(git_dir, "quor/COMMIT_MSG", text);
}

bool merging(const fs::path& git_dir) {
  std::error_code ec;
  // The error_code overload makes a failed check count as "not merging" instead of throwing.
  return fs::exists(git_dir / "MERGE_HEAD", ec);
}

std::optional<std::string> merge_message(const fs::path& git_dir) {
  if (!merging(git_dir)) return std::nullopt;
  return read_git_file(git_dir, "MERGE_MSG");
}

bool signs_commits(const fs::path& workdir) {
  auto repo = git::open_repo(workdir);
  // No repository, or an unset or unreadable key, counts as not signing.
  return repo && repo->config_bool("commit.gpgsign").value_or(false);
}

ProcessSpec command(const Request& request, bool on_terminal) {
  ProcessSpec run;
  run.program = "git";
  // -q: git's summary of the new commit costs a diff of the whole commit, and the panel says what
  // was committed from the commit itself; hooks and failures still speak.
  run.args = {"commit", "-q", "-F", request.message_file.string(), "--cleanup=strip"};
  if (request.amend) run.args.push_back("--amend");
  run.cwd = request.workdir;
  // Nothing may wait for an answer that cannot come: no editor, no credential prompt.
  run.env = {{"GIT_EDITOR", "true"}, {"GIT_TERMINAL_PROMPT", "0"}};
  if (on_terminal) {
    run.on_terminal = true;
    // ttyname is asked only when standard input is a terminal, and a GPG_TTY the user already set
    // is kept.
    const char* tty = ::isatty(STDIN_FILENO) == 1 ? ::ttyname(STDIN_FILENO) : nullptr;
    if (tty && !std::getenv("GPG_TTY")) run.env.emplace_back("GPG_TTY", tty);
  } else {
    // The time limit and the cancel flag apply only off the terminal, where git runs in its own
    // session.
    run.new_session = true;
    run.timeout = request.timeout;
    run.cancel = request.cancel;
  }
  return run;
}

Outcome outcome_of(const Result<ProcessOutput>& ran, const fs::path& workdir) {
  Outcome outcome;
  if (!ran) {
    outcome.output = "failed to run git: " + ran.error().message;
    return outcome;
  }
  const ProcessOutput& r = *ran;
  outcome.output = both_streams(r);
  // Cancelled is checked before timed-out and both before the exit status, so a cancelled run that
  // exits non-zero reports Cancelled.
  if (r.cancelled) outcome.kind = Outcome::Kind::Cancelled;
  else if (r.timed_out) outcome.kind = Outcome::Kind::TimedOut;
  else if (r.exit_status != 0) outcome.kind = Outcome::Kind::Failed;
  else outcome.kind = Outcome::Kind::Done;
  if (outcome.kind != Outcome::Kind::Done) {
    // A failure always carries some words for the panel, even when git printed none.
    if (outcome.output.empty()) outcome.output = "git commit failed";
    return outcome;
  }

  // What was committed, read back through the library like every other read of the repository.
  if (auto repo = git::open_repo(workdir)) {
    // The short id is the first seven characters of HEAD's id; if the repository cannot be
    // reopened, short_id and subject stay empty while the kind stays Done.
    if (auto id = repo->head_oid()) outcome.short_id = id->substr(0, 7);
    if (auto message = repo->head_message()) {
      std::string_view text = whitespace::trim(*message);
      // Only the first line of the trimmed HEAD message is kept.
      outcome.subject = utf8::replace_invalid(text.substr(0, text.find('\n')));
    }
  }
  return outcome;
}

Outcome run(const Request& request) { return outcome_of(run_process(command(request, false)), request.workdir); }

}  // namespace quor::commit
