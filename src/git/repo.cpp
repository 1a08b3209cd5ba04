#include "git/repo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "core/utf8.h"
#include "git/libgit.h"

namespace quor::git {
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kMaxCount = std::numeric_limits<std::uint32_t>::max();

void saturating_inc(std::uint32_t& v) {
  if (v != kMaxCount) ++v;
}

// Path list handed to libgit2 with pattern matching off: every entry is a literal path.
class PathList {
 public:
  void add(const char* p) {
    if (p && *p) paths_.emplace_back(p);
  }
  bool empty() const { return paths_.empty(); }
  git_strarray* get() {
    ptrs_.clear();
    for (auto& p : paths_) ptrs_.push_back(p.data());
    array_.strings = ptrs_.data();
    array_.count = ptrs_.size();
    return &array_;
  }

 private:
  std::vector<std::string> paths_;
  std::vector<char*> ptrs_;
  git_strarray array_{};
};

// Line counts of one whole-repository diff direction. Only the paths the status list reports
// as changed are diffed (literal path list): lookups are only ever made for those paths, and
// a per-file diff does not depend on other files, so the counts are the ones a diff of every
// file would give — without a second stat of the whole working tree.
template <class MakeDiff>
LineCounts counts_for(PathList& paths, MakeDiff&& make_diff) {
  if (paths.empty()) return {};  // an empty path list would mean "every path"
  git_diff_options opts;
  git_diff_options_init(&opts, GIT_DIFF_OPTIONS_VERSION);
  opts.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;
  opts.pathspec = *paths.get();
  git_diff* raw = nullptr;
  if (make_diff(&raw, &opts) < 0) {
    git_error_clear();
    return {};
  }
  DiffPtr diff(raw);
  return collect_diff_line_counts(diff.get());
}

std::pair<std::uint32_t, std::uint32_t> lookup(const LineCounts& m, const std::string& path) {
  auto it = m.find(path);
  return it == m.end() ? std::pair<std::uint32_t, std::uint32_t>{0, 0} : it->second;
}

// A rename's target path as text; invalid UTF-8 is replaced rather than dropping the entry.
std::optional<std::string> rename_target(const git_diff_delta* d) {
  if (!d || !d->new_file.path) return std::nullopt;
  return utf8::replace_invalid(d->new_file.path);
}

constexpr unsigned kIndexBits = GIT_STATUS_INDEX_NEW | GIT_STATUS_INDEX_MODIFIED |
                                GIT_STATUS_INDEX_DELETED | GIT_STATUS_INDEX_RENAMED;
constexpr unsigned kWorkdirBits = GIT_STATUS_WT_NEW | GIT_STATUS_WT_MODIFIED |
                                  GIT_STATUS_WT_DELETED | GIT_STATUS_WT_RENAMED;

// Rejects paths that could reach outside the working directory before we touch the file
// system with them directly.
bool is_safe_relative(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  std::string_view rest = path;
  while (!rest.empty()) {
    auto slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (part == "..") return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

// `pristine`: nothing has loaded the index through this handle yet, so loading it now reads
// the file and a forced re-read would only repeat that.
Result<IndexPtr> current_index(git_repository* repo, bool pristine) {
  git_index* raw = nullptr;
  if (int rc = git_repository_index(&raw, repo); rc < 0) return last_error(rc);
  IndexPtr index(raw);
  // Another handle (or the git command) may have written the index since we loaded it;
  // changing a stale copy and writing it back would silently undo those writes.
  if (!pristine) {
    if (int rc = git_index_read(index.get(), 1); rc < 0) return last_error(rc);
  }
  return index;
}

Result<void> write_index(git_index* index) {
  if (int rc = git_index_write(index); rc < 0) return last_error(rc);
  return {};
}

std::optional<std::string> config_string(const git_config* cfg, const std::string& key) {
  git_buf buf{};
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
  if (git_repository_config_snapshot(&raw, repo) < 0) return std::nullopt;
  ConfigPtr cfg(raw);
  auto remote = config_string(cfg.get(), "branch." + short_name + ".remote");
  auto merge = config_string(cfg.get(), "branch." + short_name + ".merge");
  if (!remote || !merge || remote->empty() || merge->empty()) return std::nullopt;
  if (*remote == ".") return merge;

  std::vector<std::string> fetch;
  auto collect = [](const git_config_entry* e, void* payload) -> int {
    static_cast<std::vector<std::string>*>(payload)->emplace_back(e->value ? e->value : "");
    return 0;
  };
  if (git_config_get_multivar_foreach(cfg.get(), ("remote." + *remote + ".fetch").c_str(), nullptr,
                                      collect, &fetch) < 0) {
    return std::nullopt;
  }
  for (const std::string& text : fetch) {
    if (text.empty() || text.front() == '^') continue;  // negative refspecs map nothing
    git_refspec* raw_spec = nullptr;
    if (git_refspec_parse(&raw_spec, text.c_str(), /*is_fetch=*/1) < 0) continue;
    RefspecPtr refspec(raw_spec);
    if (!git_refspec_src_matches(refspec.get(), merge->c_str())) continue;
    git_buf out{};
    if (git_refspec_transform(&out, refspec.get(), merge->c_str()) < 0) return std::nullopt;
    std::string name(out.ptr, out.size);
    git_buf_dispose(&out);
    return name;
  }
  return std::nullopt;
}

// Lines of the regular file at `file` (a last line without "\n" counts), read in 8 KiB
// blocks; 0 when it holds a NUL byte, cannot be read or is not a regular file. Saturates.
std::uint32_t count_untracked_lines(const std::string& file) {
  // O_NONBLOCK: a FIFO or device must never stall the worker; only regular files are read.
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return 0;
  }
  char buf[8192];
  std::uint32_t lines = 0;
  bool open_line = false;  // bytes seen since the last "\n"
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      lines = 0;
      break;
    }
    if (n == 0) break;
    const char* p = buf;
    const char* end = buf + n;
    if (std::memchr(p, '\0', static_cast<size_t>(n))) {
      lines = 0;  // binary
      open_line = false;
      break;
    }
    while (p < end) {
      const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
      if (!nl) {
        open_line = true;
        break;
      }
      saturating_inc(lines);
      open_line = false;
      p = static_cast<const char*>(nl) + 1;
    }
  }
  ::close(fd);
  if (open_line) saturating_inc(lines);
  return lines;
}

}  // namespace

