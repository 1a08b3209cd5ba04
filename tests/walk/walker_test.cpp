// The walker on real trees: which files it lists, compared with git's own listing where git
// has an opinion, and the rules of our own where it has none (.ignore files, links, errors).
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "walk/walker.h"
#include "walk_fixture.h"

namespace quor::walk {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::list;
using testing::TempTree;
using Files = std::vector<std::string>;

// Creates a repository in the tree, or in `in` when given. TempTree::git fails the test if git
// exits non-zero.
void git_init(const TempTree& t, const std::filesystem::path& in = {}) {
  t.git({"-c", "init.defaultBranch=main", "init", "-q"}, in);
}

// One tree: the files to write, each as a path relative to the tree plus its content. `visible` is
// the sorted list that both the walker and git must report.
struct TreeCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;  // path, content
  Files visible;
};

// In the first case, the top keep.tmp stays hidden because its negation lives in sub/.gitignore.
// "/x" hides only the top x, and "/y" only sub/y. In the second case, "!build/keep" cannot bring
// back a file inside the ignored build/. The unanchored "build/" also hides src/build.
const TreeCase kTreeCases[] = {
    {"a deeper .gitignore overrides a shallower one, and anchors to its own folder",
     {{".gitignore", "*.tmp\n/x\n"},
      {"sub/.gitignore", "!keep.tmp\n/y\n"},
      {"a.tmp", ""},
      {"keep.tmp", ""},
      {"sub/keep.tmp", ""},
      {"sub/b.tmp", ""},
      {"x", ""},
      {"sub/x", ""},
      {"y", ""},
      {"sub/y", ""}},
     {".gitignore", "sub/.gitignore", "sub/keep.tmp", "sub/x", "y"}},
    {"nothing below an ignored folder comes back",
     {{".gitignore", "build/\n!build/keep\n!build/sub/\n"},
      {"build/keep", ""},
      {"build/sub/x", ""},
      {"src/build/y", ""},
      {"src/a", ""}},
     {".gitignore", "src/a"}},
    {"ignore everything, then bring back folders and C files",
     {{".gitignore", "*\n!*/\n!*.c\n"}, {"a.c", ""}, {"a.h", ""}, {"d/b.c", ""}, {"d/e/c.c", ""}, {"d/b.h", ""}},
     {"a.c", "d/b.c", "d/e/c.c"}},
    {"folder-only lines skip files of the same name",
     {{".gitignore", "out/\nlog/*\n"}, {"out/a", ""}, {"d/out/b", ""}, {"x/out", ""}, {"log/a", ""}, {"d/log/b", ""}},
     {".gitignore", "d/log/b", "x/out"}},
    {"double-star forms",
     {{".gitignore", "**/deep.txt\nbuild/**\na/**/b.txt\n"},
      {"deep.txt", ""},
      {"x/y/deep.txt", ""},
      {"build/o1", ""},
      {"build/s/o2", ""},
      {"x/build/o3", ""},
      {"a/b.txt", ""},
      {"a/x/y/b.txt", ""},
      {"c/a/b.txt", ""}},
     {".gitignore", "c/a/b.txt", "x/build/o3"}},
    {"names that are not UTF-8 are matched byte by byte",
     {{".gitignore", "\xff*\n?.bin\n"},
      {"\xff"
       "a",
       ""},
      {"\xfe", ""},
      {"\xc3\xa9.bin", ""},
      {"x.bin", ""}},
     {".gitignore", "\xc3\xa9.bin", "\xfe"}},
};

// A fresh tree is built for each case. Both sides are compared with the same fixed list, so a
// wrong table entry shows up as git disagreeing.
TEST(Walker, ListsWhatGitListsAsUntrackedAndNotIgnored) {
  for (const TreeCase& c : kTreeCases) {
    SCOPED_TRACE(c.what);
    TempTree t;
    git_init(t);
    for (const auto& [path, content] : c.files) t.write(path, content);
    EXPECT_THAT(list(t.path()), ElementsAreArray(c.visible));
    EXPECT_THAT(t.git_visible_files(), ElementsAreArray(c.visible)) << "git disagrees";
  }
}

