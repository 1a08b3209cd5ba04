// The command line: every spelling the parser sees, the lines it prints, the checks made
// before the terminal is touched, and entering the start directory on a real tree.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_line.h"
#include "core/i18n.h"
#include "env_fixture.h"

namespace quor {
namespace {

namespace cl = command_line;

// Fixes English for the lifetime of the object and clears the forced language afterwards, because
// the expected messages below are English.
struct English {
  English() { i18n::set_lang_for_testing(i18n::Lang::English); }
  ~English() { i18n::set_lang_for_testing(std::nullopt); }
};

cl::Action parse(std::vector<std::string_view> args) { return cl::parse(args); }

// The cases show the rules. Arguments are read left to right, and the first one that decides
// (help, version or an unknown option) wins. "--" turns every later word into a name. Too many
// directories is reported only when nothing decided first, and the message names the second one.
// An empty name is an error even after "--".
TEST(CommandLine, ParseDecidesOneActionForEverySpelling) {
  English en;
  const struct {
    std::vector<std::string_view> args;
    cl::Action want;
  } cases[] = {
      {{}, cl::Run{}},
      {{"src"}, cl::Run{"src"}},
      {{"/"}, cl::Run{"/"}},
      {{"-"}, cl::Run{"-"}},  // a lone hyphen is a name, not an option
      {{"--", "-odd"}, cl::Run{"-odd"}},
      {{"--", "--help"}, cl::Run{"--help"}},
      {{"src", "--"}, cl::Run{"src"}},
      {{"--"}, cl::Run{}},
      {{"--help"}, cl::ShowHelp{}},
      {{"-h"}, cl::ShowHelp{}},
      {{"--version"}, cl::ShowVersion{}},
      {{"src", "--version"}, cl::ShowVersion{}},
      {{"--help", "--bogus"}, cl::ShowHelp{}},  // the first that decides wins
      {{"--version", "--help"}, cl::ShowVersion{}},
      {{"a", "b", "--help"}, cl::ShowHelp{}},  // too many is found only at the end
      {{"--bogus", "--help"}, cl::UsageError{"unknown option \"--bogus\""}},
      {{"-x"}, cl::UsageError{"unknown option \"-x\""}},
      {{"--help=1"}, cl::UsageError{"unknown option \"--help=1\""}},
      {{"-hv"}, cl::UsageError{"unknown option \"-hv\""}},
      {{"--Version"}, cl::UsageError{"unknown option \"--Version\""}},
      {{"-\x1b[2J"}, cl::UsageError{"unknown option \"-\\u{1b}[2J\""}},  // no escape reaches the terminal
      {{"a", "b"}, cl::UsageError{"too many arguments: \"b\" (one directory at most)"}},
      {{"a", "b", "c"}, cl::UsageError{"too many arguments: \"b\" (one directory at most)"}},
      {{""}, cl::UsageError{"the directory name is empty"}},
      {{"--", ""}, cl::UsageError{"the directory name is empty"}},
  };
  // Each argument is shown in brackets on failure, so empty strings stay visible: {"--", ""}
  // prints "[--][]".
  for (const auto& c : cases) {
    std::string shown;
    for (auto a : c.args) shown += "[" + std::string(a) + "]";
    EXPECT_EQ(parse(c.args), c.want) << shown;
  }
}

// Every line printed for the user starts with "quor: " and ends with exactly one newline. The
// terminal lines are checked for every problem in both languages.
TEST(CommandLine, LinesForTheUserNameTheProgramAndEndTheLine) {
  English en;
  EXPECT_EQ(cl::usage_error_line("unknown option \"-x\""), "quor: unknown option \"-x\" (see quor --help)\n");
  EXPECT_EQ(cl::terminal_problem_line(cl::TerminalProblem::NotATerminal),
            "quor: standard input and output must be a terminal\n");
  for (auto p :
       {cl::TerminalProblem::NotATerminal, cl::TerminalProblem::DumbTerminal, cl::TerminalProblem::NoTerminalName}) {
    for (auto lang : {i18n::Lang::English, i18n::Lang::Chinese}) {
      // This overrides the language fixed by en; en's destructor still clears it when the test
      // ends.
      i18n::set_lang_for_testing(lang);
      const std::string line = cl::terminal_problem_line(p);
      EXPECT_TRUE(line.starts_with("quor: ")) << line;
      // The first newline being at size()-1 means the text is one line ending in its only newline.
      EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line: " << line;
    }
  }
  i18n::set_lang_for_testing(i18n::Lang::Chinese);
  const std::string chinese = cl::help_text();
  i18n::set_lang_for_testing(i18n::Lang::English);
  const std::string help = cl::help_text();
  // Different help in the two languages shows that the help is translated. The English text must
  // name the usage line, both options and the manual page.
  EXPECT_NE(chinese, help);
  for (std::string_view want : {"Usage: quor [DIR]", "--help", "--version", "man quor"})
    EXPECT_NE(help.find(want), std::string::npos) << want;
  EXPECT_TRUE(help.ends_with("\n"));
}

// The commit appears in parentheses only when it is non-empty, and a "-dirty" suffix is passed
// through unchanged. The libgit2 version always gets its own second line.
TEST(CommandLine, VersionNamesTheCommitOnlyWhenThereIsOne) {
  EXPECT_EQ(cl::version_text({.version = "0.1.0", .commit = "1a2b3c4d5e6f", .libgit2 = "1.5.1"}),
            "quor 0.1.0 (1a2b3c4d5e6f)\nlibgit2 1.5.1\n");
  EXPECT_EQ(cl::version_text({.version = "0.1.0", .commit = "1a2b3c4d5e6f-dirty", .libgit2 = "1.7.2"}),
            "quor 0.1.0 (1a2b3c4d5e6f-dirty)\nlibgit2 1.7.2\n");
  EXPECT_EQ(cl::version_text({.version = "0.1.0", .commit = "", .libgit2 = "1.5.1"}), "quor 0.1.0\nlibgit2 1.5.1\n");
}

// terminal_problem takes whether input and output are terminals and the value of TERM (null when
// unset). The streams are checked before TERM, so NotATerminal wins even when TERM is "dumb" or
// unset. Only the exact name "dumb" counts, and an empty TERM is treated like an unset one.
TEST(CommandLine, TerminalProblemComesFromTheStreamsFirstThenTerm) {
  using P = cl::TerminalProblem;
  const struct {
    bool in, out;
    const char* term;
    std::optional<P> want;
  } cases[] = {
      {true, true, "xterm-256color", std::nullopt},
      {true, true, "linux", std::nullopt},
      {true, true, "dumber", std::nullopt},  // only the exact name means no addressing
      {true, true, "dumb", P::DumbTerminal},
      {true, true, "", P::NoTerminalName},
      {true, true, nullptr, P::NoTerminalName},
      {false, true, "xterm", P::NotATerminal},
      {true, false, "xterm", P::NotATerminal},
      {false, false, "dumb", P::NotATerminal},  // the unchanged error keeps its precedence
      {true, false, nullptr, P::NotATerminal},
  };
  // The two flags print as 1 or 0, and a null TERM is shown as "(unset)" so that no null pointer
  // is streamed.
  for (const auto& c : cases)
    EXPECT_EQ(cl::terminal_problem(c.in, c.out, c.term), c.want) << c.in << c.out << (c.term ? c.term : "(unset)");
}

// chdir() is process-wide: each case goes back where it started.
struct Tree {
  std::filesystem::path root;
  // The member initialiser captures the directory before any chdir in the test body, and the
  // destructor returns to it.
  std::filesystem::path was = std::filesystem::current_path();
  testing::ScopedEnv env;
  Tree() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quor-cl-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
    // canonical resolves any links in the temporary path, so comparisons with current_path() and
    // with canonical results below see the same spelling.
    root = std::filesystem::canonical(tmpl);
    std::filesystem::create_directories(root / "dir" / "sub");
    std::ofstream(root / "file.txt") << "x";
    // "link" points at dir, so entering through it must end at the resolved root/dir, not at
    // root/link.
    std::filesystem::create_directory_symlink(root / "dir", root / "link");
    // PWD is set to the starting directory, so a failed enter_start_dir can be seen to leave it
    // untouched.
    env.set("PWD", was.string());
  }
  // The destructor leaves root before removing it, so the process is not left in a deleted
  // directory. The error_code overload keeps a failed removal from throwing out of a destructor.
  ~Tree() {
    std::filesystem::current_path(was);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

// Each relative path gets a fresh tree. Both the working directory and PWD must equal the
// canonical target, e.g. "dir/sub/.." and "link" both end at root/dir.
TEST(CommandLine, EnterStartDirMovesThereAndSetsPwd) {
  English en;
  for (const char* rel : {"dir", "dir/sub", "dir/sub/..", "link"}) {
    Tree t;
    ASSERT_EQ(::chdir(t.root.c_str()), 0);
    auto r = cl::enter_start_dir(rel);
    ASSERT_TRUE(r) << rel << ": " << r.error().message;
    const auto want = std::filesystem::canonical(t.root / rel);
    EXPECT_EQ(std::filesystem::current_path(), want) << rel;
    EXPECT_EQ(std::string(::getenv("PWD")), want.string()) << rel;
  }
}

// A failure gives "cannot start in \"<dir>\": " followed by the system's error text, and leaves
// both the working directory and PWD where they were.
TEST(CommandLine, EnterStartDirSaysWhyItCannotAndStaysWhereItWas) {
  English en;
  Tree t;
  ASSERT_EQ(::chdir(t.root.c_str()), 0);
  const struct {
    std::string dir, want;
  } cases[] = {
      {"missing", "cannot start in \"missing\": No such file or directory"},
      {"file.txt", "cannot start in \"file.txt\": Not a directory"},
      {"file.txt/x", "cannot start in \"file.txt/x\": Not a directory"},
  };
  for (const auto& c : cases) {
    auto r = cl::enter_start_dir(c.dir);
    ASSERT_FALSE(r) << c.dir;
    EXPECT_EQ(r.error().message, c.want);
    EXPECT_EQ(std::filesystem::current_path(), t.root) << c.dir;
    EXPECT_EQ(std::string(::getenv("PWD")), t.was.string()) << c.dir;
  }
  // A folder that can be entered but not listed would start as an empty tree; root reads
  // every folder, so this case exists only for other users.
  if (::geteuid() != 0) {
    std::filesystem::create_directory(t.root / "nolist");
    // Only the search bit is left on, so the folder can be entered but not read. enter_start_dir
    // must refuse it with Permission denied, and full rights are restored afterwards so that Tree
    // can delete it.
    ASSERT_EQ(::chmod((t.root / "nolist").c_str(), S_IXUSR), 0);
    auto r = cl::enter_start_dir("nolist");
    EXPECT_FALSE(r);
    // EXPECT_FALSE does not stop the test, so the guard keeps error() from being called on a
    // success.
    if (!r) { EXPECT_EQ(r.error().message, "cannot start in \"nolist\": Permission denied"); }
    ::chmod((t.root / "nolist").c_str(), S_IRWXU);
  }
}

}  // namespace
}  // namespace quor
