/*
 * Answers commit and range queries with libgit2 tree-to-tree diffs. For one commit it compares its
 * first parent's tree with its own tree. For a range it compares the oldest commit's first
 * parent's tree with the newest commit's tree. lookup_commit turns malformed, unknown or ambiguous
 * ids into an empty result rather than an error, so callers can tell "no such commit" apart from a
 * libgit2 failure. The read_* methods keep that difference, while the get_*_file_diff wrappers
 * fold both into nullopt.
 */
#include "git/commit_detail.h"

#include <git2.h>

#include <algorithm>

#include "core/utf8.h"
#include "git/commit_walk.h"
#include "git/libgit.h"
#include "git/repo.h"

namespace quor::git {

namespace {

// Absent: `id` is not a commit id of this repository (not hex, unknown, another type).
Result<CommitPtr> lookup_commit(git_repository* repo, const std::string& id) {
  git_oid oid;
  // Ids shorter than libgit2's minimum prefix or longer than a full hex id are rejected before
  // parsing, so they give "absent" without touching the repository.
  if (id.size() < GIT_OID_MINPREFIXLEN || id.size() > GIT_OID_HEXSZ ||
      git_oid_fromstrn(&oid, id.data(), id.size()) < 0) {
    // Parsing failed, but this is reported as absent, so libgit2's pending error state is cleared
    // rather than left behind.
    git_error_clear();
    return CommitPtr();
  }
  git_commit* raw = nullptr;
  // A full-length id uses an exact lookup; a shorter one is a prefix lookup of id.size() hex
  // digits.
  int rc = id.size() == GIT_OID_HEXSZ ? git_commit_lookup(&raw, repo, &oid)
                                      : git_commit_lookup_prefix(&raw, repo, &oid, id.size());
  // An ambiguous prefix is treated like an unknown id: absent, not an error.
  if (rc == GIT_ENOTFOUND || rc == GIT_EAMBIGUOUS) {
    git_error_clear();
    return CommitPtr();
  }
  if (rc < 0) return last_error(rc);
  return CommitPtr(raw);
}

Result<TreePtr> tree_of(git_commit* c) {
  git_tree* raw = nullptr;
  if (int rc = git_commit_tree(&raw, c); rc < 0) return last_error(rc);
  return TreePtr(raw);
}

// The tree to compare `c` with: its first parent's, or none (the empty tree) for a root and
// for a commit on a shallow clone's boundary (its parents are not here: its files are listed
// as added, as the command line does).
Result<TreePtr> base_tree(git_repository* repo, git_commit* c) {
  // A null TreePtr stands for the empty tree; diffing against it lists every file of `c` as added.
  if (git_commit_parentcount(c) == 0 || is_shallow_boundary(repo, *git_commit_id(c))) return TreePtr();
  git_commit* raw = nullptr;
  if (int rc = git_commit_parent(&raw, c, 0); rc < 0) return last_error(rc);
  CommitPtr parent(raw);
  return tree_of(parent.get());
}

struct TreePair {
  TreePtr old_tree;  // null: the empty tree
  TreePtr new_tree;
};

Result<TreePair> commit_trees(git_repository* repo, git_commit* c) {
  auto base = base_tree(repo, c);
  if (!base) return base.error();
  auto tree = tree_of(c);
  if (!tree) return tree.error();
  return TreePair{std::move(*base), std::move(*tree)};
}

// Absent: one of the ids names no commit (that id is stored in `missing`).
Result<std::optional<TreePair>> range_trees(git_repository* repo, const std::string& oldest_id,
                                            const std::string& newest_id, std::string* missing) {
  auto oldest = lookup_commit(repo, oldest_id);
  if (!oldest) return oldest.error();
  auto newest = lookup_commit(repo, newest_id);
  if (!newest) return newest.error();
  // If only one lookup came back absent, `missing` names that id; if both did, the oldest id is
  // reported.
  if (!*oldest || !*newest) {
    if (missing) *missing = *oldest ? newest_id : oldest_id;
    return std::optional<TreePair>();
  }
  // The base is the oldest commit's first parent, so the oldest commit's own changes are included;
  // the commits in between are never read.
  auto base = base_tree(repo, oldest->get());
  if (!base) return base.error();
  auto tree = tree_of(newest->get());
  if (!tree) return tree.error();
  return std::optional<TreePair>(TreePair{std::move(*base), std::move(*tree)});
}

Result<DiffPtr> diff_trees(git_repository* repo, const TreePair& trees, const git_diff_options* opts) {
  git_diff* raw = nullptr;
  if (int rc = git_diff_tree_to_tree(&raw, repo, trees.old_tree.get(), trees.new_tree.get(), opts); rc < 0) {
    return last_error(rc);
  }
  return DiffPtr(raw);
}

// One literal path (a path holding "*" selects only itself) and the caller's context.
Result<std::optional<DiffContent>> file_diff(git_repository* repo, const TreePair& trees, const std::string& path,
                                             std::uint32_t context) {
  SinglePathspec only(path);
  git_diff_options opts;
  git_diff_options_init(&opts, GIT_DIFF_OPTIONS_VERSION);
  // Turns off pattern matching so the path matches literally; a "*" in it does not glob.
  opts.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;
  // The pathspec points into `only`, which stays alive until the diff has been built and parsed.
  opts.pathspec = *only.get();
  opts.context_lines = context;
  auto diff = diff_trees(repo, trees, &opts);
  if (!diff) return diff.error();
  return GitRepo::parse_git2_diff(diff->get(), path);
}

template <class T>
std::optional<T> value_or_absent(Result<std::optional<T>> r) {
  // An error becomes nullopt, the same as an unknown commit, so callers cannot tell the two apart.
  return r ? std::move(*r) : std::nullopt;
}

}  // namespace

Result<std::optional<CommitDetail>> GitRepo::get_commit(const std::string& commit_id) const {
  if (!repo_) return Error{"no repository"};
  auto commit = lookup_commit(repo_, commit_id);
  if (!commit) return commit.error();
  if (!*commit) return std::optional<CommitDetail>();
  CommitDetail detail;
  detail.info = commit_to_info(commit->get());
  // When utf8_text yields nothing, the message stays empty.
  if (auto msg = utf8_text(git_commit_message(commit->get()))) detail.message = std::move(*msg);
  auto trees = commit_trees(repo_, commit->get());
  if (!trees) return trees.error();
  // Null options mean libgit2's defaults: no pathspec, so the full list of changed files.
  auto diff = diff_trees(repo_, *trees, nullptr);
  if (!diff) return diff.error();
  detail.files = collect_files_from_diff(diff->get());
  return std::optional<CommitDetail>(std::move(detail));
}

Result<std::vector<FileEntry>> GitRepo::get_range_files(const std::string& oldest_id,
                                                        const std::string& newest_id) const {
  if (!repo_) return Error{"no repository"};
  std::string missing;
  auto trees = range_trees(repo_, oldest_id, newest_id, &missing);
  if (!trees) return trees.error();
  // Here an unknown id is an error, unlike read_range_file_diff, where it is absent. Invalid UTF-8
  // in the id is replaced so the message stays text.
  if (!*trees) return Error{"no such commit: " + utf8::replace_invalid(missing)};
  auto diff = diff_trees(repo_, **trees, nullptr);
  if (!diff) return diff.error();
  return collect_files_from_diff(diff->get());
}

Result<std::optional<DiffContent>> GitRepo::read_commit_file_diff(const std::string& commit_id, const std::string& path,
                                                                  std::uint32_t context_lines) const {
  if (!repo_) return Error{"no repository"};
  auto commit = lookup_commit(repo_, commit_id);
  if (!commit) return commit.error();
  if (!*commit) return std::optional<DiffContent>();
  auto trees = commit_trees(repo_, commit->get());
  if (!trees) return trees.error();
  return file_diff(repo_, *trees, path, context_lines);
}

Result<std::optional<DiffContent>> GitRepo::read_range_file_diff(const std::string& oldest_id,
                                                                 const std::string& newest_id, const std::string& path,
                                                                 std::uint32_t context_lines) const {
  if (!repo_) return Error{"no repository"};
  auto trees = range_trees(repo_, oldest_id, newest_id, nullptr);
  if (!trees) return trees.error();
  if (!*trees) return std::optional<DiffContent>();
  return file_diff(repo_, **trees, path, context_lines);
}

std::optional<DiffContent> GitRepo::get_commit_file_diff(const std::string& commit_id, const std::string& path,
                                                         std::uint32_t context_lines) const {
  return value_or_absent(read_commit_file_diff(commit_id, path, context_lines));
}

std::optional<DiffContent> GitRepo::get_range_file_diff(const std::string& oldest_id, const std::string& newest_id,
                                                        const std::string& path, std::uint32_t context_lines) const {
  return value_or_absent(read_range_file_diff(oldest_id, newest_id, path, context_lines));
}

}  // namespace quor::git