TEST(Walker, GitRulesApplyOnlyInsideARepository) {
  TempTree t;
  t.write(".gitignore", "*.x\n");
  t.write("a.x");
  t.write("proj/.gitignore", "*.y\n");
  t.write("proj/b.y");
  t.write("proj/c.x");
  // A .git folder holding only info/exclude is enough for the walker to treat proj as a
  // repository.
  t.write("proj/.git/info/exclude", "*.z\n");
  t.write("proj/d.z");
  // e.y sits outside proj, so proj's "*.y" line does not reach it.
  t.write("e.y");
  // Only proj is a repository: its .gitignore and exclude file apply inside it, the
  // .gitignore above it (outside any repository) nowhere.
  EXPECT_THAT(list(t.path()), ElementsAre(".gitignore", "a.x", "e.y", "proj/.gitignore", "proj/c.x"));
}

TEST(Walker, RepositoryInsideTheWalkStartsItsOwnRules) {
  TempTree t;
  git_init(t);
  t.write(".gitignore", "*.x\n");
  t.write("a.x");
  t.write("inner/a.x");
  t.write("inner/.gitignore", "*.y\n");
  t.write("inner/b.y");
  // inner becomes a repository of its own, so the outer "*.x" no longer reaches inner/a.x. inner's
  // own .gitignore and exclude file hide b.y and c.z.
  git_init(t, t.path() / "inner");
  t.write("inner/.git/info/exclude", "*.z\n");
  t.write("inner/c.z");
  const Files all = list(t.path());
  EXPECT_THAT(all, ElementsAre(".gitignore", "inner/.gitignore", "inner/a.x"));
  Files inner;
  for (const auto& f : all) {
    // substr(6) drops the six-byte "inner/" prefix, so the paths become relative to inner, as git
    // reports them there.
    if (f.rfind("inner/", 0) == 0) inner.push_back(f.substr(6));
  }
  EXPECT_EQ(inner, t.git_visible_files(t.path() / "inner")) << "git disagrees";
}

TEST(Walker, PrecedenceDotIgnoreThenGitignoreThenExcludeThenGlobal) {
  TempTree t;
  git_init(t);
  t.write(".gitignore", "*.log\n!x.a\n");
  t.write(".ignore", "!keep.log\n*.i\n");
  t.write("sub/.ignore", "!k.i\n");
  t.write(".git/info/exclude", "*.a\n!x.g\n");
  // The global ignore file goes in XDG_CONFIG_HOME/git/ignore, which TempTree points at its own
  // folder.
  TempTree::write_at(t.xdg() / "git" / "ignore", "*.g\n");
  for (const char* f : {"a.log", "keep.log", "x.a", "y.a", "x.g", "y.g", "z.i", "sub/k.i", "sub/z.i"}) { t.write(f); }
  // Each source overrides the ones after it. The .ignore "!keep.log" beats the .gitignore "*.log".
  // The .gitignore "!x.a" beats the exclude file's "*.a". The exclude file's "!x.g" beats the
  // global "*.g". sub/.ignore's "!k.i" beats the parent's "*.i", while sub/z.i stays hidden.
  EXPECT_THAT(list(t.path()), ElementsAre(".gitignore", ".ignore", "keep.log", "sub/.ignore", "sub/k.i", "x.a", "x.g"));
  // git knows no .ignore files: without them both agree.
  std::filesystem::remove(t.path() / ".ignore");
  std::filesystem::remove(t.path() / "sub" / ".ignore");
  // Here the expected list is whatever git gives rather than a fixed one.
  EXPECT_EQ(list(t.path()), t.git_visible_files());
}

