// Pieces shared by both status computations (see status_engine.h).
#include <git2.h>

#include <algorithm>
#include <cstring>

#include "git/libgit.h"
#include "git/status_cache_impl.h"
#include "git/status_engine.h"
#include "git/worktree_fs.h"

namespace quor::git::detail {

CoreConfig read_core_config(git_repository* repo) {
  CoreConfig c;
  git_config* raw = nullptr;
  if (git_repository_config_snapshot(&raw, repo) < 0) {
    git_error_clear();
    return c;
  }
  ConfigPtr cfg(raw);
  // Exact-name look-ups only: iterating entries by pattern leaks in libgit2 1.5.
  auto flag = [&](const char* name, bool& out) {
    int v = 0;
    if (git_config_get_bool(&v, cfg.get(), name) == 0) out = v != 0;
  };
  flag("core.trustctime", c.trust_ctime);
  flag("core.filemode", c.filemode);
  flag("core.ignorecase", c.ignore_case);
  git_buf crlf{};
  if (git_config_get_string_buf(&crlf, cfg.get(), "core.autocrlf") == 0) {
    c.autocrlf = std::strcmp(crlf.ptr, "false") != 0;
    git_buf_dispose(&crlf);
  }
  git_buf attrs{};
  if (git_config_get_path(&attrs, cfg.get(), "core.attributesfile") == 0) {
    c.attributes_file.assign(attrs.ptr, attrs.size);
    git_buf_dispose(&attrs);
  }
  git_buf buf{};
  if (git_config_get_string_buf(&buf, cfg.get(), "core.checkstat") == 0) {
    c.check_stat = std::strcmp(buf.ptr, "minimal") != 0;
    git_buf_dispose(&buf);
  }
  git_error_clear();
  return c;
}

bool outside_attributes_apply(git_repository* repo, const CoreConfig& core) {
  if (core.autocrlf) return true;
  auto exists = [](const std::string& path) { return worktree::stamp_file(path).has_value(); };
  if (exists(std::string(git_repository_path(repo)) + "info/attributes")) return true;
  if (!core.attributes_file.empty()) return exists(core.attributes_file);
  // Where libgit2 itself looks: the XDG folder ("git/attributes") and the system folder
  // ("gitattributes"), each possibly a list of folders.
  auto in_search_path = [&](int level, const char* name) {
    git_buf dirs{};
    if (git_libgit2_opts(GIT_OPT_GET_SEARCH_PATH, level, &dirs) < 0) {
      git_error_clear();
      return false;
    }
    std::string list(dirs.ptr ? dirs.ptr : "", dirs.size);
    git_buf_dispose(&dirs);
    std::size_t start = 0;
    while (start <= list.size()) {
      std::size_t end = list.find(GIT_PATH_LIST_SEPARATOR, start);
      if (end == std::string::npos) end = list.size();
      if (end > start && exists(list.substr(start, end - start) + "/" + name)) return true;
      start = end + 1;
    }
    return false;
  };
  return in_search_path(GIT_CONFIG_LEVEL_XDG, "attributes") || in_search_path(GIT_CONFIG_LEVEL_SYSTEM, "gitattributes");
}

Result<std::optional<RawOid>> head_tree_id(git_repository* repo) {
  git_reference* raw = nullptr;
  int rc = git_repository_head(&raw, repo);
  if (rc == GIT_EUNBORNBRANCH || rc == GIT_ENOTFOUND) {
    git_error_clear();
    return std::optional<RawOid>();
  }
  if (rc < 0) return last_error(rc);
  ReferencePtr head(raw);
  git_object* obj = nullptr;
  if (rc = git_reference_peel(&obj, head.get(), GIT_OBJECT_TREE); rc < 0) return last_error(rc);
  ObjectPtr tree(obj);
  RawOid id;
  std::memcpy(id.data(), git_object_id(tree.get())->id, id.size());
  return std::optional<RawOid>(id);
}

namespace {

// Submodules inside submodules are looked into this deep; below, only their commit counts.
constexpr unsigned kMaxSubmoduleDepth = 4;

// A status of the repository: the direct one where it can read the index, else libgit2's.
std::optional<StatusLists> lists_of(git_repository* repo, StatusCache& cache) {
  auto direct = status_direct(repo, cache);
  if (!direct) return std::nullopt;
  if (*direct) return std::move(**direct);
  auto other = status_with_libgit2(repo, cache);
  if (!other) return std::nullopt;
  return std::move(*other);
}

}  // namespace

std::optional<SubmoduleState> submodule_state(const std::string& workdir, const std::string& path,
                                              const RawOid& recorded, StatusCache::Impl& cache) {
  const std::string folder = workdir + path;
  git_repository* raw = nullptr;
  if (git_repository_open_ext(&raw, folder.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) < 0) {
    git_error_clear();
    return std::nullopt;
  }
  RepositoryPtr sub(raw);
  git_oid id;
  if (git_reference_name_to_id(&id, sub.get(), "HEAD") < 0) {
    git_error_clear();
    return std::nullopt;
  }
  SubmoduleState state;
  state.new_commits = std::memcmp(id.id, recorded.data(), recorded.size()) != 0;
  // Its own working tree must be the folder (the same file, however named): one set elsewhere
  // could make every refresh walk some other tree, or this one again.
  const char* sub_workdir = git_repository_workdir(sub.get());
  const auto here = worktree::stamp_file(folder);
  const auto there = sub_workdir ? worktree::stamp_file(sub_workdir) : std::nullopt;
  if (cache.depth >= kMaxSubmoduleDepth || !here || !there || here->dev != there->dev || here->ino != there->ino) {
    return state;
  }

  auto& slot = cache.submodules[path];
  if (!slot.cache) {
    slot.cache = std::make_unique<StatusCache>();
    slot.cache->impl().counts = false;
    slot.cache->impl().depth = cache.depth + 1;
  }
  slot.round = cache.round;
  // A status that fails (a damaged index in there) tells nothing: not shown as changed.
  auto lists = lists_of(sub.get(), *slot.cache);
  if (!lists) return state;
  if (!lists->staged.empty()) state.modified_content = true;
  for (const FileEntry& e : lists->unstaged) {
    // A submodule of its own that only has untracked files counts as untracked, as git has it.
    const bool untracked = e.status == FileStatus::Untracked ||
                           (e.submodule && !e.submodule->new_commits && !e.submodule->modified_content);
    (untracked ? state.untracked_content : state.modified_content) = true;
  }
  return state;
}

void finish_lists(StatusLists& lists) {
  auto by_path = [](const FileEntry& a, const FileEntry& b) { return a.path < b.path; };
  std::stable_sort(lists.staged.begin(), lists.staged.end(), by_path);
  std::stable_sort(lists.unstaged.begin(), lists.unstaged.end(), by_path);
  std::sort(lists.warnings.begin(), lists.warnings.end());
  lists.warnings.erase(std::unique(lists.warnings.begin(), lists.warnings.end()), lists.warnings.end());
}

}  // namespace quor::git::detail
