/*
 * Implements GitRepo over one raw libgit2 handle: opening, optionally reusing an object database
 * kept by OdbKeeper, index refreshing, HEAD, branch, upstream and config queries, and status
 * assembly. Most queries clear libgit2's error state on failure and return an empty optional or
 * fallback text rather than an Error. refresh_index runs before reads that go through the handle's
 * index, and index_pristine_ lets the first such read skip the forced re-read. Status snapshots
 * add ahead_behind and then branch_name to the lists.
 */
#include "git/repo.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include <git2/sys/repository.h>

#include "core/utf8.h"
#include "git/libgit.h"
#include "git/status_engine.h"
#include "git/worktree_fs.h"

namespace quor::git {
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kMaxCount = std::numeric_limits<std::uint32_t>::max();

// Counts stop at the uint32 maximum instead of wrapping back to zero.
void saturating_inc(std::uint32_t& v) {
  if (v != kMaxCount) ++v;
}

std::optional<std::string> config_string(const git_config* cfg, const std::string& key) {
  git_buf buf{};
  // A missing key or a lookup failure gives absent with the error cleared. On success the text is
  // copied out before the buffer is disposed.
  if (git_config_get_string_buf(&buf, cfg, key.c_str()) < 0) {
    git_error_clear();
    return std::nullopt;
  }
  std::string out(buf.ptr, buf.size);
  git_buf_dispose(&buf);
  return out;
}

// The reference name of the upstream of local branch `short_name` ("main"), from
// branch.<name>.remote / .merge and the remote's fetch refspecs.
//
// This is what git_branch_upstream does, minus its remote lookup: in libgit2 1.5 that lookup
// runs config regular expressions that leak about half a megabyte per call, and the status is
// refreshed every two seconds.
std::optional<std::string> upstream_ref_name(git_repository* repo, const std::string& short_name) {
  git_config* raw = nullptr;
  // A snapshot gives consistent reads of the remote, merge and fetch settings taken together.
  if (git_repository_config_snapshot(&raw, repo) < 0) return std::nullopt;
  ConfigPtr cfg(raw);
  auto remote = config_string(cfg.get(), "branch." + short_name + ".remote");
  auto merge = config_string(cfg.get(), "branch." + short_name + ".merge");
  // Both settings must be present and non-empty, otherwise the branch has no upstream.
  if (!remote || !merge || remote->empty() || merge->empty()) return std::nullopt;
  // A remote of "." means the upstream is a local branch, so the merge ref (for example
  // "refs/heads/main") is the answer itself.
  if (*remote == ".") return merge;

  std::vector<std::string> fetch;
  auto collect = [](const git_config_entry* e, void* payload) -> int {
    static_cast<std::vector<std::string>*>(payload)->emplace_back(e->value ? e->value : "");
    return 0;
  };
  // Collects every fetch refspec of the remote, in the order the configuration yields them.
  if (git_config_get_multivar_foreach(cfg.get(), ("remote." + *remote + ".fetch").c_str(), nullptr, collect, &fetch) <
      0) {
    return std::nullopt;
  }
  for (const std::string& text : fetch) {
    if (text.empty() || text.front() == '^') continue;  // negative refspecs map nothing
    git_refspec* raw_spec = nullptr;
    // A refspec that does not parse is skipped rather than ending the search.
    if (git_refspec_parse(&raw_spec, text.c_str(), /*is_fetch=*/1) < 0) continue;
    RefspecPtr refspec(raw_spec);
    if (!git_refspec_src_matches(refspec.get(), merge->c_str())) continue;
    git_buf out{};
    // Once a refspec matched, a failed transform ends the search instead of trying later refspecs.
    if (git_refspec_transform(&out, refspec.get(), merge->c_str()) < 0) return std::nullopt;
    std::string name(out.ptr, out.size);
    git_buf_dispose(&out);
    return name;
  }
  return std::nullopt;
}

}  // namespace

GitRepo::GitRepo(GitRepo&& other) noexcept : repo_(other.repo_), index_pristine_(other.index_pristine_) {
  // Nulls the source's handle so its destructor frees nothing. The pristine flag moves along with
  // the handle.
  other.repo_ = nullptr;
}