TEST(Walker, DotIgnoreCanHideAFolderThatGitignoreWhitelists) {
  TempTree t;
  git_init(t);
  t.write(".gitignore", "!gen/\n");
  t.write(".ignore", "gen/\n");
  t.write("gen/a");
  t.write("b");
  // The .ignore line outranks the .gitignore negation of the same folder, so gen/a is hidden even
  // though git alone would list it.
  EXPECT_THAT(list(t.path()), ElementsAre(".gitignore", ".ignore", "b"));
}

TEST(Walker, IgnoreFilesOfParentFoldersApply) {
  TempTree t;
  git_init(t);
  t.write(".ignore", "*.p\n/sub/top.q\n");
  t.write(".gitignore", "gen/\n*.x\n/sub/only_here\n");
  for (const char* f : {"sub/a.p", "sub/top.q", "sub/c/top.q", "sub/gen/a", "sub/b.x", "sub/only_here",
                        "sub/c/only_here", "sub/keep"}) {
    t.write(f);
  }
  // The walk starts at sub, yet the parent's files still apply, and results are relative to sub.
  // Anchored lines count from the parent: "/sub/top.q" hides sub/top.q but not sub/c/top.q.
  EXPECT_THAT(list(t.path() / "sub"), ElementsAre("c/only_here", "c/top.q", "keep"));
  std::filesystem::remove(t.path() / ".ignore");
  // Once .ignore is removed, "*.p" no longer applies, and both sides must then list sub/a.p.
  EXPECT_THAT(list(t.path() / "sub"), t.git_visible_files(t.path() / "sub")) << "git disagrees";
}

