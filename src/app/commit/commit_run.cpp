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
  while (!text.empty()) {
    auto nl = text.find('\n');
    f(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

bool is_blank(std::string_view line) { return whitespace::trim(line).empty(); }

// The candidates git tries, in its order, for core.commentChar=auto.
constexpr std::string_view kAutoComment = "#;@!$%^&|:";

std::string both_streams(const ProcessOutput& r) {
  // Standard error first: hooks and git speak there.
  std::string out(whitespace::trim(r.err));
  const std::string_view more = whitespace::trim(r.out);
  if (!more.empty()) {
    if (!out.empty()) out += '\n';
    out += more;
  }
  return utf8::replace_invalid(out);
}

}  // namespace

MessageRules message_rules(const git::GitRepo& repo) {
  MessageRules rules;
  if (auto mode = repo.config_string("commit.cleanup")) {
    if (*mode == "strip") rules.cleanup = Cleanup::Strip;
    else if (*mode == "whitespace") rules.cleanup = Cleanup::Whitespace;
    else if (*mode == "verbatim") rules.cleanup = Cleanup::Verbatim;
    else if (*mode == "scissors") rules.cleanup = Cleanup::Scissors;
  }
  if (auto c = repo.config_string("core.commentChar"); c && !c->empty()) {
    if (*c == "auto") rules.comment_auto = true;
    else rules.comment = *c;
  }
  return rules;
}

std::optional<std::string> comment_prefix(const MessageRules& rules, std::string_view message) {
  if (rules.cleanup != Cleanup::Strip) return std::nullopt;
  if (!rules.comment_auto) return rules.comment;
  // The first candidate no line starts with; with every one taken git keeps its default.
  std::string used;
  each_line(message, [&](std::string_view line) {
    if (!line.empty()) used += line.front();
  });
  for (char c : kAutoComment)
    if (used.find(c) == std::string::npos) return std::string(1, c);
  return std::string("#");
}

bool message_is_empty(std::string_view message, const MessageRules& rules) {
  if (rules.cleanup == Cleanup::Verbatim) return message.empty();
  const std::optional<std::string> comment = comment_prefix(rules, message);
  bool empty = true;
  each_line(message, [&](std::string_view line) {
    if (comment && line.starts_with(*comment)) return;
    if (line.starts_with("Signed-off-by: ") || is_blank(line)) return;
    empty = false;
  });
  return empty;
}

std::string headline_of(std::string_view output) {
  std::string last, gits;
  each_line(output, [&](std::string_view line) {
    if (is_blank(line)) return;
    last = std::string(whitespace::trim(line));
    if (gits.empty() && (line.starts_with("error: ") || line.starts_with("fatal: "))) gits = last;
  });
  return gits.empty() ? last : gits;
}

namespace {

constexpr std::string_view kOurFolder = "quor";

// The folder of `name` ("COMMIT_EDITMSG" or "quor/COMMIT_DRAFT") and its last component.
struct GitFileAt {
  Result<safe_file::Dir> dir;
  std::string_view leaf;
};

GitFileAt git_file_at(const fs::path& git_dir, std::string_view name, safe_file::Create create) {
  if (name.starts_with(kOurFolder) && name.size() > kOurFolder.size() && name[kOurFolder.size()] == '/') {
    return {safe_file::open_dir(git_dir, {kOurFolder}, create), name.substr(kOurFolder.size() + 1)};
  }
  return {safe_file::open_dir(git_dir), name};
}

std::optional<std::string> text_of(safe_file::ReadResult r) {
  if (!r.ok()) return std::nullopt;
  return std::move(r.bytes);
}

}  // namespace

std::optional<std::string> read_git_file(const fs::path& git_dir, std::string_view name) {
  GitFileAt at = git_file_at(git_dir, name, safe_file::Create::No);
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
  if (!text.empty()) return write_git_file(git_dir, "quor/COMMIT_DRAFT", text);
  auto dir = safe_file::open_dir(git_dir, {kOurFolder});
  if (!dir) return std::nullopt;  // no folder of ours: no draft to remove
  if (auto r = safe_file::remove_file(*dir, "COMMIT_DRAFT"); !r) return r.error().message;
  return std::nullopt;
}

fs::path message_file(const fs::path& git_dir) { return git_dir / kOurFolder / "COMMIT_MSG"; }

std::optional<std::string> write_message(const fs::path& git_dir, std::string_view text) {
  return write_git_file(git_dir, "quor/COMMIT_MSG", text);
}

Pending pending_operation(const fs::path& git_dir) {
  std::error_code ec;
  if (fs::exists(git_dir / "MERGE_HEAD", ec)) return Pending::Merge;
  if (fs::exists(git_dir / "CHERRY_PICK_HEAD", ec)) return Pending::CherryPick;
  if (fs::exists(git_dir / "REVERT_HEAD", ec)) return Pending::Revert;
  return Pending::None;
}

bool merging(const fs::path& git_dir) { return pending_operation(git_dir) == Pending::Merge; }

std::optional<std::string> merge_message(const fs::path& git_dir) {
  if (pending_operation(git_dir) == Pending::None) return std::nullopt;
  return read_git_file(git_dir, "MERGE_MSG");
}

std::optional<std::string> picked_author(const git::GitRepo& repo) {
  const auto id = read_git_file(repo.git_dir(), "CHERRY_PICK_HEAD");
  if (!id) return std::nullopt;
  auto author = repo.commit_author(std::string(whitespace::trim(*id)));
  if (!author) return std::nullopt;
  return utf8::replace_invalid(*author);
}

bool signs_commits(const fs::path& workdir) {
  auto repo = git::open_repo(workdir);
  return repo && repo->config_bool("commit.gpgsign").value_or(false);
}

ProcessSpec command(const Request& request, bool on_terminal) {
  ProcessSpec run;
  run.program = "git";
  // -q: git's summary of the new commit costs a diff of the whole commit, and the panel says what
  // was committed from the commit itself; hooks and failures still speak. No --cleanup: the
  // user's commit.cleanup decides, and without it a message given in a file keeps its lines.
  run.args = {"commit", "-q"};
  if (!request.message_file.empty()) {
    run.args.push_back("-F");
    run.args.push_back(request.message_file.string());
  }
  const bool editor = on_terminal && request.with_editor;
  if (editor) run.args.push_back("-e");
  if (request.amend) run.args.push_back("--amend");
  run.cwd = request.workdir;
  // Nothing may wait for an answer that cannot come: no editor off the terminal, no credential
  // prompt.
  run.env = {{"GIT_TERMINAL_PROMPT", "0"}};
  if (!editor) run.env.emplace_back("GIT_EDITOR", "true");
  if (on_terminal) {
    run.on_terminal = true;
    // The user may take their time in the editor; a signing prompt has the usual limit.
    if (!editor) run.timeout = request.timeout;
    run.cancel = request.cancel;
    // The editor draws on standard output; git's words are shown and kept.
    run.output_to_terminal = editor;
    const char* tty = ::isatty(STDIN_FILENO) == 1 ? ::ttyname(STDIN_FILENO) : nullptr;
    if (tty && !std::getenv("GPG_TTY")) run.env.emplace_back("GPG_TTY", tty);
  } else {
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
  outcome.dropped = r.err_dropped + r.out_dropped;
  if (r.cancelled) outcome.kind = Outcome::Kind::Cancelled;
  else if (r.timed_out) outcome.kind = Outcome::Kind::TimedOut;
  else if (r.exit_status != 0) outcome.kind = Outcome::Kind::Failed;
  else outcome.kind = Outcome::Kind::Done;
  if (outcome.kind != Outcome::Kind::Done) {
    if (outcome.output.empty()) outcome.output = "git commit failed";
    return outcome;
  }

  // What was committed, read back through the library like every other read of the repository.
  if (auto repo = git::open_repo(workdir)) {
    if (auto id = repo->head_oid()) outcome.short_id = id->substr(0, 7);
    if (auto message = repo->head_message()) {
      std::string_view text = whitespace::trim(*message);
      outcome.subject = utf8::replace_invalid(text.substr(0, text.find('\n')));
    }
  }
  return outcome;
}

Outcome run(const Request& request) { return outcome_of(run_process(command(request, false)), request.workdir); }

Outcome attempt(const Request& request, std::string_view message) {
  Outcome outcome;
  auto refuse = [&](Outcome::Refusal why) {
    outcome.kind = Outcome::Kind::Refused;
    outcome.refusal = why;
    return outcome;
  };
  bool signs = false;
  if (auto repo = git::open_repo(request.workdir)) {
    // The index itself: a status read a moment ago may predate an outside `git add`.
    if (request.require_staged && repo->index_differs_from_head() == false)
      return refuse(Outcome::Refusal::NothingStaged);
    // The editor route's message is checked by git once the editor has left it.
    if (!request.with_editor && message_is_empty(message, message_rules(*repo)))
      return refuse(Outcome::Refusal::EmptyMessage);
    signs = repo->config_bool("commit.gpgsign").value_or(false);
  }
  if (!request.message_file.empty()) {
    // Ours in the git folder, written without following links; a caller's own file as given.
    if (auto err = request.git_dir.empty() ? write_file(request.message_file, message)
                                           : write_message(request.git_dir, message)) {
      outcome.output = *err;
      return outcome;
    }
  }
  // Signing may ask for a passphrase, and the editor is the user's: both need the terminal.
  if (request.with_editor || signs) {
    outcome.kind = Outcome::Kind::OnTerminal;
    return outcome;
  }
  outcome = run(request);
  std::error_code ignored;
  fs::remove(request.message_file, ignored);
  return outcome;
}

}  // namespace quor::commit