GitRepo& GitRepo::operator=(GitRepo&& other) noexcept {
  if (this != &other) {
    // The handle this object held is freed before the other's is adopted; self-move is excluded
    // above.
    if (repo_) git_repository_free(repo_);
    repo_ = other.repo_;
    index_pristine_ = other.index_pristine_;
    other.repo_ = nullptr;
  }
  return *this;
}

// When nothing has loaded this handle's index yet, the forced re-read is skipped. Otherwise the
// index is re-read so writes made through other handles become visible. The flag is cleared either
// way, even when the index cannot be opened.
void GitRepo::refresh_index() const {
  git_index* raw = nullptr;
  if (git_repository_index(&raw, repo_) == 0) {
    IndexPtr index(raw);
    if (!index_pristine_) git_index_read(index.get(), /*force=*/1);
  }
  index_pristine_ = false;
  // Failures here are discarded; the read that follows reports its own error.
  git_error_clear();
}

GitRepo::~GitRepo() {
  if (repo_) git_repository_free(repo_);
}

Result<GitRepo> open_repo(const fs::path& root) {
  // ensure_init precedes every libgit2 call. discover yields the repository folder path, which is
  // then opened.
  ensure_init();
  git_buf found{};
  if (int rc = git_repository_discover(&found, root.c_str(), /*across_fs=*/1, nullptr); rc < 0) {
    return last_error(rc);
  }
  git_repository* raw = nullptr;
  int rc = git_repository_open(&raw, found.ptr);
  git_buf_dispose(&found);
  if (rc < 0) return last_error(rc);
  return GitRepo(raw);
}

// Frees the kept database and forgets its folder and stamp, so the next open_repo cannot match and
// opens afresh.
void OdbKeeper::reset() {
  if (odb_) git_odb_free(odb_);
  odb_ = nullptr;
  git_dir_.clear();
  packs_stamp_.reset();
}

namespace {
// The pack folder's stamp; absent when it cannot be read (then nothing is kept).
std::optional<worktree::FileStamp> packs_stamp(git_repository* repo) {
  git_buf objects{};
  if (git_repository_item_path(&objects, repo, GIT_REPOSITORY_ITEM_OBJECTS) < 0) {
    git_error_clear();
    return std::nullopt;
  }
  std::string pack_dir(objects.ptr, objects.size);
  git_buf_dispose(&objects);
  // An unreadable pack folder gives no stamp, and open_repo then keeps nothing.
  return worktree::stamp_file(pack_dir + "pack");
}
}  // namespace

Result<GitRepo> open_repo(const fs::path& root, OdbKeeper& keeper) {
  auto repo = open_repo(root);
  if (!repo) return repo;
  git_repository* raw = repo->repo_;
  const std::string git_dir = git_repository_path(raw);
  const auto stamp = packs_stamp(raw);
  // Reuse needs a kept database, a readable stamp, the same repository folder and an unchanged
  // pack stamp. If set_odb fails, it falls through to opening afresh.
  if (keeper.odb_ && stamp && keeper.git_dir_ == git_dir && keeper.packs_stamp_ == stamp) {
    if (git_repository_set_odb(raw, keeper.odb_) == 0) return repo;
    git_error_clear();
  }
  // Any mismatch drops the old database before a new one is stored.
  keeper.reset();
  // Without a stamp a later pack change could not be detected, so nothing is kept.
  if (!stamp) return repo;
  git_odb* odb = nullptr;
  // git_repository_odb hands out a reference of its own, which the keeper holds and later frees in
  // reset. The handle keeps its own reference.
  if (git_repository_odb(&odb, raw) < 0) {
    git_error_clear();
    return repo;
  }
  keeper.odb_ = odb;
  keeper.git_dir_ = git_dir;
  keeper.packs_stamp_ = stamp;
  return repo;
}