GitRepo::GitRepo(GitRepo&& other) noexcept
    : repo_(other.repo_), index_pristine_(other.index_pristine_) {
  other.repo_ = nullptr;
}

GitRepo& GitRepo::operator=(GitRepo&& other) noexcept {
  if (this != &other) {
    if (repo_) git_repository_free(repo_);
    repo_ = other.repo_;
    index_pristine_ = other.index_pristine_;
    other.repo_ = nullptr;
  }
  return *this;
}

void GitRepo::refresh_index() const {
  git_index* raw = nullptr;
  if (git_repository_index(&raw, repo_) == 0) {
    IndexPtr index(raw);
    if (!index_pristine_) git_index_read(index.get(), /*force=*/1);
  }
  index_pristine_ = false;
  git_error_clear();
}

GitRepo::~GitRepo() {
  if (repo_) git_repository_free(repo_);
}

Result<GitRepo> open_repo(const fs::path& root) {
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

StatusLists GitRepo::get_status() const {
  StatusLists out;
  if (!repo_) return out;

  refresh_index();

  git_status_options opts;
  git_status_options_init(&opts, GIT_STATUS_OPTIONS_VERSION);
  opts.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS |
               GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX;
  git_status_list* raw_list = nullptr;
  if (git_status_list_new(&raw_list, repo_, &opts) < 0) {
    git_error_clear();
    return out;
  }
  StatusListPtr list(raw_list);
  const size_t n = git_status_list_entrycount(list.get());

  PathList staged_paths, unstaged_paths;
  for (size_t i = 0; i < n; ++i) {
    const git_status_entry* e = git_status_byindex(list.get(), i);
    if (e->head_to_index && (e->status & kIndexBits)) {
      staged_paths.add(e->head_to_index->old_file.path);
      staged_paths.add(e->head_to_index->new_file.path);
    }
    if (e->index_to_workdir && (e->status & (kWorkdirBits & ~GIT_STATUS_WT_NEW))) {
      unstaged_paths.add(e->index_to_workdir->old_file.path);
      unstaged_paths.add(e->index_to_workdir->new_file.path);
    }
  }

  LineCounts staged_counts = counts_for(staged_paths, [&](git_diff** d, git_diff_options* o) {
    ObjectPtr tree;
    git_object* raw_tree = nullptr;
    if (git_revparse_single(&raw_tree, repo_, "HEAD^{tree}") == 0) tree.reset(raw_tree);
    git_error_clear();
    return git_diff_tree_to_index(d, repo_, reinterpret_cast<git_tree*>(tree.get()), nullptr, o);
  });
  LineCounts unstaged_counts = counts_for(unstaged_paths, [&](git_diff** d, git_diff_options* o) {
    return git_diff_index_to_workdir(d, repo_, nullptr, o);
  });

  const char* wd = git_repository_workdir(repo_);
  for (size_t i = 0; i < n; ++i) {
    const git_status_entry* e = git_status_byindex(list.get(), i);
    const unsigned st = e->status;

    if (st & kIndexBits) {
      // The entry's own path for a staged change: the HEAD-side path of its delta.
      std::optional<std::string> path;
      FileStatus kind;
      if (st & GIT_STATUS_INDEX_RENAMED) {
        kind = FileStatus::Renamed;
        path = rename_target(e->head_to_index);
        if (!path && e->head_to_index) path = utf8_text(e->head_to_index->old_file.path);
      } else {
        kind = (st & GIT_STATUS_INDEX_NEW)        ? FileStatus::Added
               : (st & GIT_STATUS_INDEX_MODIFIED) ? FileStatus::Modified
                                                  : FileStatus::Deleted;
        if (e->head_to_index) path = utf8_text(e->head_to_index->old_file.path);
      }
      if (path) {
        auto [add, del] = lookup(staged_counts, *path);
        out.staged.push_back(FileEntry{std::move(*path), add, del, kind});
      }
    }

    if (st & kWorkdirBits) {
      // For the working-tree part the index-side path is the one that changed; after a
      // staged rename it is the new name, not the HEAD name.
      const git_diff_delta* d = e->index_to_workdir ? e->index_to_workdir : e->head_to_index;
      std::optional<std::string> path;
      FileStatus kind;
      if (st & GIT_STATUS_WT_RENAMED) {
        kind = FileStatus::Renamed;
        path = rename_target(e->index_to_workdir);
        if (!path && d) path = utf8_text(d->old_file.path);
      } else {
        kind = (st & GIT_STATUS_WT_NEW)        ? FileStatus::Untracked
               : (st & GIT_STATUS_WT_MODIFIED) ? FileStatus::Modified
                                               : FileStatus::Deleted;
        if (d) path = utf8_text(d->old_file.path);
      }
      if (path) {
        std::uint32_t add = 0, del = 0;
        if (kind == FileStatus::Untracked) {
          if (wd) add = count_untracked_lines(std::string(wd) + *path);
        } else {
          std::tie(add, del) = lookup(unstaged_counts, *path);
        }
        out.unstaged.push_back(FileEntry{std::move(*path), add, del, kind});
      }
    }
  }

  auto by_path = [](const FileEntry& a, const FileEntry& b) { return a.path < b.path; };
  std::stable_sort(out.staged.begin(), out.staged.end(), by_path);
  std::stable_sort(out.unstaged.begin(), out.unstaged.end(), by_path);
  return out;
}

LineCounts collect_diff_line_counts(git_diff* diff) {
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
      const char* p = delta->new_file.path ? delta->new_file.path : delta->old_file.path;
      if (p && *p && utf8::is_valid(p)) s->slot = &s->counts[std::string(p)];
    }
    if (!s->slot) return 0;
    if (line->origin == GIT_DIFF_LINE_ADDITION) saturating_inc(s->slot->first);
    else if (line->origin == GIT_DIFF_LINE_DELETION) saturating_inc(s->slot->second);
    return 0;
  };
  if (diff && git_diff_foreach(diff, file_cb, nullptr, nullptr, line_cb, &state) < 0) {
    git_error_clear();
  }
  return std::move(state.counts);
}

