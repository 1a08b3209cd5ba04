/*
 * Turns the argument list into one action and builds every line printed before the terminal is
 * used: help, version, usage errors and terminal problems. Each message is a pair of texts, and
 * i18n::t picks the one in the interface language. parse walks the arguments once. An option met
 * before "--" decides at once, and the other arguments fill the directory and then the first
 * surplus one. terminal_problem's result is turned into its line by terminal_problem_line.
 */
#include "core/command_line.h"

#include "core/i18n.h"
#include "core/quote.h"

namespace quor::command_line {
namespace {

using i18n::Text;

constexpr Text kUnknownOption{"unknown option ", "未知选项 "};
constexpr Text kTooManyPrefix{"too many arguments: ", "参数过多："};
constexpr Text kTooManySuffix{" (one directory at most)", "（最多一个目录）"};
constexpr Text kEmptyDir{"the directory name is empty", "目录名为空"};
constexpr Text kSeeHelp{" (see quor --help)", "（参见 quor --help）"};

constexpr Text kHelp{
    "Usage: quor [DIR]\n"
    "       quor --help | --version\n"
    "\n"
    "A full-screen terminal program for working in a git repository and its working\n"
    "directory: browse files, search, stage and review changes, push, and read the\n"
    "history. It starts in DIR, or in the current directory.\n"
    "\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Inside, h lists the keys and q quits. The manual: man quor\n",
    "用法: quor [目录]\n"
    "      quor --help | --version\n"
    "\n"
    "在 git 仓库及其工作目录中工作的全屏终端程序：浏览文件、搜索、暂存和查看更改、\n"
    "推送、阅读历史。在指定的目录中启动，未指定时在当前目录中启动。\n"
    "\n"
    "  -h, --help   显示此帮助并退出\n"
    "  --version    显示版本并退出\n"
    "\n"
    "程序中按 h 查看快捷键，按 q 退出。手册：man quor\n"};

constexpr Text kNotATerminal{"standard input and output must be a terminal", "标准输入和标准输出必须是终端"};
constexpr Text kDumbTerminal{
    "this terminal (TERM=dumb) cannot show a full-screen program; run quor in a terminal emulator",
    "此终端（TERM=dumb）无法显示全屏程序，请在终端模拟器中运行 quor"};
constexpr Text kNoTerminalName{
    "TERM is not set, so the kind of terminal is unknown; set it (for example TERM=xterm-256color)",
    "未设置 TERM，无法确定终端类型；请设置它（例如 TERM=xterm-256color）"};

// A lone "-" is not an option (size must exceed 1), so parse takes it as a directory name.
bool is_option(std::string_view a) { return a.size() > 1 && a[0] == '-'; }

}  // namespace

Action parse(std::span<const std::string_view> args) {
  std::optional<std::string> dir;
  std::optional<std::string> extra;
  bool options_end = false;
  for (std::string_view a : args) {
    // Once "--" has been seen, every argument, even "-x" or "--help", goes to the directory branch
    // below.
    if (!options_end && is_option(a)) {
      if (a == "--") {
        options_end = true;
      } else if (a == "--help" || a == "-h") {
        return ShowHelp{};
      } else if (a == "--version") {
        return ShowVersion{};
      } else {
        // The first unknown option ends parsing, so "--bogus --help" gives UsageError while
        // "--help --bogus" already returned ShowHelp.
        return UsageError{std::string(i18n::t(kUnknownOption)) + quote::quoted(a)};
      }
      continue;
    }
    // An empty argument is refused at once, even when it comes after the directory: `a ""` reports
    // the empty name, not too many arguments.
    if (a.empty()) return UsageError{std::string(i18n::t(kEmptyDir))};
    if (dir) {
      // Only the first surplus argument is kept for the message: "a b c" reports "b".
      if (!extra) extra = std::string(a);
      continue;
    }
    dir = std::string(a);
  }
  // Reported at the end: an option after the second directory (--help) still decides.
  if (extra) {
    return UsageError{std::string(i18n::t(kTooManyPrefix)) + quote::quoted(*extra) +
                      std::string(i18n::t(kTooManySuffix))};
  }
  return Run{std::move(dir)};
}

std::string usage_error_line(std::string_view problem) {
  return "quor: " + std::string(problem) + std::string(i18n::t(kSeeHelp)) + "\n";
}

std::string help_text() { return std::string(i18n::t(kHelp)); }

std::string version_text(const VersionInfo& info) {
  std::string s = "quor " + std::string(info.version);
  // With an empty commit the result is "quor 0.1.0\nlibgit2 1.5.1\n".
  if (!info.commit.empty()) s += " (" + std::string(info.commit) + ")";
  s += "\nlibgit2 " + std::string(info.libgit2) + "\n";
  return s;
}

std::optional<TerminalProblem> terminal_problem(bool stdin_is_terminal, bool stdout_is_terminal, const char* term) {
  // The checks run in this order, so piped output with TERM=dumb reports NotATerminal, not
  // DumbTerminal.
  if (!stdin_is_terminal || !stdout_is_terminal) return TerminalProblem::NotATerminal;
  if (term == nullptr || *term == '\0') return TerminalProblem::NoTerminalName;
  if (std::string_view(term) == "dumb") return TerminalProblem::DumbTerminal;
  return std::nullopt;
}

std::string terminal_problem_line(TerminalProblem problem) {
  // Starting from a real text means `text` is never null, even if the switch matches no case.
  const Text* text = &kNotATerminal;
  switch (problem) {
    case TerminalProblem::NotATerminal: text = &kNotATerminal; break;
    case TerminalProblem::DumbTerminal: text = &kDumbTerminal; break;
    case TerminalProblem::NoTerminalName: text = &kNoTerminalName; break;
  }
  return "quor: " + std::string(i18n::t(*text)) + "\n";
}

}  // namespace quor::command_line
