// Refreshes that re-examine only the changed paths, against a full status and the git command.
//
// The property test applies random changes (fixed seed) to a real repository, tells the kept
// status which paths changed (only the top-most one, as a watcher reports a new or removed
// folder), and after every step requires: the refresh equals a full status computed afresh, and
// both equal what `git status --porcelain=v2 -uall` and the numstats say.
//   QUOR_STATUS_STEPS=N   steps (default 200); QUOR_STATUS_SEED=S   seed (default 28)
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "git_test_util.h"

namespace quor::git {
namespace {

using gitfix::TempRepo;
using testing::open;
namespace fs = std::filesystem;

std::uint32_t lines_of(const std::string& text) {
  if (text.find('\0') != std::string::npos) return 0;
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || i + 1 == text.size()) ++n;
  }
  return n;
}

// "+a -d" per path from `git diff --numstat` output; binary files count (0, 0), and a path
// listed twice (a type change: deletion and addition) gets the sum.
std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> numstat(const std::string& out) {
  std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> m;
  std::istringstream in(out);
  std::string a, d, path;
  while (std::getline(in, a, '\t') && std::getline(in, d, '\t') && std::getline(in, path)) {
    auto& c = m[path];
    if (a != "-") c.first += static_cast<std::uint32_t>(std::stoul(a));
    if (d != "-") c.second += static_cast<std::uint32_t>(std::stoul(d));
  }
  return m;
}

// The lists as the git command computes them. Untracked counts are the lines of the file (of
// what a link points at, when that is a file), as ours are.
StatusLists git_lists(TempRepo& r) {
  StatusLists out;
  const auto staged_counts = numstat(r.git("--no-optional-locks", "diff", "--cached", "--numstat", "--no-renames"));
  const auto unstaged_counts = numstat(r.git("--no-optional-locks", "diff", "--numstat", "--no-renames"));
  std::istringstream in(r.git("--no-optional-locks", "status", "--porcelain=v2", "-uall", "--no-renames"));
  std::string line;
  auto counted = [](const auto& counts, const std::string& path, FileStatus st) {
    auto it = counts.find(path);
    auto c = it == counts.end() ? std::pair<std::uint32_t, std::uint32_t>{} : it->second;
    return FileEntry{path, c.first, c.second, st};
  };
  auto kind = [](char c) {
    return c == 'A' ? FileStatus::Added : c == 'D' ? FileStatus::Deleted : FileStatus::Modified;
  };
  while (std::getline(in, line)) {
    if (line.rfind("? ", 0) == 0) {
      std::string path = line.substr(2);
      std::error_code ec;
      std::string text = fs::is_regular_file(r.path() / path, ec) ? r.read(path) : std::string();
      out.unstaged.push_back(FileEntry{path, lines_of(text), 0, FileStatus::Untracked});
      continue;
    }
    if (line.rfind("1 ", 0) != 0) {  // nothing here makes renames or conflicts
      ADD_FAILURE() << "unexpected status line: " << line;
      continue;
    }
    // 1 XY sub mH mI mW hH hI path
    std::istringstream f(line);
    std::string skip, xy, path;
    f >> skip >> xy;
    for (int k = 0; k < 6; ++k) f >> skip;
    std::getline(f >> std::ws, path);
    if (xy[0] != '.') out.staged.push_back(counted(staged_counts, path, kind(xy[0])));
    if (xy[1] != '.') out.unstaged.push_back(counted(unstaged_counts, path, kind(xy[1])));
  }
  // git lists untracked files last; ours are one list sorted by path.
  std::sort(out.unstaged.begin(), out.unstaged.end(),
            [](const FileEntry& a, const FileEntry& b) { return a.path < b.path; });
  return out;
}

void expect_same(const StatusLists& got, const StatusLists& want, const char* what) {
  EXPECT_EQ(got.staged, want.staged) << what;
  EXPECT_EQ(got.unstaged, want.unstaged) << what;
  EXPECT_EQ(got.warnings, want.warnings) << what;
}

// The random changes, each returning the paths a watcher would report.
class Changes {
 public:
  Changes(TempRepo& r, unsigned seed) : r_(r), rng_(seed) {}

