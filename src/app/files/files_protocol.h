// The files worker's tasks and their results: the tree listing, the preview, copies and the
// file operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/base/task_base.h"
#include "app/files/copy_job.h"
#include "core/fs_mutation.h"
#include "files/file_tree.h"
#include "files/fs_ops.h"
#include "files/preview.h"
#include "highlight/highlight.h"

namespace quor {

using files::TreeEntry;

// A preview as the panel draws it: what the files layer read and, when the file was colourable,
// its syntax colouring (done by the preview task after the read).
struct PreviewContent : files::PreviewContent {
  std::optional<std::vector<highlight::TokenLine>> highlighted;  // one per line, or absent
  // Per entry of cut_lines: the columns its kept text takes, before the "…".
  std::vector<std::uint32_t> cut_columns = {};
};

namespace result {
struct TreeLoaded {
  Generation generation = 0;
  std::optional<std::string> error;
  files::TreeBuild build;
};
struct PreviewLoaded {
  Generation generation = 0;
  std::optional<std::string> error;
  std::filesystem::path path;
  // Absent when the path is not a regular file or cannot be read: the panel then asks for a
  // file to preview, as it does with nothing selected.
  std::optional<PreviewContent> content;
  std::vector<std::uint32_t> widths;  // display width of every line of content
};
struct LineWindowLoaded {
  Generation generation = 0;
  std::optional<std::string> error;
  std::filesystem::path path;    // the preview's file
  std::uint64_t first_line = 0;  // the preview's first line, with `line` naming the line
  std::size_t line = 0;
  files::LineWindow window;
};
struct CopyDone {
  Generation generation = 0;
  std::optional<std::string> error;
  std::size_t copied = 0;
  std::uint64_t skipped = 0;  // links and special files left out of copied folders
};
struct FsMutationDone {
  Generation generation = 0;
  FsMutationKind kind;
  std::optional<std::string> error;
};
}  // namespace result

// What the workers answer this area with, for the results queue (app/tasks.h).
using FilesResults = ResultList<result::TreeLoaded, result::PreviewLoaded, result::LineWindowLoaded, result::CopyDone,
                                result::FsMutationDone>;

namespace task {
struct BuildTree {
  using Reply = result::TreeLoaded;
  files::TreeRequest request;
  Generation generation;
};
struct LoadPreview {
  using Reply = result::PreviewLoaded;
  std::filesystem::path root;
  std::filesystem::path path;  // relative to root
  Generation generation;
  bool dark;
  std::optional<std::uint64_t> around = {};  // a line the preview must hold (a search hit's)
};
// A piece of a cut line of the preview, read when the view is scrolled past the cut.
struct LoadLineWindow {
  using Reply = result::LineWindowLoaded;
  std::filesystem::path root;
  std::filesystem::path path;  // relative to root
  std::uint64_t first_line = 0;
  std::size_t line = 0;
  files::LineWindowRequest request;
  Generation generation;
};
struct CopySources {
  using Reply = result::CopyDone;
  std::vector<std::filesystem::path> sources;
  std::filesystem::path destination;
  Generation generation;
  CopyControlPtr control;  // cancellation and progress, shared with the UI thread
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
  // As for HardDelete: what each path was when the user confirmed.
  std::vector<files::EntryIdentity> identities = {};
};
struct HardDelete {
  using Reply = result::FsMutationDone;
  std::vector<std::filesystem::path> paths;
  Generation generation;
  // What each path was when the user confirmed (same order); a path without one is taken as
  // it is when the worker starts.
  std::vector<files::EntryIdentity> identities = {};
};
}  // namespace task

// The files worker's queue. Copies go to a queue and a worker of their own (CopyTask), so that
// a long copy never holds up the listings, previews and file operations queued here.
using FilesTask = std::variant<task::BuildTree, task::LoadPreview, task::CreateFile, task::CreateFolder, task::Rename,
                               task::Trash, task::HardDelete, task::LoadLineWindow>;
using CopyTask = task::CopySources;

}  // namespace quor