std::string GitRepo::branch_name() const {
  git_reference* raw = nullptr;
  if (!repo_ || git_repository_head(&raw, repo_) < 0) {
    git_error_clear();
    return "(detached)";
  }
  ReferencePtr head(raw);
  auto name = utf8_text(git_reference_shorthand(head.get()));
  return name ? *name : "(detached)";
}

std::optional<std::pair<std::size_t, std::size_t>> GitRepo::ahead_behind() const {
  if (!repo_) return std::nullopt;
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
  if (git_branch_lookup(&raw, repo_, short_name, GIT_BRANCH_LOCAL) < 0) return fail();
  ReferencePtr branch(raw);
  auto upstream_name = upstream_ref_name(repo_, short_name);
  if (!upstream_name || git_reference_lookup(&raw, repo_, upstream_name->c_str()) < 0) {
    return fail();
  }
  ReferencePtr upstream(raw);
  const git_oid* remote = git_reference_target(upstream.get());
  if (!remote) return fail();
  size_t ahead = 0, behind = 0;
  if (git_graph_ahead_behind(&ahead, &behind, repo_, local, remote) < 0) return fail();
  return std::pair<std::size_t, std::size_t>{ahead, behind};
}

std::optional<std::string> GitRepo::head_oid() const {
  if (!repo_) return std::nullopt;
  git_reference* raw = nullptr;
  if (git_repository_head(&raw, repo_) < 0) {
    git_error_clear();
    return std::nullopt;
  }
  ReferencePtr head(raw);
  git_object* obj = nullptr;
  if (git_reference_peel(&obj, head.get(), GIT_OBJECT_COMMIT) < 0) {
    git_error_clear();
    return std::nullopt;
  }
  ObjectPtr commit(obj);
  char hex[GIT_OID_HEXSZ + 1];
  git_oid_tostr(hex, sizeof hex, git_object_id(commit.get()));
  return std::string(hex);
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
  if (last.empty() || !utf8::is_valid(last)) return "repo";
  return std::string(last);
}