LineCounts collect_diff_line_counts(git_diff* diff) {
  // The slot is looked up once per file delta rather than once per line. std::map node addresses
  // stay valid as more paths are inserted.
  struct State {
    LineCounts counts;
    const git_diff_delta* delta = nullptr;  // the delta `slot` belongs to
    std::pair<std::uint32_t, std::uint32_t>* slot = nullptr;
  } state;
  auto file_cb = [](const git_diff_delta*, float, void*) -> int { return 0; };
  auto line_cb = [](const git_diff_delta* delta, const git_diff_hunk*, const git_diff_line* line,
                    void* payload) -> int {
    auto* s = static_cast<State*>(payload);
    if (delta != s->delta) {
      s->delta = delta;
      s->slot = nullptr;
      // The new path is used, falling back to the old one for deletions. An empty path or one that
      // is not valid UTF-8 gets no slot, and its lines are not counted.
      const char* p = delta->new_file.path ? delta->new_file.path : delta->old_file.path;
      if (p && *p && utf8::is_valid(p)) s->slot = &s->counts[std::string(p)];
    }
    if (!s->slot) return 0;
    if (line->origin == GIT_DIFF_LINE_ADDITION) saturating_inc(s->slot->first);
    else if (line->origin == GIT_DIFF_LINE_DELETION) saturating_inc(s->slot->second);
    return 0;
  };
  // A null diff gives an empty map. On a failed walk, the counts gathered so far are returned.
  if (diff && git_diff_foreach(diff, file_cb, nullptr, nullptr, line_cb, &state) < 0) { git_error_clear(); }
  return std::move(state.counts);
}

std::string GitRepo::branch_name() const {
  git_reference* raw = nullptr;
  if (!repo_) return "(detached)";
  if (const int err = git_repository_head(&raw, repo_); err < 0) {
    git_error_clear();
    // A branch with no commit yet is still the branch HEAD names.
    if (err == GIT_EUNBORNBRANCH && git_reference_lookup(&raw, repo_, "HEAD") == 0) {
      ReferencePtr symbolic(raw);
      const char* target = git_reference_symbolic_target(symbolic.get());
      std::string_view name = target ? target : "";
      if (name.starts_with("refs/heads/")) name.remove_prefix(11);
      if (auto text = utf8_text(std::string(name).c_str()); text && !text->empty()) return *text;
    }
    git_error_clear();
    // Any other failure, or an empty or invalid name, gives "(detached)".
    return "(detached)";
  }
  ReferencePtr head(raw);
  auto name = utf8_text(git_reference_shorthand(head.get()));
  return name ? *name : "(detached)";
}

std::optional<std::pair<std::size_t, std::size_t>> GitRepo::ahead_behind() const {
  if (!repo_) return std::nullopt;
  // Every failing exit goes through fail, which clears the error and returns absent.
  auto fail = [] {
    git_error_clear();
    return std::nullopt;
  };
  git_reference* raw = nullptr;
  if (git_repository_head(&raw, repo_) < 0) return fail();
  ReferencePtr head(raw);
  const git_oid* local = git_reference_target(head.get());
  const char* short_name = git_reference_shorthand(head.get());
  if (!local || !short_name) return fail();
  // The lookup checks that HEAD's shorthand is a local branch. A detached HEAD's shorthand
  // normally names none, so it has no upstream.
  if (git_branch_lookup(&raw, repo_, short_name, GIT_BRANCH_LOCAL) < 0) return fail();
  ReferencePtr branch(raw);
  auto upstream_name = upstream_ref_name(repo_, short_name);
  if (!upstream_name || git_reference_lookup(&raw, repo_, upstream_name->c_str()) < 0) { return fail(); }
  ReferencePtr upstream(raw);
  const git_oid* remote = git_reference_target(upstream.get());
  if (!remote) return fail();
  size_t ahead = 0, behind = 0;
  // ahead counts commits reachable from local but not from remote; behind counts the reverse.
  if (git_graph_ahead_behind(&ahead, &behind, repo_, local, remote) < 0) return fail();
  return std::pair<std::size_t, std::size_t>{ahead, behind};
}

