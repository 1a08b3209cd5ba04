// Real directory trees for the walker's tests, and the git command to compare with.
//
// A TempTree is a fresh temporary directory holding the tree (path()), a HOME and an
// XDG_CONFIG_HOME of its own: the environment variables point there for the tree's lifetime
// and are restored afterwards, so neither the walker nor git ever reads the developer's own
// global ignore file. git runs with GIT_CONFIG_NOSYSTEM and the same HOME, so both sides see
// the same global configuration.
//
//   TempTree t;
//   t.write("src/a.c");
//   t.write(".gitignore", "*.o\n");
//   t.git({"init", "-q"});
//   EXPECT_EQ(list(t.path()), t.git_visible_files());
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "walk/walker.h"

extern char** environ;

namespace quor::walk::testing {

namespace fs = std::filesystem;

class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  ~EnvVar() { set(old_); }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;
  void set(const std::optional<std::string>& v) {
    if (v) {
      ::setenv(name_, v->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct GitOut {
  int status = -1;
  std::string out;
};

// Runs git in `dir` with the current environment plus GIT_CONFIG_NOSYSTEM; captures stdout.
inline GitOut run_git(const fs::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv_s{"git", "-C", dir.native()};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  EnvVar nosystem("GIT_CONFIG_NOSYSTEM", "1");
  EnvVar lc("LC_ALL", "C");
  int fds[2];
  if (::pipe(fds) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addclose(&fa, fds[1]);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, "git", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  GitOut r;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) {
      r.out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fds[0]);
  if (rc != 0) return r;
  int st = 0;
  ::waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

inline std::vector<std::string> split_nul(std::string_view s) {
  std::vector<std::string> out;
  while (!s.empty()) {
    const std::size_t z = s.find('\0');
    out.emplace_back(s.substr(0, z));
    s.remove_prefix(z == std::string_view::npos ? s.size() : z + 1);
  }
  return out;
}

class TempTree {
 public:
  TempTree() {
    std::string tmpl = (fs::temp_directory_path() / "quor-walk-XXXXXX").native();
    if (!::mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
    root_ = tmpl;
    tree_ = root_ / "tree";
    fs::create_directories(tree_);
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "xdg");
    home_.emplace("HOME", (root_ / "home").native());
    xdg_.emplace("XDG_CONFIG_HOME", (root_ / "xdg").native());
  }
  ~TempTree() {
    xdg_.reset();
    home_.reset();
    std::error_code ec;
    // Give back any permission a test took away, so that everything can be removed.
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) { ::chmod(it->path().c_str(), 0755); }
    }
    fs::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const fs::path& path() const { return tree_; }
  const fs::path& root() const { return root_; }
  fs::path home() const { return root_ / "home"; }
  fs::path xdg() const { return root_ / "xdg"; }

  // Writes a file below path() (a byte path), creating its folders.
  void write(std::string_view rel, std::string_view content = "") const { write_at(tree_ / std::string(rel), content); }
  static void write_at(const fs::path& file, std::string_view content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }
  void mkdir(std::string_view rel) const { fs::create_directories(tree_ / std::string(rel)); }
  void symlink(std::string_view target, std::string_view rel) const {
    fs::create_directories((tree_ / std::string(rel)).parent_path());
    fs::create_symlink(std::string(target), tree_ / std::string(rel));
  }

  GitOut git(const std::vector<std::string>& args, const fs::path& in = {}) const {
    GitOut r = run_git(in.empty() ? tree_ : in, args);
    EXPECT_EQ(r.status, 0) << "git failed: " << args.front();
    return r;
  }
  // What git lists as tracked or untracked and not ignored, below `in` (default: the tree),
  // relative to it and sorted bytewise.
  std::vector<std::string> git_visible_files(const fs::path& in = {}) const {
    auto files = split_nul(git({"-c", "core.quotepath=false", "ls-files", "-z", "-co", "--exclude-standard"}, in).out);
    std::sort(files.begin(), files.end());
    return files;
  }

 private:
  fs::path root_;
  fs::path tree_;
  std::optional<EnvVar> home_;
  std::optional<EnvVar> xdg_;
};

inline std::vector<std::string> list(const fs::path& root, unsigned threads = 1) {
  WalkOptions o;
  o.root = root;
  o.threads = threads;
  auto r = list_files(o);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
  return r.ok() ? *r : std::vector<std::string>{};
}

}  // namespace quor::walk::testing
