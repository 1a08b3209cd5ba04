/*
 * Reads, for each requested path, HEAD's tree entry, the index entry (or a conflict mark) and the
 * working file's stamp, so two reads can be compared with == as a whole. The index is re-read from
 * disk with force first, so a stage written through another handle is seen. A HEAD with no commit
 * leaves every head field empty instead of failing. The only errors are a handle without a working
 * directory and an index that cannot be loaded or read.
 */
#include "git/path_state.h"

#include <git2.h>

#include "git/libgit.h"
#include "git/repo.h"

namespace quor::git {

namespace {

// The mode is printed in decimal, not octal. Two entries give the same text only when both mode
// and id match.
std::string entry_text(std::uint32_t mode, const git_oid* id) {
  char hex[GIT_OID_HEXSZ + 1] = {};
  git_oid_tostr(hex, sizeof hex, id);
  return std::to_string(mode) + " " + hex;
}

}  // namespace

Result<std::vector<PathState>> read_path_states(const GitRepo& repo, const std::vector<std::string>& paths) {
  git_repository* r = repo.handle();
  const auto wd = repo.workdir();
  if (!r || !wd) return Error{"no workdir"};
  git_index* raw_index = nullptr;
  if (int rc = git_repository_index(&raw_index, r); rc < 0) return last_error(rc);
  IndexPtr index(raw_index);
  if (int rc = git_index_read(index.get(), /*force=*/1); rc < 0) return last_error(rc);
  TreePtr tree;
  git_object* raw_tree = nullptr;
  // An unborn branch makes this lookup fail, so tree stays null and no path gets a head value.
  if (git_revparse_single(&raw_tree, r, "HEAD^{tree}") == 0) tree.reset(reinterpret_cast<git_tree*>(raw_tree));
  git_error_clear();  // no commit yet: nothing in HEAD

  std::vector<PathState> out;
  out.reserve(paths.size());
  for (std::string path : paths) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    PathState s;
    if (tree) {
      git_tree_entry* raw_entry = nullptr;
      if (git_tree_entry_bypath(&raw_entry, tree.get(), path.c_str()) == 0) {
        TreeEntryPtr entry(raw_entry);
        s.head = entry_text(git_tree_entry_filemode(entry.get()), git_tree_entry_id(entry.get()));
      }
      git_error_clear();
    }
    // Stage 0 only. A conflicted path has just stages 1 to 3, so it falls through to the conflict
    // lookup.
    if (const git_index_entry* e = git_index_get_bypath(index.get(), path.c_str(), 0)) {
      s.index = entry_text(e->mode, &e->id);
    } else {
      const git_index_entry *a = nullptr, *o = nullptr, *t = nullptr;
      if (git_index_conflict_get(&a, &o, &t, index.get(), path.c_str()) == 0) s.index = "conflict";
      git_error_clear();
    }
    // follow_leaf false stamps a symbolic link itself, not its target.
    s.work = worktree::stamp_at(wd->string(), path, /*follow_leaf=*/false);
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace quor::git
