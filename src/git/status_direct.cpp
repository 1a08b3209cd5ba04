// The direct status: index file, HEAD's tree and one working-tree walk (see status_engine.h).
#include <git2.h>

#include <algorithm>
#include <deque>
#include <thread>
#include <unordered_set>

#include "core/utf8.h"
#include "git/libgit.h"
#include "git/status_cache_impl.h"
#include "git/status_engine.h"
#include "git/worktree_scan.h"

namespace quor::git::detail {
namespace {

constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kGitlink = 0160000;
constexpr std::uint32_t kLink = 0120000;

RawOid from_git(const git_oid* id) {
  RawOid out;
  std::memcpy(out.data(), id->id, out.size());
  return out;
}

git_oid to_git(const RawOid& id) {
  git_oid out;
  git_oid_fromraw(&out, id.data());
  return out;
}

// A blob (or gitlink) of HEAD's tree, flattened to its full path.
struct HeadEntry {
  std::string path;
  RawOid id{};
  std::uint32_t mode = 0;
};

// HEAD's tree against the stage-0 entries of the index. Folders whose cached tree id (from the
// index's TREE extension) equals HEAD's are skipped on both sides: nothing below them differs.
class StagedComparison {
 public:
  StagedComparison(git_repository* repo, const IndexFile& index) : repo_(repo), index_(index) {}

  // The changes; the paths of those the index lacks go to `head_paths`.
  Result<std::vector<StagedChange>> run(const std::optional<RawOid>& head, std::deque<std::string>& head_paths) {
    if (head) {
      if (auto ok = flatten(*head, ""); !ok) return ok.error();
    }
    std::vector<StagedChange> out;
    std::unordered_set<std::string_view> conflicted;
    for (const IndexEntry& e : index_.entries()) {
      if (e.stage() != 0) conflicted.insert(index_.path(e));
    }
    const auto& entries = index_.entries();
    std::size_t i = 0, h = 0, skip = 0;
    auto skipped = [&](std::string_view path) {
      while (skip < skipped_.size() && skipped_[skip] < path &&
             path.substr(0, skipped_[skip].size()) != skipped_[skip]) {
        ++skip;
      }
      return skip < skipped_.size() && path.substr(0, skipped_[skip].size()) == skipped_[skip];
    };
    auto add = [&](std::string_view path, FileStatus st, const HeadEntry* he, const IndexEntry* ie) {
      StagedChange c;
      c.path = path;
      c.status = st;
      if (he) {
        c.has_old = true;
        c.old_id = he->id;
      }
      if (ie) {
        c.has_new = true;
        c.new_id = ie->oid;
      }
      c.gitlink = (he && (he->mode & kTypeMask) == kGitlink) || (ie && (ie->mode & kTypeMask) == kGitlink);
      out.push_back(c);
    };
    while (i < entries.size() || h < head_.size()) {
      // Next stage-0 index entry outside the skipped folders.
      while (i < entries.size() && (entries[i].stage() != 0 || skipped(index_.path(entries[i])))) ++i;
      const IndexEntry* ie = i < entries.size() ? &entries[i] : nullptr;
      const HeadEntry* he = h < head_.size() ? &head_[h] : nullptr;
      if (!ie && !he) break;
      std::string_view ipath = ie ? index_.path(*ie) : std::string_view();
      int c = !ie ? 1 : !he ? -1 : ipath.compare(he->path);
      if (c < 0) {
        add(ipath, FileStatus::Added, nullptr, ie);
        ++i;
      } else if (c > 0) {
        // Gone from the index; a conflicted path is reported as such, not as deleted.
        if (!conflicted.count(he->path)) {
          add(head_paths.emplace_back(std::move(head_[h].path)), FileStatus::Deleted, he, nullptr);
        }
        ++h;
      } else {
        if (ie->oid != he->id || ie->mode != he->mode) add(ipath, FileStatus::Modified, he, ie);
        ++i;
        ++h;
      }
    }
    return out;
  }