  // Files (and links) of the working tree, and its folders ("" for the top).
  void survey() {
    files_.clear();
    folders_ = {""};
    for (auto it = fs::recursive_directory_iterator(r_.path()); it != fs::recursive_directory_iterator(); ++it) {
      std::string rel = it->path().lexically_relative(r_.path()).generic_string();
      if (rel == ".git") {
        it.disable_recursion_pending();
        continue;
      }
      if (rel == ".gitignore") continue;  // changed by the ignore step only
      const auto type = it->symlink_status().type();
      if (type == fs::file_type::symlink || type == fs::file_type::regular) files_.push_back(rel);
      else if (type == fs::file_type::directory) folders_.push_back(rel);
    }
    std::sort(files_.begin(), files_.end());
    std::sort(folders_.begin(), folders_.end());
  }

  std::string any_file() { return files_.empty() ? std::string() : files_[pick(files_.size())]; }
  std::string any_folder() { return folders_[pick(folders_.size())]; }
  std::string fresh_name(const std::string& folder, const char* stem) {
    return (folder.empty() ? "" : folder + "/") + stem + std::to_string(++serial_);
  }
  std::string text(std::size_t lines) {
    std::string t;
    for (std::size_t k = 0; k < lines; ++k) t += "line " + std::to_string(pick(1000)) + "\n";
    return t;
  }
  // Every write makes the file longer or new, so no two versions share size and stamp.
  void grow(const std::string& f) {
    std::string t = r_.read(f);
    auto cut = t.find('\n');
    r_.write(f, cut == std::string::npos ? t + "more\n" : "edited " + t.substr(0, cut) + "\n" + t.substr(cut + 1));
  }
  bool is_file(const std::string& f) {
    std::error_code ec;
    return !f.empty() && fs::is_regular_file(fs::symlink_status(r_.path() / f, ec));
  }

  // One change; `staged` is set when the index was written (then a full status must follow).
  std::vector<std::string> step(std::string& what, bool& staged) {
    survey();
    const std::string f = any_file();
    staged = false;
    switch (pick(11)) {
      case 0:
        if (!is_file(f)) break;
        what = "edit " + f;
        grow(f);
        return {f};
      case 1: {
        std::string n = fresh_name(any_folder(), "new") + ".txt";
        what = "create " + n;
        r_.write(n, text(1 + pick(4)));
        return {n};
      }
      case 2:
        if (f.empty()) break;
        what = "delete " + f;
        r_.remove(f);
        return {f};
      case 3: {
        if (f.empty()) break;
        std::string n = fresh_name(any_folder(), "moved");
        what = "rename " + f + " to " + n;
        fs::rename(r_.path() / f, r_.path() / n);
        return {f, n};
      }
      case 4: {
        if (!is_file(f)) break;
        what = "chmod " + f;
        const auto p = r_.path() / f;
        const auto perms = fs::status(p).permissions();
        const bool exec = (perms & fs::perms::owner_exec) != fs::perms::none;
        fs::permissions(p, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        exec ? fs::perm_options::remove : fs::perm_options::add);
        return {f};
      }
      case 5: {
        std::string d = fresh_name(any_folder(), "dir");
        what = "new untracked folder " + d;
        r_.write(d + "/x.txt", text(2));
        r_.write(d + "/deep/y.txt", text(3));
        return {d};
      }
      case 6: {
        // A file or a folder (a file's parent), tracked or not, added to the ignore rules.
        std::string target = pick(2) == 0 || f.find('/') == std::string::npos ? f : f.substr(0, f.rfind('/'));
        if (target.empty()) break;
        what = "ignore " + target;
        r_.write(".gitignore", r_.read(".gitignore") + "/" + target + "\n");
        return {".gitignore"};
      }
      case 7:
        // A tracked file only: staging a new one next to a deleted one brings in rename
        // detection, whose pairing of small files differs from git's.
        if (!is_file(f) || r_.git("ls-files", "--", f).empty()) break;
        what = "stage " + f + ", then edit it";
        r_.git("add", "-f", "--", f);
        staged = true;
        grow(f);
        return {f, ".git/index"};
      case 8:
        if (f.empty()) break;
        what = "replace " + f + " by a folder";
        r_.remove(f);
        r_.write(f + "/inner.txt", text(2));
        return {f};
      case 9: {
        if (f.empty()) break;
        std::string target = pick(2) == 0 ? any_file() : "missing";
        if (target == f) target = "missing";
        what = "replace " + f + " by a link to " + target;
        r_.remove(f);
        r_.symlink(target.empty() ? "missing"
                                  : (r_.path() / target).lexically_relative((r_.path() / f).parent_path()).string(),
                   f);
        return {f};
      }
      case 10: {
        std::string d = any_folder();
        if (d.empty()) break;
        what = "delete folder " + d;
        r_.remove(d);
        return {d};
      }
    }
    what = "nothing";
    return {};
  }

