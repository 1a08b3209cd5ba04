#include "git/libgit.h"

#include <mutex>
#include <string>

#include "core/utf8.h"

namespace quor::git {

void ensure_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    git_libgit2_init();
    // Re-hashing every object read from the object database costs a tenth of a status on a
    // large repository and protects only against on-disk corruption, which the git command
    // does not check on ordinary reads either (that is fsck's job).
    git_libgit2_opts(GIT_OPT_ENABLE_STRICT_HASH_VERIFICATION, 0);
    // Commits are not kept in libgit2's object cache: the history reads each one once (a page,
    // a search), so caching them only filled memory, up to the cache's 256 MB over a long
    // history, and cost the inserts and evictions; a commit read again is a few microseconds.
    git_libgit2_opts(GIT_OPT_SET_CACHE_OBJECT_LIMIT, GIT_OBJECT_COMMIT, static_cast<size_t>(0));
  });
}

std::string libgit2_version() {
  int major = 0, minor = 0, rev = 0;
  git_libgit2_version(&major, &minor, &rev);
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(rev);
}

Error last_error() { return last_error(-1); }

Error last_error(int code) {
  const git_error* e = git_error_last();
  if (e && e->message && *e->message) return Error{utf8::replace_invalid(e->message)};
  return Error{"libgit2 error " + std::to_string(code)};
}

std::optional<std::string> utf8_text(const char* s) {
  if (!s) return std::nullopt;
  std::string_view v(s);
  if (!utf8::is_valid(v)) return std::nullopt;
  return std::string(v);
}

SinglePathspec::SinglePathspec(const std::string& path) : path_(path), ptr_(path_.data()) {
  array_.strings = &ptr_;
  array_.count = 1;
}

}  // namespace quor::git
