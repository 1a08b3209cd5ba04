#include "git/log.h"

#include <git2.h>

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "core/utf8.h"
#include "git/commit_text.h"
#include "git/commit_walk.h"
#include "git/history_cache.h"
#include "git/libgit.h"
#include "git/mapped_file.h"
#include "git/pack_pages.h"
#include "git/repo.h"

namespace quor::git {

namespace {

std::string hex_of(const git_oid* id) {
  char hex[GIT_OID_HEXSZ + 1];
  git_oid_tostr(hex, sizeof hex, id);
  return std::string(hex);
}

std::string text_or_empty(const char* s) {
  auto t = utf8_text(s);
  return t ? std::move(*t) : std::string();
}

using OdbPtr = GitPtr<git_odb, git_odb_free>;

// Drops the pack pages a history call read when it returns (see pack_pages.h).
// How many scattered reads (references' commits) between two releases of the pack's pages.
constexpr std::size_t kTipsPerRelease = 4096;

struct PackPagesReleaser {
  PackPagesReleaser() = default;
  PackPagesReleaser(const PackPagesReleaser&) = delete;
  PackPagesReleaser& operator=(const PackPagesReleaser&) = delete;
  ~PackPagesReleaser() { release_pack_pages(); }
};

struct RefTip {
  std::string name;
  git_oid commit;
};

// Failures worth reporting when a walk yields nothing: a reference (or HEAD) naming an
// object that is not there. A tag of a tree or blob is simply not a commit.
void note_failure(int rc, std::optional<Error>* first_error) {
  if (first_error && !*first_error && rc != GIT_EPEEL && rc != GIT_EINVALIDSPEC && rc != GIT_EAMBIGUOUS) {
    *first_error = last_error(rc);
  }
  git_error_clear();
}

// The commit `ref` (direct, already resolved) finally names. The commit-graph file answers
// for the commits it holds, and an object header read for the rest, so that most references
// cost no object inflation; only tags are read and followed.
std::optional<git_oid> peel_to_commit(git_reference* ref, git_odb* odb, const HistorySources& sources,
                                      std::optional<Error>* first_error) {
  const git_oid* target = git_reference_target(ref);
  if (!target) return std::nullopt;
  const git_oid* peeled = git_reference_target_peel(ref);  // from packed-refs, for tags
  const git_oid& candidate = peeled ? *peeled : *target;
  if (sources.known_commit(candidate)) return candidate;
  std::size_t size = 0;
  git_object_t type = GIT_OBJECT_INVALID;
  if (int rc = git_odb_read_header(&size, &type, odb, &candidate); rc < 0) {
    note_failure(rc, first_error);
    return std::nullopt;
  }
  if (type == GIT_OBJECT_COMMIT) return candidate;
  if (type != GIT_OBJECT_TAG) return std::nullopt;  // a tag of a tree or a blob
  git_object* raw = nullptr;
  if (int rc = git_reference_peel(&raw, ref, GIT_OBJECT_COMMIT); rc < 0) {
    note_failure(rc, first_error);
    return std::nullopt;
  }
  ObjectPtr obj(raw);
  return *git_object_id(obj.get());
}

// Every reference that names a commit, in the repository's iteration order; symbolic ones
// are followed.
std::vector<RefTip> collect_refs(git_repository* repo, const HistorySources& sources,
                                 std::optional<Error>* first_error) {
  std::vector<RefTip> out;
  git_odb* raw_odb = nullptr;
  if (git_repository_odb(&raw_odb, repo) < 0) {
    note_failure(-1, first_error);
    return out;
  }
  OdbPtr odb(raw_odb);
  git_reference_iterator* raw_iter = nullptr;
  if (git_reference_iterator_new(&raw_iter, repo) < 0) {
    note_failure(-1, first_error);
    return out;
  }
  ReferenceIteratorPtr iter(raw_iter);
  std::size_t peeled = 0;
  for (;;) {
    git_reference* raw = nullptr;
    int rc = git_reference_next(&raw, iter.get());
    if (rc == GIT_ITEROVER) break;
    if (rc < 0) {  // one unreadable reference: skip it, the iteration goes on
      git_error_clear();
      continue;
    }
    ReferencePtr ref(raw);
    ReferencePtr resolved;
    git_reference* direct = ref.get();
    if (git_reference_type(ref.get()) == GIT_REFERENCE_SYMBOLIC) {
      git_reference* r = nullptr;
      if (git_reference_resolve(&r, ref.get()) < 0) {  // dangling, e.g. a removed default branch
        git_error_clear();
        continue;
      }
      resolved.reset(r);
      direct = r;
    }
    // Each reference's commit lies elsewhere in the pack and maps the pages around it: with
    // thousands, what is mapped is given back every few thousand (a release costs its re-reads,
    // so not more often: at 2,500 references git's own peak is the same).
    if (++peeled % kTipsPerRelease == 0) release_pack_pages();
    if (auto commit = peel_to_commit(direct, odb.get(), sources, first_error)) {
      out.push_back(RefTip{git_reference_name(ref.get()), *commit});
    }
  }
  git_error_clear();
  return out;
}

std::optional<git_oid> head_commit(git_repository* repo, const HistorySources& sources,
                                   std::optional<Error>* first_error) {
  git_reference* raw = nullptr;
  if (int rc = git_repository_head(&raw, repo); rc < 0) {
    // No commit yet: nothing to walk, and nothing wrong.
    if (rc == GIT_EUNBORNBRANCH || rc == GIT_ENOTFOUND) git_error_clear();
    else note_failure(rc, first_error);
    return std::nullopt;
  }
  ReferencePtr head(raw);
  git_odb* raw_odb = nullptr;
  if (git_repository_odb(&raw_odb, repo) < 0) {
    note_failure(-1, first_error);
    return std::nullopt;
  }
  OdbPtr odb(raw_odb);
  return peel_to_commit(head.get(), odb.get(), sources, first_error);
}

std::optional<CommitInfo> read_raw_info(git_repository* repo, const git_oid& id) {
  git_odb* raw_odb = nullptr;
  if (git_repository_odb(&raw_odb, repo) < 0) {
    git_error_clear();
    return std::nullopt;
  }
  OdbPtr odb(raw_odb);
  git_odb_object* raw = nullptr;
  if (git_odb_read(&raw, odb.get(), &id) < 0) {
    git_error_clear();
    return std::nullopt;
  }
  GitPtr<git_odb_object, git_odb_object_free> obj(raw);
  return commit_info_from_raw(
      id, std::string_view(static_cast<const char*>(git_odb_object_data(obj.get())), git_odb_object_size(obj.get())));
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The label a reference name gives, if any.
std::optional<RefLabel> classify_ref(std::string_view name) {
  if (!utf8::is_valid(name)) return std::nullopt;
  if (starts_with(name, "refs/heads/")) { return RefLabel(ref_label::Branch{std::string(name.substr(11))}); }
  if (starts_with(name, "refs/remotes/")) {
    std::string_view rest = name.substr(13);
    // A remote's default-branch pointer (origin/HEAD) repeats a label the commit has anyway.
    if (rest.size() > 4 && rest.substr(rest.size() - 5) == "/HEAD") return std::nullopt;
    return RefLabel(ref_label::RemoteBranch{std::string(rest)});
  }
  if (starts_with(name, "refs/tags/")) return RefLabel(ref_label::Tag{std::string(name.substr(10))});
  return std::nullopt;  // stash, notes, bisect, ...
}

void feed(std::uint64_t& h, std::string_view bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
}

}  // namespace

CommitInfo commit_to_info(git_commit* commit) {
  CommitInfo info;
  info.id = hex_of(git_commit_id(commit));
  info.short_id = info.id.substr(0, 7);
  const unsigned n = git_commit_parentcount(commit);
  info.parents.reserve(n);
  for (unsigned i = 0; i < n; ++i) info.parents.push_back(hex_of(git_commit_parent_id(commit, i)));
  if (const git_signature* a = git_commit_author(commit)) {
    info.author = text_or_empty(a->name);
    info.email = text_or_empty(a->email);
    info.time = a->when.time;
  }
  info.summary = text_or_empty(git_commit_summary(commit));
  git_error_clear();
  return info;
}

std::uint64_t hash_ref_map(const RefMap& refs) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  const char sep = '\xff';                 // never part of UTF-8 text, so the serialisation is unambiguous
  for (const auto& [id, labels] : refs) {  // std::map: byte order of the ids
    feed(h, id);
    feed(h, std::string_view(&sep, 1));
    for (const RefLabel& label : labels) {
      const char kind = static_cast<char>(label.index());
      feed(h, std::string_view(&kind, 1));
      std::visit(
          [&](const auto& l) {
            if constexpr (requires { l.name; }) {
              feed(h, l.name);
              feed(h, std::string_view(&sep, 1));
            }
          },
          label);
    }
  }
  return h;
}

namespace {

// What shapes the history besides the references and HEAD: the shallow boundary (a deepened or
// unshallowed clone moves no reference), the graft file and the replace references. Reads two
// small files and one reference namespace.
std::uint64_t history_shape_fingerprint(git_repository* repo) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  const char sep = '\xff';
  const char* common = git_repository_commondir(repo);
  if (!common) return h;
  for (const char* name : {"shallow", "info/grafts"}) {
    feed(h, name);
    feed(h, std::string_view(&sep, 1));
    if (auto file = MappedFile::open(std::string(common) + name)) {
      feed(h, std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
    }
    feed(h, std::string_view(&sep, 1));
  }
  git_reference_iterator* it = nullptr;
  if (git_reference_iterator_glob_new(&it, repo, "refs/replace/*") == 0) {
    git_reference* ref = nullptr;
    while (git_reference_next(&ref, it) == 0) {
      feed(h, git_reference_name(ref));
      feed(h, std::string_view(&sep, 1));
      if (const git_oid* target = git_reference_target(ref)) {
        feed(h, std::string_view(reinterpret_cast<const char*>(target->id), GIT_OID_RAWSZ));
      }
      git_reference_free(ref);
    }
    git_reference_iterator_free(it);
  }
  git_error_clear();
  return h;
}

}  // namespace

std::uint64_t GitRepo::history_fingerprint(const RefMap& refs) const {
  const std::uint64_t shape = repo_ ? history_shape_fingerprint(repo_) : 0;
  return hash_ref_map(refs) * 0x9e3779b97f4a7c15ULL ^ shape;
}

namespace {

RefTips::Id id_of(const git_oid& oid) {
  RefTips::Id out;
  std::memcpy(out.data(), oid.id, out.size());
  return out;
}

git_oid oid_of(const RefTips::Id& id) {
  git_oid out;
  std::memcpy(out.id, id.data(), id.size());
  return out;
}

RefTips read_tips(git_repository* repo, const HistorySources& sources) {
  RefTips out;
  std::optional<Error> first_error;
  for (RefTip& ref : collect_refs(repo, sources, &first_error)) {
    out.refs.push_back(RefTips::Tip{std::move(ref.name), id_of(ref.commit)});
  }
  if (auto head = head_commit(repo, sources, &first_error)) out.head = id_of(*head);
  out.first_error = std::move(first_error);
  return out;
}

}  // namespace

RefTips GitRepo::read_ref_tips() const {
  if (!repo_) return {};
  const PackPagesReleaser release_pages;
  const HistorySources sources(repo_);
  return read_tips(repo_, sources);
}

RefMap GitRepo::list_refs() const { return repo_ ? list_refs(read_ref_tips()) : RefMap{}; }

RefMap GitRepo::list_refs(const RefTips& tips) const {
  RefMap out;
  if (!repo_) return out;
  const PackPagesReleaser release_pages;  // HEAD's commit is read below
  for (const RefTips::Tip& ref : tips.refs) {
    const git_oid commit = oid_of(ref.commit);
    if (auto label = classify_ref(ref.name)) out[hex_of(&commit)].push_back(std::move(*label));
  }
  if (auto head = head_oid()) {
    auto& labels = out[*head];
    labels.emplace(labels.begin(), std::in_place_index<0>);
  }
  return out;
}

namespace {

// The walk's tips: branches, remote branches and tags in name order, then HEAD.
std::vector<git_oid> history_tips(const RefTips& read, std::optional<Error>* first_error) {
  std::vector<const RefTips::Tip*> refs;
  refs.reserve(read.refs.size());
  for (const RefTips::Tip& ref : read.refs) refs.push_back(&ref);
  std::stable_sort(refs.begin(), refs.end(),
                   [](const RefTips::Tip* a, const RefTips::Tip* b) { return a->name < b->name; });
  std::vector<git_oid> tips;
  tips.reserve(refs.size() + 1);
  for (const RefTips::Tip* ref : refs) {
    if (starts_with(ref->name, "refs/heads/") || starts_with(ref->name, "refs/remotes/") ||
        starts_with(ref->name, "refs/tags/")) {
      tips.push_back(oid_of(ref->commit));
    }
  }
  if (read.head) tips.push_back(oid_of(*read.head));
  if (first_error && !*first_error) *first_error = read.first_error;
  return tips;
}

std::vector<git_oid> history_tips(git_repository* repo, const HistorySources& sources,
                                  std::optional<Error>* first_error) {
  return history_tips(read_tips(repo, sources), first_error);
}

// The rows of walked commits.
std::vector<CommitInfo> rows_for(git_repository* repo, const HistorySources& sources, const std::vector<git_oid>& ids) {
  std::vector<CommitInfo> out;
  out.reserve(ids.size());
  for (const git_oid& id : ids) {
    git_commit* raw = nullptr;
    if (int rc = git_commit_lookup(&raw, repo, &id); rc < 0) {
      git_error_clear();
      // Walked from the commit-graph file but the object is gone: no entry. Otherwise
      // libgit2 refused to parse it (a time beyond 64 bits): read it ourselves.
      if (rc == GIT_ENOTFOUND) continue;
      if (auto info = read_raw_info(repo, id)) out.push_back(std::move(*info));
      continue;
    }
    CommitPtr commit(raw);
    out.push_back(commit_to_info(commit.get()));
    if (sources.is_shallow(id)) out.back().parents.clear();
  }
  return out;
}

// Keeps in the history cache what `walk` read from commit objects, if anything.
void keep_learned(const HistorySources& sources, const HistoryWalk& walk) {
  if (sources.cache_file().empty()) return;
  std::vector<LearnedCommit> learned = walk.learned();
  // A cache found inconsistent is replaced by what the walk read, which is everything; when
  // nothing can be written in its place, it goes.
  const bool contradicted = sources.graph_is_cache() && walk.graph_dropped();
  const CommitGraphFile* base = sources.graph_is_cache() && !walk.graph_dropped() ? sources.graph() : nullptr;
  const bool written =
      !learned.empty() && write_history_cache(sources.cache_file(), sources.cache_owner(), base, learned);
  if (contradicted && !written) drop_history_cache(sources.cache_file());
}

}  // namespace

Result<std::vector<CommitInfo>> GitRepo::list_commits(std::size_t limit) const {
  if (!repo_) return Error{"no repository"};
  const PackPagesReleaser release_pages;
  HistorySources sources(repo_);
  std::optional<Error> first_error;
  const std::vector<git_oid> tips = history_tips(repo_, sources, &first_error);
  WalkResult walk = walk_commits(repo_, sources, tips, limit);
  if (walk.ids.empty()) {
    if (walk.error) return *walk.error;
    if (first_error) return *first_error;
  }
  std::vector<CommitInfo> out = rows_for(repo_, sources, walk.ids);
  if (out.empty() && walk.error) return *walk.error;
  return out;
}

}  // namespace quor::git