 private:
  Result<void> flatten(const RawOid& tree_id, const std::string& prefix) {
    std::string dir = prefix.empty() ? std::string() : prefix.substr(0, prefix.size() - 1);
    if (const RawOid* cached = index_.cached_tree(dir); cached && *cached == tree_id) {
      skipped_.push_back(prefix);
      return {};
    }
    git_oid oid = to_git(tree_id);
    git_tree* raw = nullptr;
    if (int rc = git_tree_lookup(&raw, repo_, &oid); rc < 0) return last_error(rc);
    TreePtr tree(raw);
    const size_t n = git_tree_entrycount(tree.get());
    for (size_t k = 0; k < n; ++k) {
      const git_tree_entry* te = git_tree_entry_byindex(tree.get(), k);
      std::string path = prefix + git_tree_entry_name(te);
      if (git_tree_entry_type(te) == GIT_OBJECT_TREE) {
        if (auto ok = flatten(from_git(git_tree_entry_id(te)), path + "/"); !ok) return ok;
      } else {
        head_.push_back(HeadEntry{std::move(path), from_git(git_tree_entry_id(te)),
                                  static_cast<std::uint32_t>(git_tree_entry_filemode(te))});
      }
    }
    return {};
  }

  git_repository* repo_;
  const IndexFile& index_;
  std::vector<HeadEntry> head_;       // in tree order, which is byte order of full paths
  std::vector<std::string> skipped_;  // folder prefixes ("" or "a/b/"), in order
};

// Renames between HEAD and the index, found the way libgit2's status finds them, among the
// staged paths only. Needs a deleted (or rewritten) source and an added (or rewritten) target.
void detect_renames(git_repository* repo, const std::optional<RawOid>& head, std::vector<StagedChange>& changes) {
  const bool any_added =
      std::any_of(changes.begin(), changes.end(), [](const StagedChange& c) { return c.status == FileStatus::Added; });
  const bool any_deleted = std::any_of(changes.begin(), changes.end(),
                                       [](const StagedChange& c) { return c.status == FileStatus::Deleted; });
  if (!head || !any_added || !any_deleted) return;
  std::vector<char*> ptrs;
  ptrs.reserve(changes.size());
  for (auto& c : changes) ptrs.push_back(const_cast<char*>(c.path.data()));  // NUL-terminated
  git_diff_options opts;
  git_diff_options_init(&opts, GIT_DIFF_OPTIONS_VERSION);
  opts.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH | GIT_DIFF_INCLUDE_TYPECHANGE | GIT_DIFF_IGNORE_SUBMODULES;
  opts.pathspec.strings = ptrs.data();
  opts.pathspec.count = ptrs.size();
  git_oid oid = to_git(*head);
  git_tree* raw_tree = nullptr;
  if (git_tree_lookup(&raw_tree, repo, &oid) < 0) {
    git_error_clear();
    return;
  }
  TreePtr tree(raw_tree);
  git_diff* raw = nullptr;
  if (git_diff_tree_to_index(&raw, repo, tree.get(), nullptr, &opts) < 0) {
    git_error_clear();
    return;
  }
  DiffPtr diff(raw);
  git_diff_find_options find;
  git_diff_find_options_init(&find, GIT_DIFF_FIND_OPTIONS_VERSION);
  find.flags = GIT_DIFF_FIND_FOR_UNTRACKED | GIT_DIFF_FIND_AND_BREAK_REWRITES | GIT_DIFF_FIND_RENAMES_FROM_REWRITES |
               GIT_DIFF_BREAK_REWRITES_FOR_RENAMES_ONLY;
  if (git_diff_find_similar(diff.get(), &find) < 0) {
    git_error_clear();
    return;
  }
  for (size_t k = 0, n = git_diff_num_deltas(diff.get()); k < n; ++k) {
    const git_diff_delta* d = git_diff_get_delta(diff.get(), k);
    if (d->status != GIT_DELTA_RENAMED || !d->old_file.path || !d->new_file.path) continue;
    const std::string_view from = d->old_file.path, to = d->new_file.path;
    for (auto& c : changes) {
      if (c.path == to) c.status = FileStatus::Renamed;  // counts stay those of `to` alone
    }
    // The source leaves the list unless something else still happened to it (a rewrite).
    changes.erase(
        std::remove_if(changes.begin(), changes.end(),
                       [&](const StagedChange& c) { return c.path == from && c.status == FileStatus::Deleted; }),
        changes.end());
  }
}

// The content id of a working file as git would store it.
std::optional<RawOid> content_id(git_repository* repo, const std::string& workdir, const std::string& path, bool link,
                                 bool attributes, std::string& error) {
  git_oid oid;
  if (link) {
    auto text = worktree::read_capped(workdir, path, 1 << 16, /*follow_leaf=*/false);
    if (!text) {
      error = text.error().message;
      return std::nullopt;
    }
    if (git_odb_hash(&oid, text->data.data(), text->data.size(), GIT_OBJECT_BLOB) < 0) {
      error = last_error().message;
      return std::nullopt;
    }
    return from_git(&oid);
  }
  const std::string full = workdir + path;
  const int rc = attributes ? git_repository_hashfile(&oid, repo, full.c_str(), GIT_OBJECT_BLOB, path.c_str())
                            : git_odb_hashfile(&oid, full.c_str(), GIT_OBJECT_BLOB);
  if (rc < 0) {
    error = last_error().message;
    git_error_clear();
    return std::nullopt;
  }
  return from_git(&oid);
}

unsigned scan_threads() {
  unsigned n = std::thread::hardware_concurrency();
  return std::clamp(n, 1u, 4u);
}

bool ignored(git_repository* repo, const std::string& path) {
  int yes = 0;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (git_ignore_path_is_ignored(&yes, repo, p.c_str()) < 0) {
    git_error_clear();
    return false;
  }
  return yes != 0;
}

// ---- the steps of one computation, in order -------------------------------------------------

// The index, parsed again only when its file changed.
Result<std::shared_ptr<const IndexFile>> current_index(git_repository* repo, StatusCache::Impl& cache) {
  const std::string index_path = std::string(git_repository_path(repo)) + "index";
  auto now = worktree::stamp_file(index_path);
  if (!cache.index || !now || cache.index->stamp() != *now || !cache.index->exists()) {
    auto loaded = IndexFile::load(index_path);
    if (!loaded) return loaded.error();
    cache.index = std::make_shared<const IndexFile>(std::move(*loaded));
    cache.staged.reset();
  }
  return cache.index;
}

// Staged: HEAD's tree against the index, again only when either changed.
Result<void> compare_staged(git_repository* repo, StatusCache::Impl& cache,
                            const std::shared_ptr<const IndexFile>& index, const std::optional<RawOid>& head) {
  const bool fresh = cache.staged && cache.staged->has_head == head.has_value() &&
                     (!head || cache.staged->head == *head) && cache.staged->index_stamp == index->stamp();
  if (fresh) return {};
  cache.staged.reset();
  StatusCache::Impl::Staged s;
  auto changes = StagedComparison(repo, *index).run(head, s.head_paths);
  if (!changes) return changes.error();
  detect_renames(repo, head, *changes);
  s.has_head = head.has_value();
  if (head) s.head = *head;
  s.index_stamp = index->stamp();
  s.index = index;
  s.changes = std::move(*changes);
  cache.staged = std::move(s);
  return {};
}

// The index's names for the walk: stage-0 entries to compare, and each conflicted path once
// (known, so not untracked, but with nothing to compare).
struct IndexNames {
  std::vector<scan::Tracked> tracked;
  std::vector<std::pair<std::string_view, const IndexEntry*>> conflicts;  // path, stage 2 entry
};

IndexNames index_names(const IndexFile& index) {
  IndexNames out;
  out.tracked.reserve(index.entries().size());
  for (const IndexEntry& e : index.entries()) {
    std::string_view path = index.path(e);
    if (e.stage() == 0) {
      out.tracked.push_back(scan::Tracked{path, &e});
      continue;
    }
    if (out.conflicts.empty() || out.conflicts.back().first != path) {
      out.tracked.push_back(scan::Tracked{path, nullptr});
      out.conflicts.emplace_back(path, nullptr);
    }
    if (e.stage() == 2) out.conflicts.back().second = &e;
  }
  return out;
}

scan::Options scan_options(const CoreConfig& core, const IndexFile& index) {
  scan::Options options;
  options.trust_ctime = core.trust_ctime;
  options.check_stat = core.check_stat;
  options.filemode = core.filemode;
  options.racy_s = index.stamp().mtime_s;
  options.racy_ns = index.stamp().mtime_ns;
  options.threads = scan_threads();
  return options;
}

// Attribute files anywhere make contents go through libgit2's filters and drivers.
bool attributes_apply(git_repository* repo, const CoreConfig& core, const std::vector<scan::Tracked>& tracked,
                      const std::vector<scan::Candidate>& untracked) {
  auto is_attributes_file = [](std::string_view path) {
    return path == ".gitattributes" || (path.size() > 15 && path.substr(path.size() - 15) == "/.gitattributes");
  };
  bool attributes = outside_attributes_apply(repo, core);
  for (const auto& t : tracked) attributes = attributes || is_attributes_file(t.path);
  // (one inside an untracked folder applies only to untracked files, which are never filtered)
  for (const auto& c : untracked) attributes = attributes || is_attributes_file(c.path);
  return attributes;
}

// What the listing steps below share.
struct Lister {
  git_repository* repo;
  const std::string& workdir;
  StatusCache::Impl& cache;
  LineCounter& counter;
  bool attributes;
  StatusLists& out;
  // Untracked symbolic links listed: their counts are those of what they point at, so they
  // are looked at again on every refresh, whatever changed.
  std::vector<std::string> links{};
};

void list_staged(Lister& l) {
  for (const StagedChange& c : l.cache.staged->changes) {
    Counts n;
    if (c.gitlink) n = Counts{c.has_new ? 1u : 0u, c.has_old ? 1u : 0u};
    else n = l.counter.blobs(c.has_old ? &c.old_id : nullptr, c.has_new ? &c.new_id : nullptr, c.path.data());
    FileEntry entry{std::string(c.path), n.added, n.deleted, c.status};
    // The index records a commit of a submodule and nothing else: a change is another commit.
    if (c.gitlink) entry.submodule = SubmoduleState{.new_commits = c.status == FileStatus::Modified};
    l.out.staged.push_back(std::move(entry));
  }
}

// Whether the working file of an entry whose stat data did not match holds other contents;
// absent when it cannot be read (the failure is a warning). Known answers are reused while
// the file keeps its stamp.
std::optional<bool> contents_differ(Lister& l, const IndexEntry& e, const std::string& path,
                                    const worktree::FileStamp& stamp) {
  auto& slot = l.cache.hashed[path];
  if (slot.round == 0 || !(slot.stamp == stamp)) {
    std::string error;
    auto id = content_id(l.repo, l.workdir, path, (e.mode & kTypeMask) == kLink, l.attributes, error);
    if (!id) {
      l.cache.hashed.erase(path);
      l.out.warnings.push_back("could not read '" + utf8::replace_invalid(path) + "': " + error);
      return std::nullopt;
    }
    slot.stamp = stamp;
    slot.id = *id;
  }
  slot.round = l.cache.round;
  return slot.id != e.oid;
}

void list_changed(Lister& l, const std::vector<scan::Tracked>& tracked, const std::vector<scan::Changed>& changed) {
  for (const scan::Changed& ch : changed) {
    const IndexEntry& e = *tracked[ch.tracked].entry;
    std::string path(tracked[ch.tracked].path);
    const bool gitlink = (e.mode & kTypeMask) == kGitlink;
    FileStatus st = FileStatus::Modified;
    Counts n;
    std::optional<SubmoduleState> submodule;
    switch (ch.change) {
      case scan::Change::Deleted:
        st = FileStatus::Deleted;
        n = gitlink ? Counts{0, 1} : l.counter.blobs(&e.oid, nullptr, path.c_str());
        if (gitlink) submodule = SubmoduleState{};
        break;
      case scan::Change::Gitlink: {
        submodule = submodule_state(l.workdir, path, e.oid, l.cache);
        if (!submodule || !submodule->any()) continue;
        if (submodule->new_commits) n = Counts{1, 1};
        break;
      }
      case scan::Change::Uncertain: {
        auto differ = contents_differ(l, e, path, ch.stamp);
        if (!differ || !*differ) continue;
        n = l.counter.worktree(&e.oid, path, ch.stamp);
        break;
      }
      case scan::Change::Modified:
      case scan::Change::TypeChanged: n = l.counter.worktree(&e.oid, path, ch.stamp); break;
    }
    l.out.unstaged.push_back(FileEntry{std::move(path), n.added, n.deleted, st, submodule});
  }
}

// A conflicted path: its working file against "ours".
void list_conflicts(Lister& l, const std::vector<std::pair<std::string_view, const IndexEntry*>>& conflicts) {
  for (const auto& [path_view, ours] : conflicts) {
    std::string path(path_view);
    Counts n;
    if (auto stamp = worktree::stamp_at(l.workdir, path, false)) {
      n = l.counter.worktree(ours ? &ours->oid : nullptr, path, *stamp);
    }
    l.out.unstaged.push_back(FileEntry{std::move(path), n.added, n.deleted, FileStatus::Conflicted});
  }
}

// Untracked: what the walk found, less what the ignore rules hide; folders listed here.
void list_untracked(Lister& l, std::vector<scan::Candidate> pending) {
  while (!pending.empty()) {
    scan::Candidate c = std::move(pending.back());
    pending.pop_back();
    if (ignored(l.repo, c.path)) continue;
    if (c.folder) {
      auto git = worktree::probe(l.workdir, c.path + ".git");
      if (git.kind == worktree::Kind::Directory || git.kind == worktree::Kind::File) {
        // A repository of its own: listed as one entry, never entered (as git shows it).
        l.out.unstaged.push_back(FileEntry{std::move(c.path), 0, 0, FileStatus::Untracked});
        continue;
      }
      auto listed = scan::list_folder(l.workdir, c.path);
      if (!listed) {
        l.out.warnings.push_back("could not open directory '" + utf8::replace_invalid(c.path) +
                                 "': " + listed.error().message);
        continue;
      }
      for (auto& d : *listed) {
        if (d.name == ".git") continue;
        if (d.kind == worktree::Kind::Directory) pending.push_back({c.path + d.name + "/", true});
        else if (d.kind != worktree::Kind::Other) {
          pending.push_back({c.path + d.name, false, d.kind == worktree::Kind::Symlink});
        }
      }
      continue;
    }
    if (c.link) l.links.push_back(c.path);
    Counts n = l.counter.untracked(c.path);
    l.out.unstaged.push_back(FileEntry{std::move(c.path), n.added, 0, FileStatus::Untracked});
  }
}

}  // namespace

Result<std::optional<StatusLists>> status_direct(git_repository* repo, StatusCache& cache_handle) {
  StatusLists out;
  const char* wd_raw = git_repository_workdir(repo);
  if (!wd_raw) return std::optional<StatusLists>(std::move(out));
  const std::string workdir = wd_raw;
  const CoreConfig core = read_core_config(repo);
  if (core.ignore_case) return std::optional<StatusLists>();

  StatusCache::Impl& cache = cache_handle.impl();
  cache.begin(git_repository_path(repo));
  cache.kept.reset();
  auto index = current_index(repo, cache);
  if (!index) return index.error();
  if (!(*index)->supported()) return std::optional<StatusLists>();
  auto head = head_tree_id(repo);
  if (!head) return head.error();
  if (auto ok = compare_staged(repo, cache, *index, *head); !ok) return ok.error();

  IndexNames names = index_names(**index);
  const scan::Options options = scan_options(core, **index);
  scan::Outcome walked = scan::scan_worktree(workdir, names.tracked, options);
  out.warnings = std::move(walked.warnings);
  const bool attributes = attributes_apply(repo, core, names.tracked, walked.untracked);
  LineCounter counter(repo, cache, workdir, attributes);
  Lister lister{repo, workdir, cache, counter, attributes, out};
  list_staged(lister);
  list_changed(lister, names.tracked, walked.changed);
  list_conflicts(lister, names.conflicts);
  list_untracked(lister, std::move(walked.untracked));

  cache.end();
  finish_lists(out);
  std::sort(lister.links.begin(), lister.links.end());
  cache.kept = StatusCache::Impl::Kept{
      *index, *head, options, attributes, std::move(names.tracked), std::move(names.conflicts), std::move(lister.links),
      out};
  return std::optional<StatusLists>(std::move(out));
}

// ---- a refresh of the changed paths only ---------------------------------------------------

namespace {

using Kept = StatusCache::Impl::Kept;

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::vector<scan::Tracked>::const_iterator first_at_or_after(const std::vector<scan::Tracked>& tracked,
                                                             std::string_view path) {
  return std::lower_bound(tracked.begin(), tracked.end(), path,
                          [](const scan::Tracked& t, std::string_view p) { return t.path < p; });
}

const scan::Tracked* tracked_at(const std::vector<scan::Tracked>& tracked, std::string_view path) {
  auto it = first_at_or_after(tracked, path);
  return it != tracked.end() && it->path == path ? &*it : nullptr;
}

// Whether the index has a name below `folder` ("a/b/").
bool tracked_below(const std::vector<scan::Tracked>& tracked, std::string_view folder) {
  auto it = first_at_or_after(tracked, folder);
  return it != tracked.end() && starts_with(it->path, folder);
}

// The index's names at `path` and below it: the two runs are apart in index order, since
// "a-b" and "a.c" sort between "a" and "a/".
std::vector<scan::Tracked> tracked_within(const std::vector<scan::Tracked>& tracked, const std::string& path) {
  std::vector<scan::Tracked> out;
  if (const scan::Tracked* t = tracked_at(tracked, path)) out.push_back(*t);
  const std::string folder = path + "/";
  for (auto it = first_at_or_after(tracked, folder); it != tracked.end() && starts_with(it->path, folder); ++it) {
    out.push_back(*it);
  }
  return out;
}

// Where a changed path sends a refresh.
struct Reach {
  enum Kind { Nothing, Full, Path } kind = Nothing;
  std::string path;  // for Path: what to re-examine, with everything below it
};

// A path inside the repository's own folder. Objects and logs change no list; the index, HEAD
// and references are compared with what the kept state was computed from on every refresh
// anyway (see adopt_index); anything else (configuration, the exclude file) may change many.
Reach reach_in_gitdir(const std::vector<std::string_view>& parts) {
  if (parts.size() < 2) return {Reach::Full, {}};
  const std::string_view top = parts[1], last = parts.back();
  const bool harmless = top == "objects" || top == "logs" || top == "COMMIT_EDITMSG" || top == "FETCH_HEAD" ||
                        top == "ORIG_HEAD" || top == "index" || top == "HEAD" || top == "refs" ||
                        top == "packed-refs" || (last.size() > 5 && last.substr(last.size() - 5) == ".lock");
  return {harmless ? Reach::Nothing : Reach::Full, {}};
}

// Whether two indexes name the same contents: the same entries in the same order, each with the
// same path, mode, id, stage and flags. Stat data may differ (a commit or a refresh rewrites
// them for files it found unchanged).
bool same_entries(const IndexFile& a, const IndexFile& b) {
  if (a.exists() != b.exists() || a.entries().size() != b.entries().size()) return false;
  for (std::size_t i = 0; i < a.entries().size(); ++i) {
    const IndexEntry &x = a.entries()[i], &y = b.entries()[i];
    if (x.mode != y.mode || x.oid != y.oid || x.flags != y.flags || x.extended_flags != y.extended_flags ||
        a.path(x) != b.path(y))
      return false;
  }
  return true;
}

// The index was rewritten or HEAD moved since the kept state was computed (a commit, an amend,
// a soft reset, a refresh of the index's stat data). When every index entry still names the same
// contents, the working-tree side of the kept lists stands: it depends on the index only through
// those contents. Only the staged side is compared again, which the cache-tree extension a commit
// leaves behind makes cheap. False when the index's contents changed: a full status is needed.
bool adopt_index(git_repository* repo, StatusCache::Impl& cache, Kept& kept, const std::optional<RawOid>& head) {
  auto index = current_index(repo, cache);
  if (!index || !(*index)->supported()) return false;
  if (*index != kept.index && !same_entries(*kept.index, **index)) return false;
  if (!compare_staged(repo, cache, *index, head)) return false;

  const std::string workdir = git_repository_workdir(repo);
  StatusLists staged;
  LineCounter counter(repo, cache, workdir, kept.attributes);
  Lister lister{repo, workdir, cache, counter, kept.attributes, staged};
  list_staged(lister);
  if (!staged.warnings.empty()) return false;

  IndexNames names = index_names(**index);
  kept.tracked = std::move(names.tracked);
  kept.conflicts = std::move(names.conflicts);
  kept.options.racy_s = (*index)->stamp().mtime_s;
  kept.options.racy_ns = (*index)->stamp().mtime_ns;
  kept.index = *index;
  kept.head = head;
  kept.lists.staged = std::move(staged.staged);
  finish_lists(kept.lists);
  return true;
}

// What to re-examine for the changed `raw`: the path itself, or the folder the full walk would
// treat as one piece (a submodule, an untracked nested repository, an ignored untracked folder).
Reach reach_of(git_repository* repo, const std::string& workdir, const Kept& kept, std::string_view raw) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start <= raw.size();) {
    std::size_t end = raw.find('/', start);
    if (end == std::string_view::npos) end = raw.size();
    std::string_view part = raw.substr(start, end - start);
    if (part == "." || part == "..") return {Reach::Full, {}};
    if (!part.empty()) parts.push_back(part);
    start = end + 1;
  }
  if (parts.empty()) return {Reach::Full, {}};
  if (parts[0] == ".git") return reach_in_gitdir(parts);
  // Inside a nested repository's own folder: that repository's folder changed.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] == ".git") {
      parts.resize(i);
      break;
    }
  }
  const std::string_view name = parts.back();
  if (name == ".gitignore" || name == ".gitattributes" || name == ".gitmodules") return {Reach::Full, {}};

  std::string prefix;
  bool untracked = false;  // below a folder the index has no name in
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    prefix += parts[i];
    if (!untracked) {
      const scan::Tracked* t = tracked_at(kept.tracked, prefix);
      if (t && t->entry && (t->entry->mode & kTypeMask) == kGitlink) return {Reach::Path, prefix};
      untracked = !tracked_below(kept.tracked, prefix + "/");
    }
    if (untracked) {
      // The walk lists an untracked folder from its top, stopping at an ignored one or at a
      // repository of its own.
      if (ignored(repo, prefix + "/")) return {Reach::Path, prefix};
      auto git = worktree::probe(workdir, prefix + "/.git");
      if (git.kind == worktree::Kind::Directory || git.kind == worktree::Kind::File) return {Reach::Path, prefix};
    }
    prefix += '/';
  }
  prefix += name;
  return {Reach::Path, std::move(prefix)};
}

