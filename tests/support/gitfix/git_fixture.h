// TempRepo: a real git repository in a fresh temporary directory, driven by the git command,
// for tests of every layer that read or write repositories.
//
// Determinism and isolation: git runs with a clean environment (only PATH is inherited) and
// pinned settings — no system or global configuration, HOME inside the temporary directory,
// fixed author and committer names and e-mails, init.defaultBranch=main, core.autocrlf=false,
// LC_ALL=C, TZ=UTC. Commit dates come from a clock that starts at 2024-01-01T00:00:00Z and
// advances one minute per git command, so the same sequence of calls gives the same commit
// ids, and later commits are always newer (history order is predictable). The repository's own
// config also gets core.autocrlf=false and a user, so code that reads it in-process (libgit2)
// sees the same settings whatever the developer's own configuration holds.
//
// Layout of the temporary directory (removed, with everything in it, by the destructor):
//   <tmp>/repo        the working tree (path()), or the bare repository (Options::bare)
//   <tmp>/home        HOME for git
//   <tmp>/<name>.git  bare remotes made by make_bare_remote
//
//   TempRepo r;
//   r.write("src/a.txt", "one\ntwo\n");
//   r.commit_all("first");
//   r.write("src/a.txt", "one\n2\n");
//   std::string out = r.git("status", "--porcelain");
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quor::gitfix {

struct GitRun {
  int exit_code = -1;  // -1 when git could not be started or was killed by a signal
  std::string out;
  std::string err;
};

// Runs before any TempRepo removes its directory. The App fixtures set it to wait for the
// workers of Apps already dropped: one still computing a status or a history would otherwise
// find its repository gone half-way (libgit2 then even loses the object database it was
// making). One per process; a later call replaces the earlier.
void set_before_removal(void (*hook)());

class TempRepo {
 public:
  struct Options {
    bool init = true;   // run "git init" (false: an empty directory, e.g. to clone into)
    bool bare = false;  // a bare repository (no working tree)
  };

  TempRepo();
  explicit TempRepo(Options options);
  ~TempRepo();
  TempRepo(const TempRepo&) = delete;
  TempRepo& operator=(const TempRepo&) = delete;

  // The working tree (or the bare repository's directory).
  const std::filesystem::path& path() const { return repo_; }
  // The temporary directory that holds everything; free for tests to use.
  const std::filesystem::path& root() const { return root_; }

  // Runs git in path() with `args`; adds a test failure (naming the command and its stderr)
  // when git exits non-zero. Returns stdout.
  template <class... A>
  std::string git(const A&... args) {
    return git_args({std::string(args)...});
  }
  std::string git_args(const std::vector<std::string>& args);
  // Runs git without judging the outcome (for commands that are expected to fail).
  GitRun run_git(const std::vector<std::string>& args);
  // Runs git in another directory with the same pinned environment; `input`, when not empty,
  // is a file read as git's standard input.
  GitRun run_git_in(const std::filesystem::path& dir, const std::vector<std::string>& args,
                    const std::filesystem::path& input = {});
  // Feeds `stream` to "git fast-import" (a history of thousands of commits in one command);
  // adds a test failure when it fails.
  void fast_import(std::string_view stream);

  // Writes `content` (bytes, exactly) to path()/rel, creating parent directories. `rel` is a
  // byte string, so names that are not valid UTF-8 work.
  void write(std::string_view rel, std::string_view content);
  // Reads path()/rel; adds a test failure and returns "" when it cannot.
  std::string read(std::string_view rel) const;
  bool exists(std::string_view rel) const;
  // Removes path()/rel (a file, a symbolic link or a whole directory).
  void remove(std::string_view rel);
  // Creates a symbolic link path()/rel pointing at `target` (which need not exist).
  void symlink(std::string_view target, std::string_view rel);

  // "git add -A" and "git commit -m msg"; returns the new HEAD id (40 hex digits).
  std::string commit_all(std::string_view message);
  // The id HEAD (or any revision) resolves to.
  std::string rev_parse(std::string_view rev);

  // Creates a bare repository <tmp>/<name>.git and adds it as remote `name`; returns its path.
  std::filesystem::path make_bare_remote(std::string_view name = "origin");

 private:
  std::filesystem::path root_;
  std::filesystem::path repo_;
  int clock_ = 0;
};

}  // namespace quor::gitfix
