// The task protocol between the UI thread and the four workers.
//
//   UI thread --GitTask----------> git worker ----+
//             --GraphTask--------> graph worker --+--WorkerResult--> UI thread (polls only)
//             --FilesTask--------> files worker --+
//             --GlobalSearchTask-> search worker -+
//
// Every task carries the generation its request slot issued; every result carries it back,
// and the UI thread installs a result only when that generation is still the slot's.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/payloads.h"
#include "core/fs_mutation.h"
#include "git/repo.h"

namespace quor {

using Generation = std::uint64_t;
// Set by the UI thread to stop a running content search early.
using CancelToken = std::shared_ptr<std::atomic<bool>>;

namespace task {
// Git worker.
struct LoadStatus { std::string root; Generation generation; };
struct LoadDiff {
  std::string root;
  std::string path;
  Generation generation;
  std::uint32_t context_lines;
  bool staged;
  bool dark;
};
// Graph worker.
struct LoadGraph { std::string root; Generation generation; std::size_t limit; };
struct LoadCommitDetail { std::string root; std::string commit_id; Generation generation; };
struct LoadCommitFileDiff {
  std::string root; std::string commit_id; std::string path; Generation generation;
  std::uint32_t context_lines; bool dark;
};
struct LoadRangeFiles { std::string root; std::string oldest_id; std::string newest_id; Generation generation; };
struct LoadRangeFileDiff {
  std::string root; std::string oldest_id; std::string newest_id; std::string path;
  Generation generation; std::uint32_t context_lines; bool dark;
};
// Files worker.
struct BuildTree {
  std::string root;
  std::vector<std::filesystem::path> expanded;
  std::map<std::string, char32_t> git_statuses;
  std::optional<std::filesystem::path> target;
  std::size_t selected;
  Generation generation;
};
struct LoadPreview { std::string root; std::filesystem::path path; Generation generation; bool dark; };
struct CopySources { std::vector<std::filesystem::path> sources; std::filesystem::path destination; Generation generation; };
struct CreateFile { std::filesystem::path path; Generation generation; };
struct CreateFolder { std::filesystem::path path; Generation generation; };
struct Rename { std::filesystem::path from; std::filesystem::path to; Generation generation; };
struct Trash { std::vector<std::filesystem::path> paths; Generation generation; };
struct HardDelete { std::vector<std::filesystem::path> paths; Generation generation; };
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

namespace result {
struct TreeLoaded { Generation generation; std::optional<std::string> error; std::vector<TreeEntry> rows; std::size_t selected = 0; };
struct PreviewLoaded { Generation generation; std::optional<std::string> error; std::filesystem::path path; std::optional<PreviewContent> content; };
struct StatusLoaded { Generation generation; std::optional<std::string> error; git::StatusSnapshot snapshot; };
struct DiffLoaded { Generation generation; std::optional<std::string> error; std::optional<HighlightedDiff> diff; };
struct GraphLoaded {
  Generation generation;
  std::optional<std::string> error;
  std::vector<GraphRow> rows;
  RefMap refs;
  std::optional<std::string> head_oid;
  std::uint64_t ref_fingerprint = 0;
};
struct CommitDetailLoaded { Generation generation; std::optional<std::string> error; std::optional<CommitDetail> detail; };
struct CommitFileDiffLoaded { Generation generation; std::optional<std::string> error; std::optional<CommitFileDiff> diff; };
struct RangeFilesLoaded { Generation generation; std::optional<std::string> error; std::vector<git::FileEntry> files; };
struct RangeFileDiffLoaded { Generation generation; std::optional<std::string> error; std::optional<CommitFileDiff> diff; };
struct SearchChunk { Generation generation; std::vector<MatchHit> hits; };
struct SearchDone { Generation generation; bool completed = false; };
struct CopyDone { Generation generation; std::optional<std::string> error; std::size_t copied = 0; };
struct FsMutationDone { Generation generation; FsMutationKind kind; std::optional<std::string> error; };
}  // namespace result

using WorkerResult =
    std::variant<result::TreeLoaded, result::PreviewLoaded, result::StatusLoaded, result::DiffLoaded,
                 result::GraphLoaded, result::CommitDetailLoaded, result::CommitFileDiffLoaded,
                 result::RangeFilesLoaded, result::RangeFileDiffLoaded, result::SearchChunk,
                 result::SearchDone, result::CopyDone, result::FsMutationDone>;

}  // namespace quor