namespace quor::git {

namespace {

// The walk behind the last page this thread listed, kept so that the next page continues it
// instead of walking the pages before it again. A walk depends on nothing but its tips and the
// shallow boundary (commit objects never change), so equal keys give the same order whatever
// graph data each walk had.
struct PagedWalk {
  std::string common_dir;
  std::filesystem::path cache_dir;
  std::uint64_t shape = 0;
  std::vector<git_oid> tips;
  std::unique_ptr<HistorySources> sources;
  std::unique_ptr<HistoryWalk> walk;

  bool same_walk(const PagedWalk& o) const {
    return common_dir == o.common_dir && cache_dir == o.cache_dir && shape == o.shape &&
           std::equal(tips.begin(), tips.end(), o.tips.begin(), o.tips.end(),
                      [](const git_oid& a, const git_oid& b) { return git_oid_equal(&a, &b) != 0; });
  }
};

thread_local PagedWalk last_paged_walk;

}  // namespace

Result<std::vector<CommitInfo>> GitRepo::list_commits(std::size_t skip, std::size_t limit,
                                                      const HistoryOptions& history) const {
  if (!repo_) return Error{"no repository"};
  const PackPagesReleaser release_pages;
  PagedWalk want;
  const char* common = git_repository_commondir(repo_);
  want.common_dir = common ? common : "";
  want.cache_dir = history.cache_dir;
  want.shape = history_shape_fingerprint(repo_);
  want.sources = std::make_unique<HistorySources>(repo_, history.cache_dir);
  std::optional<Error> first_error;
  want.tips = history_tips(repo_, *want.sources, &first_error);

  PagedWalk& kept = last_paged_walk;
  const bool reuse = kept.walk && kept.same_walk(want) && kept.walk->position() <= skip &&
                     (!kept.walk->finished() || kept.walk->position() == skip);
  if (!reuse) {
    kept.walk.reset();  // before the sources it reads
    want.walk = std::make_unique<HistoryWalk>(repo_, *want.sources, want.tips);
    kept = std::move(want);
  }
  HistoryWalk& walk = *kept.walk;
  const bool fresh = walk.position() == 0 && !walk.finished();
  const bool dropped_before = walk.graph_dropped();
  WalkResult passed;  // positions before `skip`: ids only, from the graph data where there is one
  if (walk.position() < skip) walk.next(skip - walk.position(), passed);
  WalkResult page;
  page.ids.reserve(std::min<std::size_t>(limit, 4096));
  walk.next(limit, page);
  // A cache found inconsistent only deep in the history is replaced too.
  if (fresh || (walk.graph_dropped() && !dropped_before)) keep_learned(*kept.sources, walk);
  if (page.ids.empty()) {
    if (skip > 0) return std::vector<CommitInfo>{};
    if (page.error) return *page.error;
    if (first_error) return *first_error;
  }
  std::vector<CommitInfo> out = rows_for(repo_, *kept.sources, page.ids);
  // A walk that has reached the end has nothing more to give: what it holds is let go.
  if (walk.finished()) {
    kept.walk.reset();  // before the sources it reads
    kept = PagedWalk{};
  }
  if (out.empty() && page.error && skip == 0) return *page.error;
  return out;
}

Result<std::vector<CommitInfo>> GitRepo::list_commits_quick(std::size_t limit) const {
  if (!repo_) return Error{"no repository"};
  return list_commits_quick(limit, read_ref_tips());
}

Result<std::vector<CommitInfo>> GitRepo::list_commits_quick(std::size_t limit, const RefTips& ref_tips) const {
  if (!repo_) return Error{"no repository"};
  const PackPagesReleaser release_pages;
  HistorySources sources(repo_);
  std::optional<Error> first_error;
  const std::vector<git_oid> tips = history_tips(ref_tips, &first_error);
  // Newest commit time first, then first come first served, as the exact walk breaks ties.
  struct Queued {
    std::int64_t time;
    std::uint64_t seq;
    CommitPtr commit;
    bool operator<(const Queued& o) const { return time != o.time ? time < o.time : seq > o.seq; }
  };
  std::vector<Queued> queue;  // a heap
  std::vector<git_oid> seen;  // sorted
  std::uint64_t seq = 0;
  auto push = [&](const git_oid& id) {
    auto at = std::lower_bound(seen.begin(), seen.end(), id,
                               [](const git_oid& a, const git_oid& b) { return git_oid_cmp(&a, &b) < 0; });
    if (at != seen.end() && git_oid_equal(&*at, &id)) return;
    seen.insert(at, id);
    if (seen.size() % kTipsPerRelease == 0) release_pack_pages();  // thousands of tips lie all over the pack
    git_commit* raw = nullptr;
    if (git_commit_lookup(&raw, repo_, &id) < 0) {  // gone or unreadable: the exact walk reports it
      git_error_clear();
      return;
    }
    CommitPtr commit(raw);
    const std::int64_t time = git_commit_time(commit.get());
    queue.push_back(Queued{time, seq++, std::move(commit)});
    std::push_heap(queue.begin(), queue.end());
  };
  for (const git_oid& t : tips) push(t);
  std::vector<CommitInfo> out;
  out.reserve(std::min<std::size_t>(limit, 4096));
  while (out.size() < limit && !queue.empty()) {
    std::pop_heap(queue.begin(), queue.end());
    CommitPtr commit = std::move(queue.back().commit);
    queue.pop_back();
    const git_oid id = *git_commit_id(commit.get());
    out.push_back(commit_to_info(commit.get()));
    if (sources.is_shallow(id)) {
      out.back().parents.clear();
      continue;
    }
    const unsigned n = git_commit_parentcount(commit.get());
    for (unsigned i = 0; i < n; ++i) push(*git_commit_parent_id(commit.get(), i));
  }
  if (out.empty() && first_error) return *first_error;
  return out;
}

bool GitRepo::history_order_ready(const HistoryOptions& history) const {
  return repo_ && history_order_ready(history, read_ref_tips());
}

bool GitRepo::history_order_ready(const HistoryOptions& history, const RefTips& ref_tips) const {
  if (!repo_) return false;
  const PackPagesReleaser release_pages;
  HistorySources sources(repo_, history.cache_dir);
  const std::vector<git_oid> tips = history_tips(ref_tips, nullptr);
  if (tips.empty()) return true;
  // A few commits made or fetched since the graph data was written cost a few reads.
  constexpr std::size_t kUncoveredBudget = 1000;
  return graph_covers(repo_, sources, tips, kUncoveredBudget);
}

namespace {

// Case-insensitive containment: ASCII folded byte by byte, text with other characters by
// Unicode case folding (so that "STRASSE" finds "Straße").
class TextMatcher {
 public:
  explicit TextMatcher(std::string_view text) : needle_(text) {
    fold_in_place(needle_);
    hex_ = !needle_.empty() && needle_.size() <= GIT_OID_HEXSZ &&
           std::all_of(needle_.begin(), needle_.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  }
  bool empty() const { return needle_.empty(); }
  bool id_matches(const char* hex) const { return hex_ && std::memcmp(hex, needle_.data(), needle_.size()) == 0; }
  bool contains(std::string_view hay) const {
    scratch_.assign(hay);
    fold_in_place(scratch_);
    return scratch_.find(needle_) != std::string::npos;
  }

 private:
  // Folds `s` in place: ASCII letters lowered byte by byte, other characters by their Unicode
  // case folding one at a time (no allocation, no normalisation pass). Bytes that are not valid
  // UTF-8 are kept as they are.
  static void fold_in_place(std::string& s) {
    std::size_t i = 0;
    for (; i < s.size(); ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c >= 0x80) break;
      if (c >= 'A' && c <= 'Z') s[i] = static_cast<char>(c + ('a' - 'A'));
    }
    if (i == s.size()) return;
    std::string out(s, 0, i);
    out.reserve(s.size() + 8);
    while (i < s.size()) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c < 0x80) {
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : static_cast<char>(c);
        ++i;
        continue;
      }
      utf8proc_int32_t cp = -1;
      const auto len = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                        static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
      if (len <= 0) {
        out += s[i++];
        continue;
      }
      utf8proc_int32_t folded[8];
      int boundclass = 0;
      const auto n = utf8proc_decompose_char(cp, folded, 8, UTF8PROC_CASEFOLD, &boundclass);
      if (n <= 0 || n > 8) {
        out.append(s, i, static_cast<std::size_t>(len));
      } else {
        for (utf8proc_ssize_t k = 0; k < n; ++k) {
          utf8proc_uint8_t buf[4];
          const auto w = utf8proc_encode_char(folded[k], buf);
          out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(w));
        }
      }
      i += static_cast<std::size_t>(len);
    }
    s = std::move(out);
  }

  std::string needle_;
  bool hex_ = false;
  mutable std::string scratch_;
};

