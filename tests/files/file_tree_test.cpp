// The file tree model on real directory trees and git repositories made with the git command.
#include "files/file_tree.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gitfix/git_fixture.h"

namespace quor::files {
namespace {

namespace fs = std::filesystem;
using gitfix::TempRepo;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One row as text: indentation by depth, "/" after a folder, "-" after an open one, then the
// marker. "  ui/- ●" is an open folder at depth 1 with changes below.
std::vector<std::string> rows(const FileTree& t) {
  std::vector<std::string> out;
  for (const TreeEntry& e : t.entries()) {
    std::string s(e.depth * 2, ' ');
    s += e.name;
    if (e.is_dir) s += e.is_expanded ? "/-" : "/";
    if (e.git_status) {
      s += ' ';
      s += *e.git_status == kFolderMarker ? std::string("\u25CF") : std::string(1, char(*e.git_status));
    }
    out.push_back(std::move(s));
  }
  return out;
}

// What the app does after a change: ask the worker, install its answer.
bool refresh(FileTree& t, std::optional<fs::path> target) {
  return t.install(build_file_tree_payload(t.make_request(std::move(target))));
}
bool refresh(FileTree& t) { return refresh(t, t.selected_path()); }

std::size_t row_of(const FileTree& t, const std::string& path) {
  for (std::size_t i = 0; i < t.entries().size(); ++i) {
    if (t.entries()[i].path == path) return i;
  }
  ADD_FAILURE() << "no row " << path;
  return t.entries().size();
}

void expand(FileTree& t, const std::string& path) {
  t.toggle_expand(row_of(t, path));
  refresh(t);
}

// The status lists of the fixture, from git's porcelain output.
git::StatusLists status_of(TempRepo& r) {
  git::StatusLists s;
  const std::string out = r.git("status", "--porcelain=v1", "-z", "-uall");
  auto kind = [](char c) -> std::optional<git::FileStatus> {
    switch (c) {
      case 'M':
      case 'T': return git::FileStatus::Modified;
      case 'A': return git::FileStatus::Added;
      case 'D': return git::FileStatus::Deleted;
      case 'R': return git::FileStatus::Renamed;
      default: return std::nullopt;
    }
  };
  for (std::size_t i = 0; i < out.size();) {
    const std::size_t end = out.find('\0', i);
    const char x = out[i], y = out[i + 1];
    std::string path = out.substr(i + 3, end - i - 3);
    i = end + 1;
    if (x == 'R' || x == 'C') i = out.find('\0', i) + 1;  // the old name follows
    if (x == '?') {
      s.unstaged.push_back({path, 0, 0, git::FileStatus::Untracked});
      continue;
    }
    if (auto k = kind(x)) s.staged.push_back({path, 0, 0, *k});
    if (auto k = kind(y)) s.unstaged.push_back({path, 0, 0, *k});
  }
  return s;
}

// Names in the order the file system lists them.
std::vector<std::string> listing_order(const fs::path& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  while (const dirent* e = ::readdir(d)) out.emplace_back(e->d_name);
  ::closedir(d);
  return out;
}

TEST(FileTree, OrderFoldersFirstThenLowerCasedNamesWithoutDotGit) {
  TempRepo r;  // has .git
  for (const char* f : {"b", "A", "a", "b.txt", ".gitignore", ".env",
                        "\xC3\x89"
                        "bc",
                        "\xC3\xA9"
                        "ab"}) {
    r.write(f, "x\n");
  }
  r.write("Z/z.txt", "z\n");
  r.write(".github/ci.yml", "c\n");

  FileTree t(r.path());
  // "A" and "a" are equal after lower-casing: they keep the file system's order.
  std::vector<std::string> aa;
  for (const std::string& n : listing_order(r.path())) {
    if (n == "A" || n == "a") aa.push_back(n);
  }
  ASSERT_EQ(aa.size(), 2u);
  EXPECT_THAT(rows(t), ElementsAre(".github/", "Z/", ".env", ".gitignore", aa[0], aa[1], "b", "b.txt",
                                   "\xC3\xA9"
                                   "ab",
                                   "\xC3\x89"
                                   "bc"));
  EXPECT_EQ(t.selected(), 0u);
  EXPECT_EQ(t.selected_path(), fs::path(".github"));
}

TEST(FileTree, ExpandCollapseKeepsNestedFoldersOpenAndRevealSelectsTheTarget) {
  TempRepo r;
  r.write("src/ui/view.cpp", "");
  r.write("src/main.cpp", "");
  r.write("a/b/c.txt", "");
  r.write("top.txt", "");
  FileTree t(r.path());
  EXPECT_THAT(rows(t), ElementsAre("a/", "src/", "top.txt"));

  expand(t, "src");
  expand(t, "src/ui");
  EXPECT_THAT(rows(t), ElementsAre("a/", "src/-", "  ui/-", "    view.cpp", "  main.cpp", "top.txt"));
  EXPECT_EQ(t.entries()[row_of(t, "src/ui/view.cpp")].depth, 2u);

  expand(t, "src");  // closes src only
  EXPECT_THAT(rows(t), ElementsAre("a/", "src/", "top.txt"));
  expand(t, "src");
  EXPECT_THAT(rows(t), ElementsAre("a/", "src/-", "  ui/-", "    view.cpp", "  main.cpp", "top.txt"));

  // Toggling a file or a row past the end does nothing.
  const auto before = t.expanded();
  t.toggle_expand(row_of(t, "top.txt"));
  t.toggle_expand(99);
  EXPECT_EQ(t.expanded(), before);

  t.reveal("a/b/c.txt");
  EXPECT_EQ(t.selected_path(), fs::path("a"));  // not listed yet: unchanged until the walk
  EXPECT_TRUE(refresh(t, fs::path("a/b/c.txt")));
  EXPECT_EQ(t.selected_path(), fs::path("a/b/c.txt"));
  EXPECT_THAT(rows(t),
              ElementsAre("a/-", "  b/-", "    c.txt", "src/-", "  ui/-", "    view.cpp", "  main.cpp", "top.txt"));

  t.reveal("src/main.cpp");  // already listed: selected at once
  EXPECT_EQ(t.selected_path(), fs::path("src/main.cpp"));

  t.collapse_all();
  refresh(t, t.entries().empty() ? std::nullopt : std::optional(t.entries()[0].path));
  EXPECT_THAT(rows(t), ElementsAre("a/", "src/", "top.txt"));
  EXPECT_EQ(t.selected(), 0u);
}

TEST(FileTree, KeysCompareComponentByComponent) {
  EXPECT_EQ(path_key("a//b/"), "a/b");
  EXPECT_EQ(path_key("./a/./b"), "a/b");
  EXPECT_EQ(path_key("."), "");
  EXPECT_EQ(path_key("/abs/x"), "/abs/x");

  TempRepo r;
  r.write("a/b/c.txt", "");
  FileTree t(r.path());
  t.reveal("./a//b/c.txt");
  refresh(t, fs::path("a/b/./c.txt"));
  EXPECT_EQ(t.selected_path(), fs::path("a/b/c.txt"));
}

TEST(FileTree, MarkersOnFilesAndEveryFolderAboveThem) {
  TempRepo r;
  r.write("dir/sub/f.txt", "1\n");
  r.write("dir/g.txt", "1\n");
  r.write("gone/x.txt", "1\n");
  r.write("gone/keep.txt", "1\n");
  r.write("old.txt", "1\n");
  r.write("clean/c.txt", "1\n");
  r.commit_all("base");
  r.write("dir/sub/f.txt", "2\n");  // modified
  r.write("dir/new.txt", "n\n");
  r.git("add", "dir/new.txt");
  r.write("dir/new.txt", "n2\n");         // staged A, then modified: shows A
  r.remove("gone/x.txt");                 // deleted: no row, its folder marked
  r.git("mv", "old.txt", "renamed.txt");  // R
  r.write("u.txt", "u\n");                // untracked

  FileTree t(r.path());
  const git::StatusLists s = status_of(r);
  t.refresh_git_statuses(s.staged, s.unstaged);
  expand(t, "dir");
  expand(t, "dir/sub");
  expand(t, "gone");
  EXPECT_THAT(rows(t), ElementsAre("clean/", "dir/- \u25CF", "  sub/- \u25CF", "    f.txt M", "  g.txt", "  new.txt A",
                                   "gone/- \u25CF", "  keep.txt", "renamed.txt R", "u.txt U"));

  // A status that arrives while a walk runs wins over the request's copy.
  auto build = build_file_tree_payload(t.make_request(t.selected_path()));
  r.commit_all("all");
  const git::StatusLists none = status_of(r);
  t.refresh_git_statuses(none.staged, none.unstaged);
  t.install(std::move(build));
  for (const TreeEntry& e : t.entries()) EXPECT_FALSE(e.git_status) << e.path;
}

TEST(FileTree, SymbolicLinksToFoldersOpenAndBrokenOnesAreFiles) {
  TempRepo r;
  r.write("real/inside.txt", "");
  r.symlink("real", "to_real");
  r.symlink("missing/target", "dangling");
  r.symlink("loop_b", "loop_a");
  r.symlink("loop_a", "loop_b");
  r.symlink("self", "self");
  r.symlink(".", "here");

  FileTree t(r.path());
  EXPECT_THAT(rows(t), ElementsAre("here/", "real/", "to_real/", "dangling", "loop_a", "loop_b", "self"));
  expand(t, "to_real");
  expand(t, "here");  // a link to its own folder opens one level at a time
  EXPECT_THAT(rows(t),
              ElementsAre("here/-", "  here/", "  real/", "  to_real/", "  dangling", "  loop_a", "  loop_b", "  self",
                          "real/", "to_real/-", "  inside.txt", "dangling", "loop_a", "loop_b", "self"));
  // Toggling a link that is not a folder does nothing.
  t.toggle_expand(row_of(t, "dangling"));
  EXPECT_EQ(t.expanded().count("dangling"), 0u);
}

// Runs `body` where permissions apply: as is for an ordinary user, in a child process that
// became "nobody" when the tests run as root. Returns what `body` returned.
bool where_permissions_apply(const TempRepo& r, const std::function<bool()>& body) {
  if (::geteuid() != 0) return body();
  // "nobody" must reach the tree: open the temporary folders to others (read-only).
  ::chmod(r.root().c_str(), 0755);
  ::chmod(r.path().c_str(), 0755);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FileTree, UnreadableOrVanishedFolderHasNoRows) {
  TempRepo r;
  r.write("locked/secret.txt", "");
  r.write("open/a.txt", "");
  r.write("z.txt", "");
  ::chmod((r.path() / "open").c_str(), 0755);
  ::chmod((r.path() / "open/a.txt").c_str(), 0644);
  ::chmod((r.path() / "z.txt").c_str(), 0644);
  ::chmod((r.path() / "locked").c_str(), 0);

  const bool ok = where_permissions_apply(r, [&] {
    FileTree t(r.path());
    t.toggle_expand(0);  // locked
    t.toggle_expand(1);  // open
    refresh(t);
    const auto got = rows(t);
    const std::vector<std::string> want = {"locked/-", "open/-", "  a.txt", "z.txt"};
    EXPECT_EQ(got, want);
    return got == want;
  });
  ::chmod((r.path() / "locked").c_str(), 0755);
  EXPECT_TRUE(ok);

  // An expanded folder removed before the walk.
  FileTree t(r.path());
  expand(t, "open");
  r.remove("open");
  refresh(t);
  EXPECT_THAT(rows(t), ElementsAre("locked/", "z.txt"));
}

TEST(FileTree, NamesThatAreNotTextKeepTheirBytesInThePath) {
  TempRepo r;
  const std::string latin1 = "caf\xE9.txt", esc = "red\x1b[31m.txt", nl = "two\nlines.txt";
  for (const std::string& n : {latin1, esc, nl}) r.write(n, "x\n");

  FileTree t(r.path());
  ASSERT_EQ(t.entries().size(), 3u);
  std::vector<std::string> names;
  for (const TreeEntry& e : t.entries()) {
    names.push_back(e.name);
    struct stat st;
    EXPECT_EQ(::stat((r.path() / e.path).c_str(), &st), 0) << e.name;  // the bytes open it
  }
  EXPECT_THAT(names, ElementsAre("caf\uFFFD.txt", "red\u241B[31m.txt", "two\u240Alines.txt"));
  EXPECT_EQ(t.entries()[0].path, latin1);
}

TEST(FileTree, SelectionFollowsItsPathAcrossRebuilds) {
  TempRepo r;
  r.write("m.txt", "");
  r.write("n.txt", "");
  r.write("z.txt", "");
  FileTree t(r.path());
  t.select(row_of(t, "m.txt"));

  // Rows inserted above: the same path stays selected, no new preview.
  r.write("a1.txt", "");
  r.write("a2.txt", "");
  EXPECT_FALSE(refresh(t));
  EXPECT_EQ(t.selected_path(), fs::path("m.txt"));

  // The user moves while the walk runs: their row wins over the request's target.
  TreeRequest req = t.make_request(t.selected_path());  // m.txt
  t.move_selection(+1);                                 // n.txt
  r.write("a0.txt", "");
  EXPECT_FALSE(t.install(build_file_tree_payload(req)));
  EXPECT_EQ(t.selected_path(), fs::path("n.txt"));

  // ... unless their row is gone by then: the request's target.
  req = t.make_request(t.selected_path());  // n.txt
  t.move_selection(+1);                     // z.txt
  r.remove("z.txt");
  EXPECT_TRUE(t.install(build_file_tree_payload(req)));
  EXPECT_EQ(t.selected_path(), fs::path("n.txt"));

  // The selected row is deleted: the index is kept, clamped.
  t.select(row_of(t, "n.txt"));  // the last row
  r.remove("n.txt");
  EXPECT_TRUE(refresh(t));
  EXPECT_EQ(t.selected_path(), fs::path("m.txt"));

  // Nothing selected stays so.
  t.select(99);
  EXPECT_FALSE(refresh(t));
  EXPECT_FALSE(t.selected_path());
  EXPECT_EQ(t.selected(), t.entries().size());
}

TEST(FileTree, EmptyTreeSelectsNothing) {
  TempRepo r;  // nothing but .git
  FileTree t(r.path());
  EXPECT_THAT(t.entries(), IsEmpty());
  EXPECT_EQ(t.selected(), 0u);
  EXPECT_FALSE(t.selected_path());
  t.move_selection(1);
  EXPECT_EQ(t.selected(), 0u);

  FileTree missing(r.path() / "no-such-folder");
  EXPECT_THAT(missing.entries(), IsEmpty());
}

TEST(FileTree, MoveSelection) {
  TempRepo r;
  for (int i = 0; i < 25; ++i) r.write("f" + std::to_string(100 + i), "");
  FileTree t(r.path());
  const std::size_t n = 25;
  struct Case {
    std::size_t from;
    std::ptrdiff_t delta;
    std::size_t want;
  };
  const Case cases[] = {
      {0, 1, 1},
      {n - 1, 1, n - 1},
      {5, -1, 4},
      {0, -1, 0},
      {20, 10, n - 1},
      {3, -10, 0},
      {12, 10, 22},
      {12, -10, 2},
      {n, 1, 0},
      {n, -1, n - 1},
      {n, 10, 0},
      {n, -10, n - 1},
      {4, PTRDIFF_MAX, n - 1},
      {4, PTRDIFF_MIN, 0},
  };
  for (const Case& c : cases) {
    t.select(c.from);
    t.move_selection(c.delta);
    EXPECT_EQ(t.selected(), c.want) << c.from << " " << c.delta;
  }
}

TEST(FileTree, WalkOfASubfolderNamesRowsFromTheRoot) {
  TempRepo r;
  r.write("src/a.cpp", "");
  std::vector<TreeEntry> out;
  walk_dir(r.path(), r.path() / "src", {}, {{"src/a.cpp", U'M'}}, out, 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].path, fs::path("src/a.cpp"));
  EXPECT_EQ(out[0].depth, 1u);
  EXPECT_EQ(out[0].git_status, U'M');
}

}  // namespace
}  // namespace quor::files