TEST(Walker, GlobalExcludesFile) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> home_files;  // relative to the temp root
    bool unset_xdg;
    Files visible;
  };
  // The cases trace the lookup order. First, the XDG ignore file hides c.xdg. With XDG_CONFIG_HOME
  // unset, ~/.config/git/ignore hides a.home. A core.excludesFile setting replaces the default
  // file, so c.xdg reappears and b.mine goes. When both configurations set it, ~/.gitconfig's
  // value is the one used.
  const Case cases[] = {
      {"the XDG default", {{"xdg/git/ignore", "*.xdg\n"}}, false, {"a.home", "b.mine"}},
      {"~/.config/git/ignore without XDG_CONFIG_HOME",
       {{"home/.config/git/ignore", "*.home\n"}},
       true,
       {"b.mine", "c.xdg"}},
      {"core.excludesFile from ~/.gitconfig, ~ expanded, replacing the default",
       {{"xdg/git/ignore", "*.xdg\n"},
        {"home/.gitconfig", "[core]\n\texcludesFile = ~/mine\n"},
        {"home/mine", "*.mine\n"}},
       false,
       {"a.home", "c.xdg"}},
      {"~/.gitconfig wins over the XDG configuration",
       {{"xdg/git/config", "[core]\nexcludesfile = ~/other\n"},
        {"home/.gitconfig", "[core]\nexcludesfile = ~/mine\n"},
        {"home/other", "*.home\n"},
        {"home/mine", "*.mine\n"}},
       false,
       {"a.home", "c.xdg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree t;
    git_init(t);
    for (const char* f : {"a.home", "b.mine", "c.xdg"}) t.write(f);
    // home_files are written below the temporary root, so "home/..." lands in HOME and "xdg/..."
    // in XDG_CONFIG_HOME.
    for (const auto& [rel, content] : c.home_files) TempTree::write_at(t.root() / rel, content);
    std::optional<testing::EnvVar> no_xdg;
    // no_xdg is declared after t, so it is destroyed first. It restores t's value before t's
    // destructor restores the original environment.
    if (c.unset_xdg) no_xdg.emplace("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_THAT(list(t.path()), ElementsAreArray(c.visible));
    EXPECT_THAT(t.git_visible_files(), ElementsAreArray(c.visible)) << "git disagrees";
  }
}

TEST(Walker, GlobalExcludesFileIsNotUsedOutsideARepository) {
  TempTree t;
  TempTree::write_at(t.xdg() / "git" / "ignore", "*.xdg\n");
  t.write("a.xdg");
  // There is no git_init here: outside a repository the global file is not read, so a.xdg stays
  // listed.
  EXPECT_THAT(list(t.path()), ElementsAre("a.xdg"));
}

TEST(Walker, LinksAreNeverFollowedNorListed) {
  TempTree t;
  t.write("real/f");
  t.symlink("real", "to_dir");
  t.symlink("real/f", "to_file");
  t.symlink(".", "real/loop");
  t.symlink("/", "to_root");
  t.symlink("missing", "dangling");
  // The links point to a folder, to a file, to a parent (a loop), to the filesystem root, and to
  // nothing. None is listed or entered, so only the real file appears.
  EXPECT_THAT(list(t.path()), ElementsAre("real/f"));
}

TEST(Walker, RootGivenThroughALinkIsWalked) {
  TempTree t;
  t.write("real/f");
  t.symlink("tree/real", "../link");
  // The link sits beside the tree and points into it. A link given as the root is walked, even
  // though links found during the walk are not.
  EXPECT_THAT(list(t.root() / "link"), ElementsAre("f"));
}

TEST(Walker, DotGitIsPrunedButItsNeighboursAreKept) {
  TempTree t;
  git_init(t);
  t.write(".gitignore");
  t.write(".gitmodules");
  t.write(".github/workflows/ci.yml");
  t.write(".gitattributes");
  t.write("sub/.git", "gitdir: ../.git/modules/sub\n");
  t.write("sub/f");
  // Only an entry named exactly .git is left out, whether a folder or, as in sub, a file. Names
  // that merely start with .git are listed.
  EXPECT_THAT(list(t.path()),
              ElementsAre(".gitattributes", ".github/workflows/ci.yml", ".gitignore", ".gitmodules", "sub/f"));
}

TEST(Walker, HiddenEntriesCanBeLeftOut) {
  TempTree t;
  t.write(".hidden/a");
  t.write(".h");
  t.write("v/.w");
  t.write("v/x");
  WalkOptions o;
  o.root = t.path();
  EXPECT_THAT(*list_files(o), ElementsAre(".h", ".hidden/a", "v/.w", "v/x"));
  o.hidden = false;
  // Hidden entries are listed by default. With hidden set to false, every name starting with a dot
  // is dropped, and a hidden folder takes everything below it with it.
  EXPECT_THAT(*list_files(o), ElementsAre("v/x"));
}

TEST(Walker, ResultIsSortedBytewise) {
  TempTree t;
  for (const char* f : {"a/b", "a-c", "a.d",
                        "\xff"
                        "z",
                        "B", "a/a/z", "a0"})
    t.write(f);
  // The sort compares raw bytes over the whole path. Uppercase B comes before lowercase names, and
  // '-' and '.' come before '/'. '/' comes before '0', so the a/ entries sit between a.d and a0.
  // The name starting with byte 0xff comes last. Three threads must still give this exact order.
  EXPECT_THAT(list(t.path(), 3), ElementsAre("B", "a-c", "a.d", "a/a/z", "a/b", "a0",
                                             "\xff"
                                             "z"));
}

TEST(Walker, RootThatIsNotAFolderIsAnError) {
  TempTree t;
  t.write("file");
  for (const auto& root : {t.path() / "file", t.path() / "missing"}) {
    WalkOptions o;
    o.root = root;
    // A regular file and a missing path both make list_files and walk fail, instead of returning
    // an empty list.
    EXPECT_FALSE(list_files(o).ok()) << root;
    EXPECT_FALSE(walk(o, [](const WalkedFile&) { return true; }).ok()) << root;
  }
}

// Runs list_files as another user when the tests run as root, who could read the folder anyway.
Files list_as_unprivileged(const std::filesystem::path& root) {
  // For a user other than root, the folder's permissions already deny access, so the plain list is
  // enough.
  if (::geteuid() != 0) return list(root);
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // The group id is changed before the user id, because after setuid the process may no longer
    // change its group. Each exit code names the step that failed.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    WalkOptions o;
    o.root = root;
    auto files = list_files(o);
    if (!files) ::_exit(3);
    std::string out;
    for (const auto& f : *files) out += f + '\n';
    const bool ok = ::write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
    ::_exit(ok ? 0 : 4);
  }
  ::close(fds[1]);
  std::string out;
  char buf[512];
  // The parent reads until end of file, which comes once the child has exited and its write end is
  // closed.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "child status " << st;
  Files files;
  for (std::size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1) {
    files.push_back(out.substr(at, nl - at));
  }
  return files;
}

TEST(Walker, UnreadableFolderIsSkipped) {
  TempTree t;
  ::chmod(t.root().c_str(), 0755);
  t.write("a/x");
  t.write("locked/y");
  t.write("z");
  ::chmod((t.path() / "locked").c_str(), 0);
  EXPECT_THAT(list_as_unprivileged(t.path()), ElementsAre("a/x", "z"));
}

TEST(Walker, CancelFlagEndsTheWalk) {
  TempTree t;
  for (int i = 0; i < 50; ++i) t.write("d" + std::to_string(i % 5) + "/f" + std::to_string(i));
  std::atomic<bool> cancel{true};
  WalkOptions o;
  o.root = t.path();
  o.cancel = &cancel;
  auto files = list_files(o);
  ASSERT_FALSE(files.ok());
  // With the flag already set when the walk starts, list_files fails with the message "cancelled"
  // instead of returning a partial list.
  EXPECT_EQ(files.error().message, "cancelled");

  cancel = false;
  o.threads = 1;
  int calls = 0;
  auto end = walk(o, [&](const WalkedFile&) {
    ++calls;
    cancel = true;
    return true;
  });
  ASSERT_TRUE(end.ok());
  // With one thread and the flag raised during the first visit, walk reports Cancelled rather than
  // an error, and no second visit follows.
  EXPECT_EQ(*end, WalkEnd::Cancelled);
  EXPECT_EQ(calls, 1);
}

TEST(Walker, VisitorReturningFalseStopsTheWalk) {
  TempTree t;
  for (int i = 0; i < 50; ++i) t.write("d" + std::to_string(i % 5) + "/f" + std::to_string(i));
  WalkOptions o;
  o.root = t.path();
  o.threads = 1;
  int calls = 0;
  // The visitor returns true twice and false on the third call. The walk then ends Stopped after
  // exactly three calls.
  auto end = walk(o, [&](const WalkedFile&) { return ++calls < 3; });
  ASSERT_TRUE(end.ok());
  EXPECT_EQ(*end, WalkEnd::Stopped);
  EXPECT_EQ(calls, 3);
}

TEST(Walker, VisitorGetsOpenablePathAndRelativePath) {
  TempTree t;
  t.write("d/e/f.txt", "content");
  WalkOptions o;
  o.root = t.path().native() + "/";  // a trailing slash is not doubled
  Files seen;
  auto end = walk(o, [&](const WalkedFile& f) {
    seen.push_back(std::string(f.path) + "|" + std::string(f.rel));
    // f.path is a view whose next byte is a NUL, so data() can be handed straight to C calls such
    // as access.
    EXPECT_EQ(f.path.data()[f.path.size()], '\0');
    EXPECT_EQ(::access(f.path.data(), R_OK), 0);
    return true;
  });
  ASSERT_TRUE(end.ok());
  EXPECT_EQ(*end, WalkEnd::Finished);
  // path is the root joined to rel by a single slash. rel is relative to the root and has no
  // leading slash.
  EXPECT_THAT(seen, ElementsAre((t.path() / "d/e/f.txt").native() + "|d/e/f.txt"));
}

}  // namespace
}  // namespace quor::walk
