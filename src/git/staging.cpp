// Stage, unstage, restore and discard of path lists (GitRepo members declared in repo.h).
//
// A batch costs one index read, one index write and, for restores, one checkout with the
// whole path list: the per-path read-modify-write of the index it replaces grew with the
// number of paths times the size of the index. Paths are checked before anything changes, so
// a refused path leaves the index and the working tree as they were (as `git add` does).
#include <git2.h>

#include <set>
#include <string>
#include <vector>

#include "core/utf8.h"
#include "git/libgit.h"
#include "git/repo.h"
#include "git/worktree_fs.h"

namespace quor::git {
namespace {

// Rejects paths that could reach outside the working directory (or into .git) before we touch
// the file system with them.
Result<void> check_relative(const std::string& path) {
  bool ok = !path.empty() && path.front() != '/' && path.find('\0') == std::string::npos;
  std::string_view rest = path;
  while (ok && !rest.empty()) {
    auto slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (part == ".." || part == "." || part == ".git") ok = false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (!ok) return Error{"invalid path: " + utf8::replace_invalid(path)};
  return {};
}

// The working directory, or the error every working-tree operation gives without one.
Result<std::string> workdir_of(git_repository* repo) {
  const char* wd = repo ? git_repository_workdir(repo) : nullptr;
  if (!wd) return Error{"no workdir"};
  return std::string(wd);
}

std::string quoted(const std::string& path) { return "'" + utf8::replace_invalid(path) + "'"; }

Error beyond_link(const std::string& path) { return Error{quoted(path) + " is beyond a symbolic link"}; }

Error unreadable(const std::string& path, int err) {
  return Error{"unable to stat " + quoted(path) + ": " + worktree::error_text(err)};
}

// Path list handed to libgit2 with pattern matching off: every entry is a literal path.
class PathArray {
 public:
  explicit PathArray(const std::vector<std::string>& paths) {
    ptrs_.reserve(paths.size());
    for (const auto& p : paths) ptrs_.push_back(const_cast<char*>(p.c_str()));
    array_.strings = ptrs_.data();
    array_.count = ptrs_.size();
  }
  const git_strarray& get() const { return array_; }

 private:
  std::vector<char*> ptrs_;
  git_strarray array_{};
};

// Whether `path` (a folder in the working tree) is a repository of its own.
bool is_nested_repository(const std::string& wd, const std::string& path) {
  auto p = worktree::probe(wd, path + "/.git");
  return p.kind == worktree::Kind::Directory || p.kind == worktree::Kind::File;
}

// The repository's index, current with the file on disk. Another handle (or the git command)
// may have written the index since we loaded it; changing a stale copy and writing it back
// would silently undo those writes. `pristine`: nothing loaded it through this handle yet, so
// loading reads the file anyway.
Result<IndexPtr> fresh_index(git_repository* repo, bool& pristine) {
  git_index* raw = nullptr;
  if (int rc = git_repository_index(&raw, repo); rc < 0) return last_error(rc);
  IndexPtr index(raw);
  const bool was_pristine = pristine;
  pristine = false;
  if (!was_pristine) {
    if (int rc = git_index_read(index.get(), 1); rc < 0) return last_error(rc);
  }
  return index;
}

// A libgit2 failure; an index locked by another process is reported in git's words.
Error index_error(git_repository* repo, int rc) {
  if (rc == GIT_ELOCKED) {
    git_error_clear();
    return Error{"Unable to create '" + std::string(git_repository_path(repo)) + "index.lock': File exists."};
  }
  return last_error(rc);
}

Result<void> write_index(git_repository* repo, git_index* index) {
  if (int rc = git_index_write(index); rc < 0) return index_error(repo, rc);
  return {};
}

}  // namespace

Result<void> GitRepo::stage_paths(const std::vector<std::string>& paths) {
  auto wd = workdir_of(repo_);
  if (!wd) return wd.error();
  // Decide every path before changing anything: add it, or record its deletion.
  std::vector<bool> add(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    if (auto ok = check_relative(path); !ok) return ok.error();
    auto p = worktree::probe(*wd, path);
    switch (p.kind) {
      case worktree::Kind::BeyondLink: return beyond_link(path);
      case worktree::Kind::Unreadable: return unreadable(path, p.error);
      case worktree::Kind::Missing: add[i] = false; break;
      // A folder where a file was: staging records the file's deletion, unless the folder is
      // a repository (a submodule, or one to add as such).
      case worktree::Kind::Directory: add[i] = is_nested_repository(*wd, path); break;
      default: add[i] = true; break;
    }
  }
  auto index = fresh_index(repo_, index_pristine_);
  if (!index) return index.error();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // A trailing "/" names an untracked nested repository in the status lists.
    std::string path = paths[i];
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    int rc =
        add[i] ? git_index_add_bypath(index->get(), path.c_str()) : git_index_remove_bypath(index->get(), path.c_str());
    if (rc < 0) return last_error(rc);
  }
  return write_index(repo_, index->get());
}

Result<void> GitRepo::unstage_paths(const std::vector<std::string>& paths) {
  if (!repo_) return Error{"no repository"};
  for (const auto& path : paths) {
    if (auto ok = check_relative(path); !ok) return ok.error();
  }
  auto index = fresh_index(repo_, index_pristine_);
  if (!index) return index.error();

  // What a default reset of each path does, with the path taken literally (a reset with a
  // pathspec would treat "*", "?", "[" or a leading "!" as patterns and unstage other files).
  TreePtr tree;
  git_object* raw_commit = nullptr;
  if (git_revparse_single(&raw_commit, repo_, "HEAD^{commit}") == 0) {
    ObjectPtr commit(raw_commit);
    git_tree* raw_tree = nullptr;
    if (int rc = git_commit_tree(&raw_tree, reinterpret_cast<git_commit*>(commit.get())); rc < 0) {
      return last_error(rc);
    }
    tree.reset(raw_tree);
  }
  git_error_clear();  // no commit yet: unstaging means leaving the index

  for (const auto& path : paths) {
    TreeEntryPtr entry;
    int rc = GIT_ENOTFOUND;
    if (tree) {
      git_tree_entry* raw_entry = nullptr;
      rc = git_tree_entry_bypath(&raw_entry, tree.get(), path.c_str());
      entry.reset(raw_entry);
      if (rc < 0 && rc != GIT_ENOTFOUND) return last_error(rc);
    }
    if (rc == GIT_ENOTFOUND || git_tree_entry_type(entry.get()) == GIT_OBJECT_TREE) {
      git_error_clear();
      if (rc = git_index_remove_bypath(index->get(), path.c_str()); rc < 0) return last_error(rc);
      continue;
    }
    if (rc = git_index_conflict_remove(index->get(), path.c_str()); rc < 0 && rc != GIT_ENOTFOUND) {
      return last_error(rc);
    }
    git_error_clear();
    git_index_entry ie{};
    ie.mode = git_tree_entry_filemode(entry.get());
    git_oid_cpy(&ie.id, git_tree_entry_id(entry.get()));
    ie.path = path.c_str();
    if (rc = git_index_add(index->get(), &ie); rc < 0) return last_error(rc);
  }
  return write_index(repo_, index->get());
}

Result<void> GitRepo::restore_paths(const std::vector<std::string>& paths) {
  auto wd = workdir_of(repo_);
  if (!wd) return wd.error();
  for (const auto& path : paths) {
    if (auto ok = check_relative(path); !ok) return ok.error();
  }
  auto index = fresh_index(repo_, index_pristine_);
  if (!index) return index.error();

  std::vector<std::string> checkout, remove;
  for (const auto& path : paths) {
    if (git_index_get_bypath(index->get(), path.c_str(), 0)) {
      checkout.push_back(path);
    } else if (git_index_get_bypath(index->get(), path.c_str(), 2) ||
               git_index_get_bypath(index->get(), path.c_str(), 1) ||
               git_index_get_bypath(index->get(), path.c_str(), 3)) {
      return Error{"path " + quoted(path) + " is unmerged"};
    } else {
      remove.push_back(path);
    }
  }
  git_error_clear();

  if (!checkout.empty()) {
    // A link that took the place of a tracked folder would carry the checkout's writes out of
    // the working tree: it becomes a real folder first, as git does.
    for (const auto& path : checkout) {
      if (auto ok = worktree::make_parents_real(*wd, path); !ok) return ok.error();
      // A link where the index has a file: writing the file must not follow it.
      const git_index_entry* e = git_index_get_bypath(index->get(), path.c_str(), 0);
      if (e && (e->mode & 0170000) != 0120000 && worktree::probe(*wd, path).kind == worktree::Kind::Symlink) {
        if (auto gone = worktree::remove_file(*wd, path); !gone) return gone.error();
      }
    }
    PathArray list(checkout);
    git_checkout_options opts;
    git_checkout_options_init(&opts, GIT_CHECKOUT_OPTIONS_VERSION);
    // Literal paths: a pattern here would force-overwrite every matching file.
    opts.checkout_strategy = GIT_CHECKOUT_FORCE | GIT_CHECKOUT_DISABLE_PATHSPEC_MATCH;
    opts.paths = list.get();
    if (int rc = git_checkout_index(repo_, index->get(), &opts); rc < 0) return index_error(repo_, rc);
  }

  // Not in the index: the working file goes, and so do the folders it leaves empty (an
  // untracked folder discarded must not stay behind as an empty one). Every removal is tried;
  // the first error is kept.
  std::optional<Error> first_error;
  std::set<std::string> emptied;  // parent folders of removed files, each tried once
  for (const auto& path : remove) {
    auto gone = worktree::remove_file(*wd, path);
    if (!gone && !first_error) first_error = gone.error();
    if (gone && *gone) {
      if (auto slash = path.rfind('/'); slash != std::string::npos) emptied.insert(path.substr(0, slash));
    }
  }
  for (const auto& folder : emptied) worktree::remove_empty_folders(*wd, folder);
  if (first_error) return *first_error;
  return {};
}

Result<void> GitRepo::discard_paths(const std::vector<std::string>& paths, bool staged) {
  if (staged) {
    if (auto ok = unstage_paths(paths); !ok) return ok;
  }
  return restore_paths(paths);
}

Result<void> GitRepo::stage_file(const std::string& path) { return stage_paths({path}); }
Result<void> GitRepo::unstage_file(const std::string& path) { return unstage_paths({path}); }
Result<void> GitRepo::restore_file(const std::string& path) { return restore_paths({path}); }

}  // namespace quor::git
