// The history cache: what a walk learned about a repository without a commit-graph file of its
// own, kept under the user's cache directory so that the next walk (in this run or the next) is
// incremental.
//
// One file per repository, named by a hash of its common git directory, in git's commit-graph
// layout (OIDF, OIDL, CDAT with topological levels as generations, EDGE for octopus merges,
// trailing SHA-1) so that CommitGraphFile reads it, plus a chunk of ours, QOWN, holding the
// common git directory it describes:
//
//   <cache_dir>/<sha1 of "/path/to/repo/.git">.graph
//
// Commit objects never change, so an entry stays true for as long as the commit exists; the set
// is closed under parents (a commit is written only with all its parents), which is what lets a
// walk trust the levels. Loading checks that the file and its folder are the user's own and
// writable by nobody else, that its size is the one its commit count gives, the checksum, the
// owner chunk and everything CommitGraphFile checks: a file that fails any of it is no cache,
// the failure is remembered (by the file's size and times, so it is not hashed again), and the
// next walk writes a new one. The walk checks what it can cheaply (parents below their children,
// the first screen's parents against their objects) and drops the cache on a contradiction.
//
// The cache folder's last two folders ("quor/history") are ours: made owner-only and never
// followed when they are links. Files are replaced by rename (core/safe_file.h), never written
// in place, and never inside the repository.
#pragma once

#include <git2/oid.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "git/commit_graph_file.h"

namespace quor::git {

// A commit a walk read from its object, for the cache.
struct LearnedCommit {
  git_oid id;
  std::vector<git_oid> parents;  // first parent first
  std::int64_t time = 0;         // committer time
};

// A cache file larger than this is not read (64 bytes a commit for 50 million commits); below
// it, a file must measure what its commit count gives.
inline constexpr std::uint64_t kHistoryCacheMaxBytes = 64ULL * 50'000'000ULL;

// Where the cache of the repository whose common git directory is `common_dir` lives under
// `cache_dir`; empty when there is no cache (`cache_dir` empty, or inside that directory or
// `workdir`, where the cache would become part of the repository).
std::filesystem::path history_cache_file(const std::filesystem::path& cache_dir, const std::string& common_dir,
                                         const std::string& workdir);

// The cache at `file` when it is whole and belongs to `common_dir`.
std::optional<CommitGraphFile> load_history_cache(const std::filesystem::path& file, const std::string& common_dir);

// Checksums of cache files computed so far in this process: how a test tells that a file was
// rejected before it was hashed, or that a rejection was remembered.
std::size_t history_cache_checksums_computed();

// Removes the cache at `file`: it contradicted the repository.
void drop_history_cache(const std::filesystem::path& file);

// Writes `base` (the cache loaded before, or null) with `learned` added; their levels come from
// their parents'. Nothing is written (false) when a learned commit's parent is in neither, when a
// time does not fit the file (34 bits), or on any I/O failure.
bool write_history_cache(const std::filesystem::path& file, const std::string& common_dir, const CommitGraphFile* base,
                         const std::vector<LearnedCommit>& learned);

}  // namespace quor::git
