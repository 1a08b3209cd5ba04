// The git worker's tasks and their results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/base/highlighted_diff.h"
#include "app/base/task_base.h"
#include "git/partial_stage.h"
#include "git/path_state.h"
#include "git/status.h"

namespace quor {

// What a ChangeIndex does to its paths.
enum class IndexOp : std::uint8_t { Stage, Unstage, DiscardUnstaged, DiscardStaged };

namespace result {
struct StatusLoaded {
  Generation generation = 0;
  std::optional<std::string> error;
  git::StatusSnapshot snapshot;
  // Brought up to date from the changed paths alone, rather than by a full status.
  bool incremental = false;
};
struct DiffLoaded {
  Generation generation = 0;
  std::optional<std::string> error;
  std::optional<HighlightedDiff> diff;
  // What the diff was computed from, and with how much context, so that a hunk action can
  // refuse a file changed since and the worker can diff it again the same way.
  git::DiffBasis basis;
  std::uint32_t context_lines = 0;
  // Whose diff it is: the selection may have moved on while it was computed.
  std::string path;
  bool staged = false;
};
// A hunk or some lines staged, unstaged or discarded.
struct LinesChanged {
  Generation generation = 0;
  std::optional<std::string> error;  // a failure, in git's or the system's words
  git::PartialAction action = git::PartialAction::Stage;
  git::PartialOutcome outcome = git::PartialOutcome::Done;
};
struct IndexChanged {
  Generation generation = 0;
  std::optional<std::string> error;  // git's words when the change was refused
  IndexOp op = IndexOp::Stage;
  // A discard refused, nothing written: its paths are no longer in the state it was asked for.
  bool stale = false;
};
// The state of the paths a discard prompt names (ReadPathStates).
struct PathStatesRead {
  Generation generation = 0;
  std::optional<std::string> error;
  std::vector<git::PathState> states;
};
}  // namespace result

// What the workers answer this area with, for the results queue (app/tasks.h).
using GitResults = ResultList<result::StatusLoaded, result::DiffLoaded, result::LinesChanged, result::IndexChanged,
                              result::PathStatesRead>;

namespace task {
struct LoadStatus {
  using Reply = result::StatusLoaded;
  std::string root;
  Generation generation;
  // The working-tree paths that changed since the last status (relative, '/'-separated; a
  // folder stands for everything below it): only they are looked at again, together with the
  // index and HEAD, unless the kept state cannot answer.
  std::vector<std::string> changed = {};
  // Everything is looked at (`changed` is ignored).
  bool full = true;
  // The periodic full status that catches what the watcher cannot see; a debug build also
  // compares it with the kept state (`changed` applied) and logs a difference.
  bool check = false;
};
// A change of the index and the working tree: every path in one go (one index write, one
// checkout), on the worker so a thousand files never freeze the interface.
struct ChangeIndex {
  using Reply = result::IndexChanged;
  std::string root;
  IndexOp op;
  std::vector<std::string> paths;
  Generation generation;
  // A discard: the state its prompt showed of each path; the worker refuses (IndexChanged's
  // `stale`) when any is no longer so.
  std::optional<std::vector<git::PathState>> expected = std::nullopt;
};
// What the paths a discard prompt names are now, to be checked again when it is answered.
struct ReadPathStates {
  using Reply = result::PathStatesRead;
  std::string root;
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
// Part of one file's diff (a hunk, or picked lines) into the index or out of the working tree.
struct ChangeLines {
  using Reply = result::LinesChanged;
  std::string root;
  git::PartialRequest request;
  Generation generation;
};
}  // namespace task

// The git worker's queue.
using GitTask =
    std::variant<task::LoadStatus, task::LoadDiff, task::ChangeIndex, task::ChangeLines, task::ReadPathStates>;

}  // namespace quor
