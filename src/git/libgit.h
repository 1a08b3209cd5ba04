// Thin RAII layer over libgit2, shared by everything in git/.
//
// Every libgit2 object we hold is a std::unique_ptr whose deleter is the matching git_*_free,
// so early returns never leak. The library is initialised once per process (the Debian build
// is thread-safe, and we never shut it down: workers are detached and may still be using it
// at exit). libgit2 reports failures through a thread-local "last error"; `last_error` turns
// it into our Error value right at the call site, before another call can overwrite it.
// Initialisation also turns off libgit2's re-hashing of every object it reads: that check
// costs about a tenth of a status on a large repository, and ordinary git reads skip it too.
//
//   git::ensure_init();
//   git_repository* raw = nullptr;
//   if (git_repository_open(&raw, path) < 0) return git::last_error();
//   git::RepositoryPtr repo(raw);
#pragma once

#include <git2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quor::git {

// Calls git_libgit2_init exactly once for the process; cheap to call again.
void ensure_init();

// The version of the libgit2 the program runs with ("1.5.1"), which may be newer than the
// one it was built against.
std::string libgit2_version();

// The calling thread's last libgit2 error as an Error (a generic text when there is none).
Error last_error();
// The same, with `code` (a negative libgit2 return value) mentioned when libgit2 left no text.
Error last_error(int code);

template <class T, void (*Free)(T*)>
struct GitDeleter {
  void operator()(T* p) const noexcept {
    if (p) Free(p);
  }
};

template <class T, void (*Free)(T*)>
using GitPtr = std::unique_ptr<T, GitDeleter<T, Free>>;

using RepositoryPtr = GitPtr<git_repository, git_repository_free>;
using IndexPtr = GitPtr<git_index, git_index_free>;
using ReferencePtr = GitPtr<git_reference, git_reference_free>;
using ObjectPtr = GitPtr<git_object, git_object_free>;
using CommitPtr = GitPtr<git_commit, git_commit_free>;
using TreePtr = GitPtr<git_tree, git_tree_free>;
using TreeEntryPtr = GitPtr<git_tree_entry, git_tree_entry_free>;
using BlobPtr = GitPtr<git_blob, git_blob_free>;
using DiffPtr = GitPtr<git_diff, git_diff_free>;
using PatchPtr = GitPtr<git_patch, git_patch_free>;
using StatusListPtr = GitPtr<git_status_list, git_status_list_free>;
using RevwalkPtr = GitPtr<git_revwalk, git_revwalk_free>;
using ReferenceIteratorPtr = GitPtr<git_reference_iterator, git_reference_iterator_free>;
using TagPtr = GitPtr<git_tag, git_tag_free>;
using SignaturePtr = GitPtr<git_signature, git_signature_free>;
using ConfigPtr = GitPtr<git_config, git_config_free>;
using RefspecPtr = GitPtr<git_refspec, git_refspec_free>;

// libgit2 text (paths, names) as UTF-8 text: absent for a null pointer or invalid UTF-8.
std::optional<std::string> utf8_text(const char* s);

// A git_strarray view over one path; libgit2 only reads it, but its field is not const.
class SinglePathspec {
 public:
  explicit SinglePathspec(const std::string& path);
  git_strarray* get() { return &array_; }
  SinglePathspec(const SinglePathspec&) = delete;
  SinglePathspec& operator=(const SinglePathspec&) = delete;

 private:
  std::string path_;
  char* ptr_;
  git_strarray array_;
};

}  // namespace quor::git
