// The command line and the checks made before the terminal is touched.
//
// Parsing is pure (the arguments in, one action out), so every spelling is tested without
// starting the program; main() carries the action out. The first argument that decides
// something wins, as with the usual option parsers:
//
//   (none)                -> Run, in the current directory, exactly as without this module
//   src                   -> Run in "src"
//   -- -odd               -> Run in "-odd" (after "--" every argument is a directory)
//   --help | -h           -> ShowHelp            --version -> ShowVersion
//   --help --bogus        -> ShowHelp            --bogus --help -> UsageError
//   -x | a b | ""         -> UsageError          (exit status 2, one line on stderr)
//
// Whether the directory exists and can be read is not the parser's business: main() enters
// it (enter_start_dir) and reports a failure the same way as a usage error.
//
// The terminal checks come after the arguments, so `quor --version > file` works anywhere.
// A session whose input or output is not a terminal, or whose TERM says the terminal cannot
// address the screen (dumb, unset, empty), is refused with one line and status 1 before
// anything is written: a full-screen program there would only print escape sequences.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/result.h"

namespace quor::command_line {

inline constexpr int kExitFailure = 1;  // the terminal cannot be used, or it failed
inline constexpr int kExitUsage = 2;    // a wrong argument or an unusable directory

struct Run {
  std::optional<std::string> dir;  // nullopt: the current directory
  friend bool operator==(const Run&, const Run&) = default;
};
struct ShowHelp {
  friend bool operator==(const ShowHelp&, const ShowHelp&) = default;
};
struct ShowVersion {
  friend bool operator==(const ShowVersion&, const ShowVersion&) = default;
};
struct UsageError {
  std::string problem;  // without the program name or the hint
  friend bool operator==(const UsageError&, const UsageError&) = default;
};
using Action = std::variant<Run, ShowHelp, ShowVersion, UsageError>;

// `args` without the program name.
Action parse(std::span<const std::string_view> args);

// "quor: <problem> (see quor --help)" with a line feed, in the interface language.
std::string usage_error_line(std::string_view problem);

// The short usage for --help, in the interface language; ends with a line feed.
std::string help_text();

struct VersionInfo {
  std::string_view version;  // "0.1.0"
  std::string_view commit;   // the source's git commit, "" when not built from a checkout
  std::string_view libgit2;  // the linked libgit2's version, "1.5.1"
};
// "quor 0.1.0 (1a2b3c4d5e6f)\nlibgit2 1.5.1\n"; without the parenthesis when there is no
// commit.
std::string version_text(const VersionInfo& info);

// Makes `dir` the current directory, and PWD its absolute path, so that everything started
// from the program (the editor, git) agrees on where it is. The error says why in one line,
// the directory quoted: "cannot start in \"x\": No such file or directory".
Result<void> enter_start_dir(const std::string& dir);

enum class TerminalProblem { NotATerminal, DumbTerminal, NoTerminalName };
// Why the program cannot run full-screen here; nullopt when it can. `term` is $TERM
// (nullptr when unset).
std::optional<TerminalProblem> terminal_problem(bool stdin_is_terminal, bool stdout_is_terminal, const char* term);
// "quor: ..." with a line feed, in the interface language.
std::string terminal_problem_line(TerminalProblem problem);

}  // namespace quor::command_line