Result<void> GitRepo::stage_file(const std::string& path) {
  const char* wd = repo_ ? git_repository_workdir(repo_) : nullptr;
  if (!wd) return Error{"no workdir"};
  if (!is_safe_relative(path)) return Error{"invalid path: " + utf8::replace_invalid(path)};
  auto index = current_index(repo_, index_pristine_);
  index_pristine_ = false;
  if (!index) return index.error();
  struct stat st {};
  const bool exists = ::stat((std::string(wd) + path).c_str(), &st) == 0;  // follows links
  int rc = exists ? git_index_add_bypath(index->get(), path.c_str())
                  : git_index_remove_bypath(index->get(), path.c_str());
  if (rc < 0) return last_error(rc);
  return write_index(index->get());
}

Result<void> GitRepo::unstage_file(const std::string& path) {
  if (!repo_) return Error{"no repository"};
  auto index = current_index(repo_, index_pristine_);
  index_pristine_ = false;
  if (!index) return index.error();

  git_object* raw_commit = nullptr;
  if (git_revparse_single(&raw_commit, repo_, "HEAD^{commit}") < 0) {
    git_error_clear();  // no commit yet: unstaging means leaving the index
    if (int rc = git_index_remove_bypath(index->get(), path.c_str()); rc < 0) return last_error(rc);
    return write_index(index->get());
  }
  ObjectPtr commit(raw_commit);
  // What a default reset of this one path does, with the path taken literally: a reset
  // with a pathspec would treat "*", "?", "[" or a leading "!" as patterns and unstage
  // other files too.
  git_tree* raw_tree = nullptr;
  if (int rc = git_commit_tree(&raw_tree, reinterpret_cast<git_commit*>(commit.get())); rc < 0) {
    return last_error(rc);
  }
  TreePtr tree(raw_tree);
  git_tree_entry* raw_entry = nullptr;
  int rc = git_tree_entry_bypath(&raw_entry, tree.get(), path.c_str());
  TreeEntryPtr entry(raw_entry);
  if (rc == GIT_ENOTFOUND || (rc == 0 && git_tree_entry_type(entry.get()) == GIT_OBJECT_TREE)) {
    git_error_clear();
    if (rc = git_index_remove_bypath(index->get(), path.c_str()); rc < 0) return last_error(rc);
    return write_index(index->get());
  }
  if (rc < 0) return last_error(rc);

  if (rc = git_index_conflict_remove(index->get(), path.c_str()); rc < 0 && rc != GIT_ENOTFOUND) {
    return last_error(rc);
  }
  git_error_clear();
  git_index_entry ie{};
  ie.mode = git_tree_entry_filemode(entry.get());
  git_oid_cpy(&ie.id, git_tree_entry_id(entry.get()));
  ie.path = path.c_str();
  if (rc = git_index_add(index->get(), &ie); rc < 0) return last_error(rc);
  return write_index(index->get());
}

