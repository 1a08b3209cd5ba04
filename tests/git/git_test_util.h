// Helpers shared by the git layer's tests: open a fixture's repository, print our types.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "git/diff.h"
#include "git/repo.h"
#include "git/status.h"
#include "gitfix/git_fixture.h"

namespace quor::git {

// gtest finds PrintTo by argument-dependent lookup in this namespace, so failed expectations show
// an entry as "status path +adds -dels".
inline void PrintTo(const FileEntry& e, std::ostream* os) {
  *os << status_letter(e.status) << " " << e.path << " +" << e.additions << " -" << e.deletions;
  // Only entries with submodule state get the parenthesised part, and each flag is printed only
  // when it is set.
  if (e.submodule) {
    *os << " (submodule" << (e.submodule->new_commits ? ", new commits" : "")
        << (e.submodule->modified_content ? ", modified content" : "")
        << (e.submodule->untracked_content ? ", untracked content" : "") << ")";
  }
}

inline void PrintTo(const DiffLine& l, std::ostream* os) {
  const char* k = l.kind == LineKind::Added ? "+" : l.kind == LineKind::Deleted ? "-" : " ";
  *os << k << "[" << (l.old_lineno ? std::to_string(*l.old_lineno) : "_") << ","
      << (l.new_lineno ? std::to_string(*l.new_lineno) : "_") << "]" << l.content;
}

inline FileEntry fe(std::string path, FileStatus s, std::uint32_t add = 0, std::uint32_t del = 0) {
  // The aggregate order is path, additions, deletions, status, so the counts come before the
  // status even though fe takes the status first.
  return FileEntry{std::move(path), add, del, s};
}

// A submodule's entry: `state` of "c" (new commits), "m" (modified content), "u" (untracked).
inline FileEntry sub(std::string path, FileStatus s, std::string_view state, std::uint32_t add = 0,
                     std::uint32_t del = 0) {
  SubmoduleState st;
  // The letters may come in any order or combination: "cu" sets new_commits and untracked_content
  // only.
  st.new_commits = state.find('c') != std::string_view::npos;
  st.modified_content = state.find('m') != std::string_view::npos;
  st.untracked_content = state.find('u') != std::string_view::npos;
  return FileEntry{std::move(path), add, del, s, st};
}

inline DiffLine ctx(std::string t, std::uint32_t o, std::uint32_t n) {
  return DiffLine{std::move(t), o, n, LineKind::Context};
}
// Added lines have no old line number, and deleted lines have no new one.
inline DiffLine add(std::string t, std::uint32_t n) { return DiffLine{std::move(t), std::nullopt, n, LineKind::Added}; }
inline DiffLine del(std::string t, std::uint32_t o) {
  return DiffLine{std::move(t), o, std::nullopt, LineKind::Deleted};
}

}  // namespace quor::git

namespace quor::git::testing {

inline GitRepo open(const gitfix::TempRepo& r) {
  auto repo = open_repo(r.path());
  if (!repo) {
    ADD_FAILURE() << "open_repo: " << repo.error().message;
    // ADD_FAILURE records the message first, and aborting keeps a test from going on without a
    // repository.
    std::abort();
  }
  return std::move(repo).value();
}

}  // namespace quor::git::testing
