// The git worker's tasks and their results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/base/highlighted_diff.h"
#include "app/base/task_base.h"
#include "git/status.h"

namespace quor {

// What a ChangeIndex does to its paths.
enum class IndexOp : std::uint8_t { Stage, Unstage, DiscardUnstaged, DiscardStaged };

namespace result {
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
struct IndexChanged {
  Generation generation = 0;
  std::optional<std::string> error;  // git's words when the change was refused
  IndexOp op = IndexOp::Stage;
};
}  // namespace result

namespace task {
struct LoadStatus {
  using Reply = result::StatusLoaded;
  std::string root;
  Generation generation;
};
// A change of the index and the working tree: every path in one go (one index write, one
// checkout), on the worker so a thousand files never freeze the interface.
struct ChangeIndex {
  using Reply = result::IndexChanged;
  std::string root;
  IndexOp op;
  std::vector<std::string> paths;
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
}  // namespace task

// The git worker's queue.
using GitTask = std::variant<task::LoadStatus, task::LoadDiff, task::ChangeIndex>;

}  // namespace quor