 private:
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  TempRepo& r_;
  std::mt19937 rng_;
  std::vector<std::string> files_, folders_;
  unsigned serial_ = 0;
};

std::size_t env_number(const char* name, std::size_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? static_cast<std::size_t>(std::strtoull(v, nullptr, 10)) : fallback;
}

TEST(StatusUpdate, RandomChangesKeepTheRefreshEqualToAFullStatusAndToGit) {
  TempRepo r;
  // Names that sort between a folder and its contents ("a-x", "a.c" between "a" and "a/").
  for (const char* d : {"a", "a/b", "c", "c/d/e"}) {
    for (int k = 0; k < 3; ++k)
      r.write(std::string(d) + "/f" + std::to_string(k) + ".txt", "1\n2\n3\n" + std::string(k, 'x'));
  }
  r.write("a-x.txt", "dash\n");
  r.write("a.c", "dot\n");
  r.write("bin.dat", std::string("\0\1\2", 3));
  r.write(".gitignore", "*.log\n");
  r.commit_all("base");
  r.write("a/b/f0.txt", "changed before the first status\n");
  r.write("build.log", "ignored\n");

  const std::size_t steps = env_number("QUOR_STATUS_STEPS", 200);
  Changes changes(r, static_cast<unsigned>(env_number("QUOR_STATUS_SEED", 28)));
  auto repo = open(r);
  StatusCache cache;
  ASSERT_TRUE(repo.read_status(cache));
  for (std::size_t step = 0; step < steps; ++step) {
    std::string what;
    bool staged = false;
    const std::vector<std::string> changed = changes.step(what, staged);
    SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
    const bool ignore_rules = changed.size() == 1 && changed[0] == ".gitignore";
    std::optional<StatusLists> got = repo.update_status(cache, changed);
    // Ignore rules need a full status; so does staging, unless every index entry kept its
    // contents (a file staged as it already was). Changes of working files alone never do.
    if (ignore_rules) { EXPECT_FALSE(got) << "a change of ignore rules needs a full status"; }
    if (!got && !staged && !ignore_rules) ADD_FAILURE() << "a change of working files needs no full status";
    if (!got) got = repo.read_status(cache).value();
    StatusCache fresh;
    const StatusLists full = repo.read_status(fresh).value();
    expect_same(*got, full, "refresh against a full status");
    expect_same(full, git_lists(r), "full status against git");
    if (::testing::Test::HasFailure()) break;
  }
}