// Whether the raw commit object `raw` matches: its message, or its author's name or e-mail.
bool commit_matches(const TextMatcher& m, std::string_view raw) {
  const auto header_end = raw.find("\n\n");
  std::string_view header = raw.substr(0, header_end);
  if (header_end != std::string_view::npos && m.contains(raw.substr(header_end + 2))) return true;
  while (!header.empty()) {
    const auto nl = header.find('\n');
    std::string_view line = header.substr(0, nl);
    header.remove_prefix(nl == std::string_view::npos ? header.size() : nl + 1);
    if (line.substr(0, 7) != "author ") continue;
    line.remove_prefix(7);
    const auto gt = line.rfind('>');  // name <e-mail> time zone
    return m.contains(gt == std::string_view::npos ? line : line.substr(0, gt));
  }
  return false;
}

// The commits of `ids` (the first at `first` in the order) that match, with their positions.
// A commit that cannot be read is passed over, or with `all_or_none` the chunk given up (false).
bool search_chunk(git_odb* odb, const TextMatcher& matcher, const HistorySources& sources,
                  const std::vector<git_oid>& ids, std::size_t first, std::vector<HistoryHit>& hits,
                  bool all_or_none = false) {
  std::size_t index = first;
  for (const git_oid& id : ids) {
    const std::size_t at = index++;
    char hex[GIT_OID_HEXSZ + 1];
    git_oid_tostr(hex, sizeof hex, &id);
    git_odb_object* raw = nullptr;
    if (git_odb_read(&raw, odb, &id) < 0) {
      git_error_clear();
      if (all_or_none) return false;
      continue;
    }
    GitPtr<git_odb_object, git_odb_object_free> obj(raw);
    const std::string_view text(static_cast<const char*>(git_odb_object_data(obj.get())),
                                git_odb_object_size(obj.get()));
    if (!matcher.id_matches(hex) && !commit_matches(matcher, text)) continue;
    auto info = commit_info_from_raw(id, text);
    if (!info) continue;
    if (sources.is_shallow(id)) info->parents.clear();
    hits.push_back(HistoryHit{at, std::move(*info)});
  }
  return true;
}

