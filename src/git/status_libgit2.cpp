// The status through libgit2's status list, for indexes the direct reader does not handle
// (see status_engine.h).
#include <git2.h>

#include <cstring>

#include "core/utf8.h"
#include "git/libgit.h"
#include "git/status_cache_impl.h"
#include "git/status_engine.h"

namespace quor::git::detail {
namespace {

// The HEAD-to-index bits: an entry with any of them and a head_to_index delta goes to the staged
// list. Conflicted entries are handled first and never reach this test.
constexpr unsigned kIndexBits = GIT_STATUS_INDEX_NEW | GIT_STATUS_INDEX_MODIFIED | GIT_STATUS_INDEX_DELETED |
                                GIT_STATUS_INDEX_RENAMED | GIT_STATUS_INDEX_TYPECHANGE;
constexpr unsigned kWorkdirBits = GIT_STATUS_WT_NEW | GIT_STATUS_WT_MODIFIED | GIT_STATUS_WT_DELETED |
                                  GIT_STATUS_WT_RENAMED | GIT_STATUS_WT_TYPECHANGE;

// Copies out.size() bytes of libgit2's id into a RawOid, the form the counter and the submodule
// code compare.
RawOid from_git(const git_oid& id) {
  RawOid out;
  std::memcpy(out.data(), id.id, out.size());
  return out;
}

}  // namespace

// Submodules are excluded from libgit2's list and added from the index's gitlinks after it.
// cache.begin and cache.end bracket the whole computation, and finish_lists sorts what was
// gathered.
Result<StatusLists> status_with_libgit2(git_repository* repo, StatusCache& cache_handle) {
  StatusLists out;
  const char* wd_raw = git_repository_workdir(repo);
  // A bare repository has no working tree, so the lists are empty and the cache is neither begun
  // nor ended.
  if (!wd_raw) return out;
  const std::string workdir = wd_raw;
  StatusCache::Impl& cache = cache_handle.impl();
  cache.begin(git_repository_path(repo));

  git_index* raw_index = nullptr;
  if (int rc = git_repository_index(&raw_index, repo); rc < 0) return last_error(rc);
  IndexPtr index(raw_index);
  // A forced reread, so the conflict stages and gitlinks read below come from the index file as it
  // is now rather than an older in-memory copy.
  if (int rc = git_index_read(index.get(), /*force=*/1); rc < 0) return last_error(rc);

  git_status_options opts;
  git_status_options_init(&opts, GIT_STATUS_OPTIONS_VERSION);
  // Submodules are left out of libgit2's walk (its submodule look-ups leak in 1.5) and
  // compared by their checked-out commit below.
  opts.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS |
               GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX | GIT_STATUS_OPT_EXCLUDE_SUBMODULES;
  git_status_list* raw_list = nullptr;
  if (int rc = git_status_list_new(&raw_list, repo, &opts); rc < 0) return last_error(rc);
  StatusListPtr list(raw_list);

  // HEAD's tree is only needed for the old side of renames and for gitlinks. Without a commit, or
  // when the look-up fails, it stays null and head_blob answers absent.
  TreePtr head_tree;
  if (auto head = head_tree_id(repo); head && *head) {
    git_oid oid;
    git_oid_fromraw(&oid, (*head)->data());
    git_tree* raw = nullptr;
    if (git_tree_lookup(&raw, repo, &oid) == 0) head_tree.reset(raw);
  }
  // Errors left by a failed HEAD or tree look-up are dropped so they are not reported by a later
  // call.
  git_error_clear();
  auto head_blob = [&](const char* path) -> std::optional<RawOid> {
    if (!head_tree) return std::nullopt;
    git_tree_entry* raw = nullptr;
    if (git_tree_entry_bypath(&raw, head_tree.get(), path) < 0) {
      git_error_clear();
      return std::nullopt;
    }
    TreeEntryPtr e(raw);
    return from_git(*git_tree_entry_id(e.get()));
  };

  LineCounter counter(repo, cache, workdir, /*attributes=*/true);
  for (size_t i = 0, n = git_status_list_entrycount(list.get()); i < n; ++i) {
    const git_status_entry* e = git_status_byindex(list.get(), i);
    const unsigned st = e->status;

    // A conflict goes to the unstaged list only, counted as the working file against the "ours"
    // stage. Without that stage the base is null, and without a stamp the counts stay zero.
    if (st & GIT_STATUS_CONFLICTED) {
      const git_diff_delta* d = e->index_to_workdir ? e->index_to_workdir : e->head_to_index;
      if (!d || !d->old_file.path) continue;
      std::string path = d->old_file.path;
      const git_index_entry *ancestor = nullptr, *ours = nullptr, *theirs = nullptr;
      std::optional<RawOid> base;
      if (git_index_conflict_get(&ancestor, &ours, &theirs, index.get(), path.c_str()) == 0 && ours) {
        base = from_git(ours->id);
      }
      git_error_clear();
      Counts c;
      if (auto stamp = worktree::stamp_at(workdir, path, false)) {
        c = counter.worktree(base ? &*base : nullptr, path, *stamp);
      }
      out.unstaged.push_back(FileEntry{std::move(path), c.added, c.deleted, FileStatus::Conflicted});
      continue;
    }

    if ((st & kIndexBits) && e->head_to_index) {
      const git_diff_delta* d = e->head_to_index;
      FileStatus kind;
      const char* path = d->old_file.path;
      // Renames are listed under their new path, while other kinds keep the old path.
      if (st & GIT_STATUS_INDEX_RENAMED) {
        kind = FileStatus::Renamed;
        if (d->new_file.path) path = d->new_file.path;
      } else {
        kind = (st & GIT_STATUS_INDEX_NEW)       ? FileStatus::Added
               : (st & GIT_STATUS_INDEX_DELETED) ? FileStatus::Deleted
                                                 : FileStatus::Modified;
      }
      if (path) {
        // The counts of the path's own change, without rename detection.
        const char* at = d->new_file.path ? d->new_file.path : d->old_file.path;
        // For a rename, the old side is HEAD's blob at the new path, not the renamed-from file.
        // For example, renaming a.txt to b.txt where HEAD has no b.txt counts b.txt as added in
        // full.
        std::optional<RawOid> old_id = kind == FileStatus::Renamed ? head_blob(at)
                                       : kind == FileStatus::Added ? std::nullopt
                                                                   : std::optional(from_git(d->old_file.id));
        std::optional<RawOid> new_id;
        // A deleted file has no new side, so blobs counts only deleted lines.
        if (kind != FileStatus::Deleted) new_id = from_git(d->new_file.id);
        Counts c = counter.blobs(old_id ? &*old_id : nullptr, new_id ? &*new_id : nullptr, at);
        out.staged.push_back(FileEntry{path, c.added, c.deleted, kind});
      }
    }

    if ((st & kWorkdirBits) && e->index_to_workdir) {
      const git_diff_delta* d = e->index_to_workdir;
      if (!d->old_file.path) continue;
      std::string path = d->old_file.path;
      // An untracked file counts only added lines, and its deleted count is always 0.
      if (st & GIT_STATUS_WT_NEW) {
        Counts c = counter.untracked(path);
        out.unstaged.push_back(FileEntry{std::move(path), c.added, 0, FileStatus::Untracked});
        continue;
      }
      const RawOid base = from_git(d->old_file.id);
      // libgit2 also reports a file it could not stat as deleted. Probing again turns an
      // unreadable path into a warning instead of a Deleted entry.
      if (st & GIT_STATUS_WT_DELETED) {
        // A file we may not look at is not a deleted file.
        auto p = worktree::probe(workdir, path);
        if (p.kind == worktree::Kind::Unreadable) {
          out.warnings.push_back("could not stat '" + utf8::replace_invalid(path) +
                                 "': " + worktree::error_text(p.error));
          continue;
        }
        Counts c = counter.blobs(&base, nullptr, path.c_str());
        out.unstaged.push_back(FileEntry{std::move(path), c.added, c.deleted, FileStatus::Deleted});
        continue;
      }
      Counts c;
      // With no stamp, the modified entry is still listed, with zero counts.
      if (auto stamp = worktree::stamp_at(workdir, path, false)) c = counter.worktree(&base, path, *stamp);
      out.unstaged.push_back(FileEntry{std::move(path), c.added, c.deleted, FileStatus::Modified});
    }
  }

  // Submodules: the index's gitlinks against HEAD's and against each checked-out commit.
  for (size_t i = 0, n = git_index_entrycount(index.get()); i < n; ++i) {
    const git_index_entry* e = git_index_get_byindex(index.get(), i);
    // Only stage-0 entries with the gitlink mode (0160000) are submodules; conflicted gitlinks are
    // skipped.
    if (!e || (e->mode & 0170000) != 0160000 || git_index_entry_stage(e) != 0) continue;
    const std::string path = e->path;
    const RawOid id = from_git(e->id);
    auto in_head = head_blob(e->path);
    // A gitlink missing from HEAD is staged as Added with counts 1/0. One that records another
    // commit is staged as Modified with counts 1/1.
    if (!in_head) {
      out.staged.push_back(FileEntry{path, 1, 0, FileStatus::Added, SubmoduleState{}});
    } else if (*in_head != id) {
      out.staged.push_back(FileEntry{path, 1, 1, FileStatus::Modified, SubmoduleState{.new_commits = true}});
    }
    auto p = worktree::probe(workdir, path);
    // A missing folder is an unstaged deletion. Otherwise, it is listed only when submodule_state
    // reports some change, with counts 1/1 when another commit is checked out, else 0/0.
    if (p.kind == worktree::Kind::Missing) {
      out.unstaged.push_back(FileEntry{path, 0, 1, FileStatus::Deleted, SubmoduleState{}});
    } else if (auto state = submodule_state(workdir, path, id, cache); state && state->any()) {
      const std::uint32_t n = state->new_commits ? 1 : 0;
      out.unstaged.push_back(FileEntry{path, n, n, FileStatus::Modified, state});
    }
  }

  // The cache is closed before sorting; finish_lists also removes duplicate warnings.
  cache.end();
  finish_lists(out);
  return out;
}

}  // namespace quor::git::detail