// What must make the caller run a full status, and what must not.
TEST(StatusUpdate, ChangesOutsideTheWorkingFilesNeedAFullStatusOnlyWhenTheyCanChangeTheLists) {
  struct Case {
    const char* name;
    std::function<void(TempRepo&)> change;
    std::vector<std::string> reported;
    bool full;
  };
  const std::vector<Case> cases = {
      {"the index", [](TempRepo& r) { r.git("add", "a.txt"); }, {"a.txt"}, true},
      {"HEAD and the index", [](TempRepo& r) { r.commit_all("next"); }, {"a.txt"}, true},
      // The index rewritten with the same contents, or HEAD moved: answered from the kept
      // working-tree side, the staged side compared again.
      {"a commit of what was staged", [](TempRepo& r) { r.git("commit", "-q", "-m", "next"); }, {".git/index"}, false},
      {"an amend", [](TempRepo& r) { r.git("commit", "-q", "--amend", "-m", "again"); }, {".git/HEAD"}, false},
      {"HEAD moved, the index kept",
       [](TempRepo& r) {
         const std::string empty_tree = r.git("hash-object", "-t", "tree", "-w", "/dev/null");
         const std::string root = r.git("commit-tree", empty_tree.substr(0, 40), "-m", "empty");
         r.git("update-ref", "HEAD", root.substr(0, 40));
       },
       {".git/refs/heads/main"},
       false},
      {"the index's stat data refreshed",
       [](TempRepo& r) {
         r.write("c.txt", "c\n");  // same contents, new times
         r.git("update-index", "-q", "--refresh");
       },
       {"c.txt"},
       false},
      {"a reference", [](TempRepo& r) { r.git("branch", "other"); }, {".git/refs/heads/other"}, false},
      {"the exclude file", [](TempRepo& r) { r.write(".git/info/exclude", "u.txt\n"); }, {".git/info/exclude"}, true},
      {"the configuration", [](TempRepo& r) { r.git("config", "core.filemode", "false"); }, {".git/config"}, true},
      {"an ignore file", [](TempRepo& r) { r.write("sub/.gitignore", "*\n"); }, {"sub/.gitignore"}, true},
      {"an attributes file", [](TempRepo& r) { r.write(".gitattributes", "* -text\n"); }, {".gitattributes"}, true},
      {"a path leaving the tree", [](TempRepo&) {}, {"../elsewhere"}, true},
      {"objects only", [](TempRepo& r) { r.git("hash-object", "-w", "a.txt"); }, {".git/objects/ab/cd"}, false},
      {"a working file", [](TempRepo& r) { r.write("u.txt", "u\n"); }, {"u.txt"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo r;
    r.write("a.txt", "a\n");
    r.write("c.txt", "c\n");
    r.write("sub/s.txt", "s\n");
    r.commit_all("base");
    r.write("a.txt", "a\nb\n");
    r.write("sub/s.txt", "s\nt\n");
    r.git("add", "sub/s.txt");
    auto repo = open(r);
    StatusCache cache;
    ASSERT_TRUE(repo.read_status(cache));
    c.change(r);
    auto got = repo.update_status(cache, c.reported);
    EXPECT_EQ(!got, c.full);
    if (got) expect_same(*got, repo.read_status(*std::make_unique<StatusCache>()).value(), "refresh");
    // Once refused, refused until a full status has run again.
    if (!got) { EXPECT_FALSE(repo.update_status(cache, {"a.txt"})); }
  }
}

// A change reported deep inside a folder the full walk treats as one piece: the refresh must
// look at that folder as a whole, as the walk does.
TEST(StatusUpdate, AChangeInsideARepositoryOfItsOwnRefreshesItsFolder) {
  TempRepo lib;
  lib.write("l.txt", "1\n");
  lib.commit_all("lib");
  struct Case {
    const char* name;
    std::function<void(TempRepo&)> change;
    std::vector<std::string> reported;
    std::vector<FileEntry> unstaged;
  };
  const FileEntry own = fe("own/", FileStatus::Untracked);
  const std::vector<Case> cases = {
      {"a file edited in a submodule",
       [](TempRepo& r) { r.write("lib/l.txt", "1\n2\n"); },
       {"lib/l.txt"},
       {sub("lib", FileStatus::Modified, "m"), fe("nest/n.txt", FileStatus::Untracked, 1), own}},
      {"a folder made a repository of its own",
       [](TempRepo& r) {
         ASSERT_EQ(r.run_git_in(r.path() / "nest", {"init", "-q"}).exit_code, 0);
       },
       {"nest/.git/HEAD"},
       {fe("nest/", FileStatus::Untracked), own}},
      {"a new file in an untracked folder",
       [](TempRepo& r) { r.write("nest/deeper/m.txt", "m\nm\n"); },
       {"nest/deeper/m.txt"},
       {fe("nest/deeper/m.txt", FileStatus::Untracked, 2), fe("nest/n.txt", FileStatus::Untracked, 1), own}},
      {"a new file in an untracked repository",
       [](TempRepo& r) { r.write("own/sub/p.txt", "p\n"); },
       {"own/sub/p.txt"},
       {fe("nest/n.txt", FileStatus::Untracked, 1), own}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo r;
    r.write("a.txt", "a\n");
    r.commit_all("base");
    r.git("-c", "protocol.file.allow=always", "submodule", "add", "-q", lib.path().string(), "lib");
    r.git("commit", "-q", "-m", "add lib");
    r.write("nest/n.txt", "n\n");
    r.write("own/o.txt", "o\n");
    ASSERT_EQ(r.run_git_in(r.path() / "own", {"init", "-q"}).exit_code, 0);
    auto repo = open(r);
    StatusCache cache;
    ASSERT_TRUE(repo.read_status(cache));
    c.change(r);
    auto got = repo.update_status(cache, c.reported);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->unstaged, c.unstaged);
    StatusCache fresh;
    expect_same(*got, repo.read_status(fresh).value(), "refresh against a full status");
  }
}

}  // namespace
}  // namespace quor::git