namespace {
// The commit HEAD resolves to; null (the error cleared) when there is none (unborn, broken).
ObjectPtr head_commit(git_repository* repo) {
  if (!repo) return ObjectPtr();
  git_reference* raw = nullptr;
  if (git_repository_head(&raw, repo) < 0) {
    git_error_clear();
    return ObjectPtr();
  }
  ReferencePtr head(raw);
  git_object* obj = nullptr;
  // Peeling follows HEAD through to a commit; anything that is not reachable as one gives null.
  if (git_reference_peel(&obj, head.get(), GIT_OBJECT_COMMIT) < 0) {
    git_error_clear();
    return ObjectPtr();
  }
  return ObjectPtr(obj);
}
}  // namespace

std::optional<std::string> GitRepo::head_oid() const {
  ObjectPtr commit = head_commit(repo_);
  if (!commit) return std::nullopt;
  // The buffer holds every hex digit plus the terminator.
  char hex[GIT_OID_HEXSZ + 1];
  git_oid_tostr(hex, sizeof hex, git_object_id(commit.get()));
  return std::string(hex);
}

fs::path GitRepo::git_dir() const {
  const char* dir = repo_ ? git_repository_path(repo_) : nullptr;
  return dir ? fs::path(dir) : fs::path();
}

std::optional<std::string> GitRepo::head_message() const {
  ObjectPtr commit = head_commit(repo_);
  if (!commit) return std::nullopt;
  // The cast holds because head_commit peeled to the commit type.
  const char* message = git_commit_message(reinterpret_cast<const git_commit*>(commit.get()));
  return std::string(message ? message : "");
}

std::optional<bool> GitRepo::config_bool(const char* name) const {
  git_config* config = nullptr;
  if (!repo_ || git_repository_config_snapshot(&config, repo_) != 0) return std::nullopt;
  int value = 0;
  const int err = git_config_get_bool(&value, config, name);
  git_config_free(config);
  // An unset key or a value that is not a boolean gives absent.
  if (err != 0) return std::nullopt;
  return value != 0;
}

std::optional<std::string> GitRepo::config_string(const char* name) const {
  git_config* raw = nullptr;
  if (!repo_ || git_repository_config_snapshot(&raw, repo_) != 0) {
    git_error_clear();
    return std::nullopt;
  }
  ConfigPtr config(raw);
  const char* value = nullptr;
  if (git_config_get_string(&value, config.get(), name) != 0) {
    git_error_clear();
    return std::nullopt;
  }
  // The value points into the snapshot, so it is copied here before ConfigPtr frees the snapshot.
  return std::string(value ? value : "");
}

std::optional<std::string> GitRepo::commit_author(const std::string& commit_id) const {
  git_oid oid;
  git_commit* raw = nullptr;
  // An id that does not parse, or that names no commit, gives absent.
  if (!repo_ || git_oid_fromstrn(&oid, commit_id.data(), commit_id.size()) != 0 ||
      git_commit_lookup(&raw, repo_, &oid) != 0) {
    git_error_clear();
    return std::nullopt;
  }
  CommitPtr commit(raw);
  const git_signature* who = git_commit_author(commit.get());
  if (!who) return std::nullopt;
  // A missing name or e-mail prints as empty, e.g. "name <>".
  return std::string(who->name ? who->name : "") + " <" + (who->email ? who->email : "") + ">";
}

// Compared with 1, so an error (negative) counts as false.
bool GitRepo::head_unborn() const { return repo_ && git_repository_head_unborn(repo_) == 1; }

bool GitRepo::head_detached() const { return repo_ && git_repository_head_detached(repo_) == 1; }

