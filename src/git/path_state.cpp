#include "git/path_state.h"

#include <git2.h>

#include <map>

#include "git/libgit.h"
#include "git/repo.h"

namespace quor::git {

namespace {

std::string entry_text(std::uint32_t mode, const git_oid* id) {
  char hex[GIT_OID_HEXSZ + 1] = {};
  git_oid_tostr(hex, sizeof hex, id);
  return std::to_string(mode) + " " + hex;
}

// HEAD's folders, each read once. A lookup by the whole path reads every tree on the way
// again, which in a folder of 10,000 files costs milliseconds a path.
class HeadTrees {
 public:
  HeadTrees(git_repository* repo, TreePtr root) : repo_(repo) { folders_.emplace("", std::move(root)); }

  // "<mode> <id>" of HEAD's entry at `path`, empty without one.
  std::string entry(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const git_tree* tree = folder(slash == std::string::npos ? std::string() : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const git_tree_entry* e = tree ? git_tree_entry_byname(tree, name.c_str()) : nullptr;
    return e ? entry_text(git_tree_entry_filemode(e), git_tree_entry_id(e)) : std::string();
  }

 private:
  // The tree of `dir` in HEAD ("" for the root), null when HEAD has no such folder.
  const git_tree* folder(const std::string& dir) {
    if (auto it = folders_.find(dir); it != folders_.end()) return it->second.get();
    TreePtr tree;
    const std::size_t slash = dir.rfind('/');
    const git_tree* parent = folder(slash == std::string::npos ? std::string() : dir.substr(0, slash));
    const std::string name = slash == std::string::npos ? dir : dir.substr(slash + 1);
    const git_tree_entry* e = parent ? git_tree_entry_byname(parent, name.c_str()) : nullptr;
    if (e && git_tree_entry_type(e) == GIT_OBJECT_TREE) {
      git_tree* raw = nullptr;
      if (git_tree_lookup(&raw, repo_, git_tree_entry_id(e)) == 0) tree.reset(raw);
      git_error_clear();
    }
    return folders_.emplace(dir, std::move(tree)).first->second.get();
  }

  git_repository* repo_;
  std::map<std::string, TreePtr> folders_;
};

}  // namespace

Result<std::vector<PathState>> read_path_states(const GitRepo& repo, const std::vector<std::string>& paths) {
  git_repository* r = repo.handle();
  const auto wd = repo.workdir();
  if (!r || !wd) return Error{"no workdir"};
  git_index* raw_index = nullptr;
  if (int rc = git_repository_index(&raw_index, r); rc < 0) return last_error(rc);
  IndexPtr index(raw_index);
  if (int rc = git_index_read(index.get(), /*force=*/1); rc < 0) return last_error(rc);
  TreePtr root;
  git_object* raw_tree = nullptr;
  if (git_revparse_single(&raw_tree, r, "HEAD^{tree}") == 0) root.reset(reinterpret_cast<git_tree*>(raw_tree));
  git_error_clear();  // no commit yet: nothing in HEAD
  HeadTrees head(r, std::move(root));

  std::vector<PathState> out;
  out.reserve(paths.size());
  for (std::string path : paths) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    PathState s;
    s.head = head.entry(path);
    if (const git_index_entry* e = git_index_get_bypath(index.get(), path.c_str(), 0)) {
      s.index = entry_text(e->mode, &e->id);
    } else {
      const git_index_entry *a = nullptr, *o = nullptr, *t = nullptr;
      if (git_index_conflict_get(&a, &o, &t, index.get(), path.c_str()) == 0) s.index = "conflict";
      git_error_clear();
    }
    s.work = worktree::stamp_at(wd->string(), path, /*follow_leaf=*/false);
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace quor::git
