#include "git/log.h"

#include <git2.h>

#include <algorithm>
#include <string_view>

#include "core/utf8.h"
#include "git/commit_text.h"
#include "git/commit_walk.h"
#include "git/libgit.h"
#include "git/mapped_file.h"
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

RefMap GitRepo::list_refs() const {
  RefMap out;
  if (!repo_) return out;
  HistorySources sources(repo_);
  for (RefTip& ref : collect_refs(repo_, sources, nullptr)) {
    if (auto label = classify_ref(ref.name)) out[hex_of(&ref.commit)].push_back(std::move(*label));
  }
  if (auto head = head_oid()) {
    auto& labels = out[*head];
    labels.emplace(labels.begin(), std::in_place_index<0>);
  }
  return out;
}

Result<std::vector<CommitInfo>> GitRepo::list_commits(std::size_t limit) const {
  if (!repo_) return Error{"no repository"};
  HistorySources sources(repo_);
  std::optional<Error> first_error;
  std::vector<RefTip> refs = collect_refs(repo_, sources, &first_error);
  std::stable_sort(refs.begin(), refs.end(), [](const RefTip& a, const RefTip& b) { return a.name < b.name; });
  std::vector<git_oid> tips;
  tips.reserve(refs.size() + 1);
  for (const RefTip& ref : refs) {
    if (starts_with(ref.name, "refs/heads/") || starts_with(ref.name, "refs/remotes/") ||
        starts_with(ref.name, "refs/tags/")) {
      tips.push_back(ref.commit);
    }
  }
  if (auto head = head_commit(repo_, sources, &first_error)) tips.push_back(*head);

  WalkResult walk = walk_commits(repo_, sources, tips, limit);
  if (walk.ids.empty()) {
    if (walk.error) return *walk.error;
    if (first_error) return *first_error;
  }
  std::vector<CommitInfo> out;
  out.reserve(walk.ids.size());
  for (const git_oid& id : walk.ids) {
    git_commit* raw = nullptr;
    if (int rc = git_commit_lookup(&raw, repo_, &id); rc < 0) {
      git_error_clear();
      // Walked from the commit-graph file but the object is gone: no entry. Otherwise
      // libgit2 refused to parse it (a time beyond 64 bits): read it ourselves.
      if (rc == GIT_ENOTFOUND) continue;
      if (auto info = read_raw_info(repo_, id)) out.push_back(std::move(*info));
      continue;
    }
    CommitPtr commit(raw);
    out.push_back(commit_to_info(commit.get()));
    if (sources.is_shallow(id)) out.back().parents.clear();
  }
  if (out.empty() && walk.error) return *walk.error;
  return out;
}

}  // namespace quor::git

// Placeholders with the final interface: each walks from the start. The cache, the quick first
// screen and a search over the raw commit objects replace them.
namespace quor::git {

Result<std::vector<CommitInfo>> GitRepo::list_commits(std::size_t skip, std::size_t limit,
                                                      const HistoryOptions& /*history*/) const {
  const std::size_t end = limit > SIZE_MAX - skip ? SIZE_MAX : skip + limit;
  auto all = list_commits(end);
  if (!all) return all;
  if (skip >= all->size()) return std::vector<CommitInfo>{};
  all->erase(all->begin(), all->begin() + static_cast<std::ptrdiff_t>(skip));
  return all;
}

Result<std::vector<CommitInfo>> GitRepo::list_commits_quick(std::size_t limit) const { return list_commits(limit); }

bool GitRepo::history_order_ready(const HistoryOptions& /*history*/) const { return true; }

Result<std::size_t> GitRepo::search_history(const HistoryQuery& query, const HistoryOptions& /*history*/,
                                            const std::function<bool(std::vector<HistoryHit>&&)>& on_hits) const {
  auto all = list_commits(SIZE_MAX);
  if (!all) return all.error();
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  const std::string needle = lower(query.text);
  std::vector<HistoryHit> hits;
  for (std::size_t i = 0; i < all->size(); ++i) {
    const CommitInfo& c = (*all)[i];
    if (needle.empty()) break;
    if (starts_with(c.id, needle) || lower(c.summary).find(needle) != std::string::npos ||
        lower(c.author).find(needle) != std::string::npos || lower(c.email).find(needle) != std::string::npos)
      hits.push_back(HistoryHit{i, c});
  }
  if (!hits.empty()) on_hits(std::move(hits));
  return all->size();
}

}  // namespace quor::git