Result<void> GitRepo::restore_file(const std::string& path) {
  const char* wd = repo_ ? git_repository_workdir(repo_) : nullptr;
  if (!wd) return Error{"no workdir"};
  if (!is_safe_relative(path)) return Error{"invalid path: " + utf8::replace_invalid(path)};

  index_pristine_ = false;  // checkout loads the index
  bool in_head = false;
  {
    git_object* raw = nullptr;
    if (git_revparse_single(&raw, repo_, "HEAD^{tree}") == 0) {
      ObjectPtr tree(raw);
      git_tree_entry* raw_entry = nullptr;
      if (git_tree_entry_bypath(&raw_entry, reinterpret_cast<git_tree*>(tree.get()),
                                path.c_str()) == 0) {
        TreeEntryPtr entry(raw_entry);
        in_head = true;
      }
    }
    git_error_clear();
  }

  if (in_head) {
    git_object* raw = nullptr;
    if (int rc = git_revparse_single(&raw, repo_, "HEAD^{tree}"); rc < 0) return last_error(rc);
    ObjectPtr tree(raw);
    SinglePathspec only(path);
    git_checkout_options opts;
    git_checkout_options_init(&opts, GIT_CHECKOUT_OPTIONS_VERSION);
    // Literal path: a pattern here would force-overwrite every matching file.
    opts.checkout_strategy = GIT_CHECKOUT_FORCE | GIT_CHECKOUT_DONT_UPDATE_INDEX |
                             GIT_CHECKOUT_DISABLE_PATHSPEC_MATCH;
    opts.paths = *only.get();
    if (int rc = git_checkout_tree(repo_, tree.get(), &opts); rc < 0) return last_error(rc);
    return {};
  }

  if (::unlink((std::string(wd) + path).c_str()) != 0) return Error{std::strerror(errno)};
  return {};
}

StatusSnapshot compute_status_snapshot(const GitRepo& repo) {
  StatusSnapshot snap;
  auto lists = repo.get_status();
  snap.staged = std::move(lists.staged);
  snap.unstaged = std::move(lists.unstaged);
  snap.ahead_behind = repo.ahead_behind();
  snap.branch = repo.branch_name();
  return snap;
}

}  // namespace quor::git