// The chunks of a search between the thread that walks and one helper that only reads: the
// walking thread fills a small window with chunks in order, each thread takes the oldest chunk
// nobody has taken, and the walking thread hands the results on strictly in order. Reading is
// nearly all of a search (inflating the commits), so two readers come close to halving it.
class SharedSearch {
 public:
  static constexpr std::size_t kWindow = 8;

  struct Chunk {
    enum class State { waiting, taken, read };
    std::vector<git_oid> ids;
    std::size_t first = 0;
    std::vector<HistoryHit> hits;
    State state = State::waiting;
  };

  SharedSearch(const TextMatcher& matcher, const HistorySources& sources) : matcher_(matcher), sources_(sources) {}
  SharedSearch(const SharedSearch&) = delete;
  SharedSearch& operator=(const SharedSearch&) = delete;
  ~SharedSearch() { stop_helper(); }

  bool full() const {
    const std::lock_guard lock(mutex_);
    return tail_ - head_ == kWindow;
  }
  bool empty() const {
    const std::lock_guard lock(mutex_);
    return tail_ == head_;
  }
  std::size_t queued() const {
    const std::lock_guard lock(mutex_);
    return tail_ - head_;
  }

  // Adds the next chunk of the order; the window must not be full.
  void push(std::vector<git_oid>&& ids, std::size_t first) {
    {
      const std::lock_guard lock(mutex_);
      Chunk& c = ring_[tail_ % kWindow];
      c.ids = std::move(ids);
      c.first = first;
      c.hits.clear();
      c.state = Chunk::State::waiting;
      ++tail_;
    }
    changed_.notify_all();
  }