// Whether `path` is one of `roots` or lies below one.
bool within(const std::vector<std::string>& roots, std::string_view path) {
  for (std::size_t end = path.size();;) {
    std::string_view head = path.substr(0, end);
    if (std::binary_search(roots.begin(), roots.end(), head, std::less<>())) return true;
    end = head.rfind('/');
    if (end == std::string_view::npos) return false;
  }
}

}  // namespace

std::optional<StatusLists> status_update(git_repository* repo, StatusCache& cache_handle,
                                         const std::vector<std::string>& changed) {
  StatusCache::Impl& cache = cache_handle.impl();
  const char* wd_raw = git_repository_workdir(repo);
  if (!cache.kept || !wd_raw || cache.gitdir != git_repository_path(repo)) return std::nullopt;
  auto give_up = [&] {
    cache.kept.reset();
    return std::optional<StatusLists>();
  };
  Kept& kept = *cache.kept;
  // Warnings name paths that cannot be matched up with the changed ones.
  if (!kept.lists.warnings.empty()) return give_up();
  const auto index_now = worktree::stamp_file(cache.gitdir + "index");
  const bool index_moved =
      index_now.has_value() != kept.index->exists() || (index_now && *index_now != kept.index->stamp());
  auto head = head_tree_id(repo);
  if (!head) return give_up();
  if ((index_moved || *head != kept.head) && !adopt_index(repo, cache, kept, *head)) return give_up();

  const std::string workdir = wd_raw;
  std::vector<std::string> roots;
  for (const std::string& path : changed) {
    Reach r = reach_of(repo, workdir, kept, path);
    if (r.kind == Reach::Full) return give_up();
    if (r.kind == Reach::Path) roots.push_back(std::move(r.path));
  }
  for (const std::string& link : kept.links) roots.push_back(link);
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  // A root below another is covered by it.
  std::vector<std::string> top;
  for (const std::string& r : roots) {
    const auto slash = r.rfind('/');
    if (slash == std::string::npos || !within(roots, std::string_view(r).substr(0, slash))) top.push_back(r);
  }
  if (top.empty()) return kept.lists;

  StatusLists fresh;
  LineCounter counter(repo, cache, workdir, kept.attributes);
  Lister lister{repo, workdir, cache, counter, kept.attributes, fresh};
  for (const std::string& root : top) {
    std::vector<scan::Tracked> tracked = tracked_within(kept.tracked, root);
    std::vector<std::pair<std::string_view, const IndexEntry*>> conflicts;
    for (const scan::Tracked& t : tracked) {
      if (t.entry) continue;
      auto it = std::lower_bound(kept.conflicts.begin(), kept.conflicts.end(), t.path,
                                 [](const auto& c, std::string_view p) { return c.first < p; });
      if (it != kept.conflicts.end() && it->first == t.path) conflicts.push_back(*it);
    }
    scan::Outcome walked = scan::scan_path(workdir, root, tracked, kept.options);
    if (!walked.warnings.empty()) return give_up();
    list_changed(lister, tracked, walked.changed);
    list_conflicts(lister, conflicts);
    list_untracked(lister, std::move(walked.untracked));
  }
  if (!fresh.warnings.empty()) return give_up();

  auto& unstaged = kept.lists.unstaged;
  unstaged.erase(std::remove_if(unstaged.begin(), unstaged.end(),
                                [&](const FileEntry& e) {
                                  std::string_view p = e.path;
                                  if (!p.empty() && p.back() == '/') p.remove_suffix(1);  // a nested repository
                                  return within(top, p);
                                }),
                 unstaged.end());
  for (FileEntry& e : fresh.unstaged) unstaged.push_back(std::move(e));
  finish_lists(kept.lists);
  kept.links.erase(
      std::remove_if(kept.links.begin(), kept.links.end(), [&](const std::string& link) { return within(top, link); }),
      kept.links.end());
  for (std::string& link : lister.links) kept.links.push_back(std::move(link));
  std::sort(kept.links.begin(), kept.links.end());
  return kept.lists;
}

}  // namespace quor::git::detail