std::optional<bool> GitRepo::index_differs_from_head() const {
  if (!repo_) return std::nullopt;
  refresh_index();
  git_index* index = nullptr;
  if (git_repository_index(&index, repo_) != 0) {
    git_error_clear();
    return std::nullopt;
  }
  IndexPtr index_ptr(index);
  ObjectPtr commit = head_commit(repo_);
  git_tree* tree = nullptr;
  // When HEAD has no commit, tree stays null and the index is compared with the empty tree.
  if (commit && git_commit_tree(&tree, reinterpret_cast<const git_commit*>(commit.get())) != 0) {
    git_error_clear();
    return std::nullopt;
  }
  // No commit although HEAD is not unborn means HEAD cannot be resolved, so no answer is given.
  if (!commit && !head_unborn()) return std::nullopt;
  TreePtr tree_ptr(tree);
  git_diff_options opts;
  git_diff_options_init(&opts, GIT_DIFF_OPTIONS_VERSION);
  opts.flags |= GIT_DIFF_INCLUDE_TYPECHANGE;
  // The first difference answers the question: the walk stops there.
  opts.notify_cb = [](const git_diff*, const git_diff_delta*, const char*, void*) { return int{GIT_EUSER}; };
  git_diff* diff = nullptr;
  const int err = git_diff_tree_to_index(&diff, repo_, tree, index, &opts);
  DiffPtr diff_ptr(diff);
  git_error_clear();
  // GIT_EUSER can only come from the notify callback, which fires at the first delta.
  if (err == GIT_EUSER) return true;
  if (err != 0) return std::nullopt;
  // When the walk ends without that stop, the delta count decides.
  return git_diff_num_deltas(diff) > 0;
}

std::optional<fs::path> GitRepo::workdir() const {
  const char* wd = repo_ ? git_repository_workdir(repo_) : nullptr;
  if (!wd) return std::nullopt;
  return fs::path(wd);
}

std::string GitRepo::workdir_name() const {
  const char* wd = repo_ ? git_repository_workdir(repo_) : nullptr;
  if (!wd) return "repo";
  std::string_view s(wd);
  while (s.size() > 1 && s.back() == '/') s.remove_suffix(1);
  auto slash = s.rfind('/');
  std::string_view last = slash == std::string_view::npos ? s : s.substr(slash + 1);
  // A root working directory leaves an empty last component and yields "repo".
  if (last.empty() || !utf8::is_valid(last)) return "repo";
  return std::string(last);
}

Result<StatusLists> GitRepo::read_status(StatusCache& cache) const {
  if (!repo_) return StatusLists{};
  // The direct reader gives an error, lists, or absent; absent means it cannot answer and the
  // libgit2 path is used.
  auto direct = detail::status_direct(repo_, cache);
  if (!direct) return direct.error();
  if (*direct) return std::move(**direct);
  refresh_index();  // libgit2's status reads the index through this handle
  return detail::status_with_libgit2(repo_, cache);
}

std::optional<StatusLists> GitRepo::update_status(StatusCache& cache, const std::vector<std::string>& changed) const {
  // Without a handle the caller gets absent and must fall back to read_status.
  if (!repo_) return std::nullopt;
  return detail::status_update(repo_, cache, changed);
}

StatusLists GitRepo::get_status() const {
  StatusCache cache;
  auto lists = read_status(cache);
  // Any error becomes empty lists.
  if (!lists) return {};
  return std::move(*lists);
}

Result<StatusSnapshot> read_status_snapshot(const GitRepo& repo, StatusCache& cache) {
  auto lists = repo.read_status(cache);
  if (!lists) return lists.error();
  return status_snapshot_of(repo, std::move(*lists));
}

StatusSnapshot status_snapshot_of(const GitRepo& repo, StatusLists lists) {
  StatusSnapshot snap;
  snap.staged = std::move(lists.staged);
  snap.unstaged = std::move(lists.unstaged);
  snap.warnings = std::move(lists.warnings);
  snap.ahead_behind = repo.ahead_behind();
  snap.branch = repo.branch_name();
  return snap;
}

StatusSnapshot compute_status_snapshot(const GitRepo& repo) {
  StatusCache cache;
  auto snap = read_status_snapshot(repo, cache);
  // On failure the branch and ahead/behind are still filled, so they can be shown even when the
  // lists cannot be read.
  if (snap) return std::move(*snap);
  StatusSnapshot empty;
  empty.ahead_behind = repo.ahead_behind();
  empty.branch = repo.branch_name();
  return empty;
}

}  // namespace quor::git