  // Starts the helper reading the objects of the common git directory `git_dir`; without it (no
  // thread to be had) the calling thread reads every chunk itself.
  void start_helper(const char* git_dir) {
    if (helper_tried_) return;
    helper_tried_ = true;
    try {
      // The matcher's folding scratch is per copy: the helper's is made here, before it runs.
      helper_ = std::thread([this, dir = std::string(git_dir), m = matcher_] { help(dir, m); });
    } catch (const std::system_error&) {}
  }

  // Reads the oldest chunk nobody has taken, on the calling thread; false when there is none.
  bool read_one(git_odb* odb) {
    std::unique_lock lock(mutex_);
    Chunk* c = take();
    if (!c) return false;
    lock.unlock();
    search_chunk(odb, matcher_, sources_, c->ids, c->first, c->hits);
    lock.lock();
    c->state = Chunk::State::read;
    return true;
  }

  // Waits until the oldest chunk is read or one is free to take, at most until `deadline`.
  void wait(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [&] {
      if (head_ == tail_ || ring_[head_ % kWindow].state == Chunk::State::read) return true;
      for (std::size_t i = head_; i < tail_; ++i) {
        if (ring_[i % kWindow].state == Chunk::State::waiting) return true;
      }
      return false;
    });
  }

  // Takes out the oldest chunk if it is read: its commit count and hits.
  std::optional<std::pair<std::size_t, std::vector<HistoryHit>>> pop_read() {
    std::optional<std::pair<std::size_t, std::vector<HistoryHit>>> out;
    {
      const std::lock_guard lock(mutex_);
      if (head_ == tail_) return out;
      Chunk& c = ring_[head_ % kWindow];
      if (c.state != Chunk::State::read) return out;
      out.emplace(c.ids.size(), std::exchange(c.hits, {}));
      ++head_;
    }
    changed_.notify_all();  // a free place for the walk
    return out;
  }

  void stop_helper() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (helper_.joinable()) helper_.join();
  }

 private:
  // Marks the oldest waiting chunk taken; the lock is held.
  Chunk* take() {
    for (std::size_t i = head_; i < tail_; ++i) {
      Chunk& c = ring_[i % kWindow];
      if (c.state == Chunk::State::waiting) {
        c.state = Chunk::State::taken;
        return &c;
      }
    }
    return nullptr;
  }

  // The helper's loop, on an object database of its own. libgit2 keeps one pack object per
  // pack path for the whole process, with locks that every read takes several times: two
  // threads reading through it wait on each other more than they read. Naming the objects
  // folder with a doubled slash gives the helper a pack object (and mapping) of its own.
  // Whatever goes wrong here only leaves the chunks to the walking thread: a commit the helper
  // cannot read hands its chunk back whole and ends the help.
  void help(std::string git_dir, const TextMatcher& matcher) noexcept {
    Chunk* mine = nullptr;
    try {
      while (!git_dir.empty() && git_dir.back() == '/') git_dir.pop_back();
      git_odb* raw_odb = nullptr;
      if (git_odb_open(&raw_odb, (git_dir + "//objects").c_str()) < 0) {
        git_error_clear();
        return;
      }
      const OdbPtr odb(raw_odb);
      std::unique_lock lock(mutex_);
      for (;;) {
        changed_.wait(lock, [&] { return stop_ || (mine = take()) != nullptr; });
        if (stop_) return;
        lock.unlock();
        const bool whole = search_chunk(odb.get(), matcher, sources_, mine->ids, mine->first, mine->hits, true);
        lock.lock();
        if (!whole) break;
        mine->state = Chunk::State::read;
        mine = nullptr;
        changed_.notify_all();
      }
    } catch (...) {  // out of memory at worst
    }
    {
      const std::lock_guard lock(mutex_);
      if (mine) {
        mine->hits.clear();
        mine->state = Chunk::State::waiting;
      }
    }
    changed_.notify_all();
  }

  const TextMatcher& matcher_;
  const HistorySources& sources_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::array<Chunk, kWindow> ring_;
  std::size_t head_ = 0;  // chunks handed on so far
  std::size_t tail_ = 0;  // chunks pushed so far
  bool stop_ = false;
  bool helper_tried_ = false;  // the walking thread's own
  std::thread helper_;
};

}  // namespace

