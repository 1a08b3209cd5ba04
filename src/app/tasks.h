// The task protocol between the UI thread and the four workers.
//
//   UI thread --GitTask----------> git worker ----+
//             --GraphTask--------> graph worker --+--WorkerResult--> UI thread (polls only)
//             --FilesTask--------> files worker --+
//             --GlobalSearchTask-> search worker -+
//
// Every task carries the generation its request slot issued; every result carries it back,
// and the UI thread installs a result only when that generation is still the slot's.
//
// Each task names its reply type (`Reply`). The worker side runs one `run(const Task&)` per
// task (declared in the area's tasks header); the failure answer of any task is derived from
// its reply type (`failure_for`), so no table of error replies can fall out of step with the
// tasks. On the UI side each result has one `apply(App&, Result&&)`, and the drain is a single
// visit over `WorkerResult`: a result without an `apply` does not compile.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/payloads.h"
#include "core/fs_mutation.h"
#include "git/repo.h"

namespace quor {

using Generation = std::uint64_t;
// Set by the UI thread to stop a running content search early.
using CancelToken = std::shared_ptr<std::atomic<bool>>;

namespace result {
struct TreeLoaded {
  Generation generation = 0;
  std::optional<std::string> error;
  std::vector<TreeEntry> rows;
  std::size_t selected = 0;
};
struct PreviewLoaded {
  Generation generation = 0;
  std::optional<std::string> error;
  std::filesystem::path path;
  std::optional<PreviewContent> content;
};
struct StatusLoaded {
  Generation generation = 0;
  std::optional<std::string> error;
  git::StatusSnapshot snapshot;
};
struct DiffLoaded {
  Generation generation = 0;
  std::optional<std::string> error;
  std::optional<HighlightedDiff> diff;
};
struct GraphLoaded {
  Generation generation = 0;
  std::optional<std::string> error;
  std::vector<GraphRow> rows;
  RefMap refs;
  std::optional<std::string> head_oid;
  std::uint64_t ref_fingerprint = 0;
};
struct CommitDetailLoaded {
  Generation generation = 0;
  std::optional<std::string> error;
  std::optional<CommitDetail> detail;
};
struct CommitFileDiffLoaded {
  Generation generation = 0;
  std::optional<std::string> error;
  std::optional<CommitFileDiff> diff;
};
struct RangeFilesLoaded {
  Generation generation = 0;
  std::optional<std::string> error;
  std::vector<git::FileEntry> files;
};
struct RangeFileDiffLoaded {
  Generation generation = 0;
  std::optional<std::string> error;
  std::optional<CommitFileDiff> diff;
};
struct SearchChunk {
  Generation generation = 0;
  std::vector<MatchHit> hits;
};
struct SearchDone {
  Generation generation = 0;
  bool completed = false;
};
struct CopyDone {
  Generation generation = 0;
  std::optional<std::string> error;
  std::size_t copied = 0;
};
struct FsMutationDone {
  Generation generation = 0;
  FsMutationKind kind;
  std::optional<std::string> error;
};
}  // namespace result

namespace task {
// Git worker.
struct LoadStatus {
  using Reply = result::StatusLoaded;
  std::string root;
  Generation generation;
};
struct LoadDiff {
  using Reply = result::DiffLoaded;
  std::string root;
  std::string path;
  Generation generation;
  std::uint32_t context_lines;
  bool staged;
  bool dark;
};
// Graph worker.
struct LoadGraph {
  using Reply = result::GraphLoaded;
  std::string root;
  Generation generation;
  std::size_t limit;
};
struct LoadCommitDetail {
  using Reply = result::CommitDetailLoaded;
  std::string root;
  std::string commit_id;
  Generation generation;
};
struct LoadCommitFileDiff {
  using Reply = result::CommitFileDiffLoaded;
  std::string root;
  std::string commit_id;
  std::string path;
  Generation generation;
  std::uint32_t context_lines;
  bool dark;
};
struct LoadRangeFiles {
  using Reply = result::RangeFilesLoaded;
  std::string root;
  std::string oldest_id;
  std::string newest_id;
  Generation generation;
};
struct LoadRangeFileDiff {
  using Reply = result::RangeFileDiffLoaded;
  std::string root;
  std::string oldest_id;
  std::string newest_id;
  std::string path;
  Generation generation;
  std::uint32_t context_lines;
  bool dark;
};
// Files worker.
struct BuildTree {
  using Reply = result::TreeLoaded;
  std::string root;
  std::vector<std::filesystem::path> expanded;
  std::map<std::string, char32_t> git_statuses;
  std::optional<std::filesystem::path> target;
  std::size_t selected;
  Generation generation;
};
struct LoadPreview {
  using Reply = result::PreviewLoaded;
  std::string root;
  std::filesystem::path path;
  Generation generation;
  bool dark;
};
struct CopySources {
  using Reply = result::CopyDone;
  std::vector<std::filesystem::path> sources;
  std::filesystem::path destination;
  Generation generation;
};
struct CreateFile {
  using Reply = result::FsMutationDone;
  std::filesystem::path path;
  Generation generation;
};
struct CreateFolder {
  using Reply = result::FsMutationDone;
  std::filesystem::path path;
  Generation generation;
};
struct Rename {
  using Reply = result::FsMutationDone;
  std::filesystem::path from;
  std::filesystem::path to;
  Generation generation;
};
struct Trash {
  using Reply = result::FsMutationDone;
  std::vector<std::filesystem::path> paths;
  Generation generation;
};
struct HardDelete {
  using Reply = result::FsMutationDone;
  std::vector<std::filesystem::path> paths;
  Generation generation;
};
}  // namespace task

using GitTask = std::variant<task::LoadStatus, task::LoadDiff>;
using GraphTask = std::variant<task::LoadGraph, task::LoadCommitDetail, task::LoadCommitFileDiff,
                               task::LoadRangeFiles, task::LoadRangeFileDiff>;
using FilesTask = std::variant<task::BuildTree, task::LoadPreview, task::CopySources, task::CreateFile,
                               task::CreateFolder, task::Rename, task::Trash, task::HardDelete>;
struct GlobalSearchTask {
  std::string root;
  std::string query;
  CancelToken cancel;
  Generation generation;
};

using WorkerResult =
    std::variant<result::TreeLoaded, result::PreviewLoaded, result::StatusLoaded, result::DiffLoaded,
                 result::GraphLoaded, result::CommitDetailLoaded, result::CommitFileDiffLoaded,
                 result::RangeFilesLoaded, result::RangeFileDiffLoaded, result::SearchChunk,
                 result::SearchDone, result::CopyDone, result::FsMutationDone>;

// What a task that could not be computed answers: its reply type with the generation and the
// error text. A reply that must say more about a failure (which file operation failed) gets it
// from a `describe_failure(const Task&, Reply&)` overload found next to the task's `run`.
template <class Task>
WorkerResult failure_for(const Task& t, std::string message) {
  typename Task::Reply reply{};
  reply.generation = t.generation;
  reply.error = std::move(message);
  if constexpr (requires { describe_failure(t, reply); }) describe_failure(t, reply);
  return reply;
}

}  // namespace quor
