// The git worker's tasks and their results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/git/highlighted_diff.h"
#include "app/task_base.h"
#include "git/status.h"

namespace quor {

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
}  // namespace result

namespace task {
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
}  // namespace task

}  // namespace quor