Result<std::size_t> GitRepo::search_history(const HistoryQuery& query, const HistoryOptions& history,
                                            const std::function<bool(std::vector<HistoryHit>&&)>& on_hits) const {
  if (!repo_) return Error{"no repository"};
  const PackPagesReleaser release_pages;
  const TextMatcher matcher(query.text);
  if (matcher.empty()) return std::size_t{0};
  HistorySources sources(repo_, history.cache_dir);
  std::optional<Error> first_error;
  HistoryWalk walk(repo_, sources, history_tips(repo_, sources, &first_error));
  git_odb* raw_odb = nullptr;
  if (git_repository_odb(&raw_odb, repo_) < 0) return last_error();
  OdbPtr odb(raw_odb);

  // Hits go out every chunk that has any; a search that finds nothing still asks the caller
  // every so often, so that it can be called off.
  constexpr std::size_t kChunk = 256;
  // Every release makes the next reads fault their pages in again: often enough to bound the
  // peak (about 150 MB of a 100,000-commit pack, the two threads' mappings of it together,
  // where git's own search holds 670 MB), rarely enough that the faults stay a few percent of
  // the search. Dropping pages under the helper's reads is safe: the mappings are read-only
  // views of the file, and a page dropped mid-read faults back in from the page cache.
  constexpr std::size_t kReleaseEvery = 8192;
  constexpr auto kQuiet = std::chrono::milliseconds(50);
  auto last_call = std::chrono::steady_clock::now();
  std::size_t searched = 0;
  SharedSearch shared(matcher, sources);
  bool first = true;
  for (;;) {
    while (!walk.finished() && !shared.full()) {
      WalkResult chunk;
      const std::size_t at = walk.position();
      const bool dropped_before = walk.graph_dropped();
      walk.next(kChunk, chunk);
      if (first || (walk.graph_dropped() && !dropped_before)) keep_learned(sources, walk);
      if (first) {
        first = false;
        if (chunk.ids.empty() && chunk.error) return *chunk.error;
      }
      if (at % kReleaseEvery < kChunk) release_pack_pages();  // keeps the peak down too
      if (chunk.ids.empty()) continue;
      shared.push(std::move(chunk.ids), at);
    }
    // A history of a chunk or two is read before a thread could start.
    if (shared.queued() > 2) shared.start_helper(git_repository_commondir(repo_));
    if (shared.empty()) break;
    if (!shared.read_one(odb.get())) shared.wait(last_call + kQuiet);
    bool go_on = true;
    while (auto done = shared.pop_read()) {
      searched += done->first;
      const auto now = std::chrono::steady_clock::now();
      if (!done->second.empty() || now - last_call >= kQuiet) {
        last_call = now;
        if (!on_hits(std::move(done->second))) {
          go_on = false;
          break;
        }
      }
    }
    if (!go_on) break;
    if (const auto now = std::chrono::steady_clock::now(); now - last_call >= kQuiet) {
      last_call = now;  // the helper is slow with the oldest chunk
      if (!on_hits({})) break;
    }
  }
  shared.stop_helper();
  return searched;
}

}  // namespace quor::git
