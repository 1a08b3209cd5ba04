// The colour of a file's change status, the same in the Git tab's lists and a commit's file list.
#pragma once

#include "git/status.h"
#include "tui/style.h"

namespace quor::ui {

inline tui::Color status_colour(git::FileStatus s) {
  namespace colors = tui::colors;
  switch (s) {
    case git::FileStatus::Modified: return colors::Yellow;
    case git::FileStatus::Added: return colors::Green;
    case git::FileStatus::Deleted: return colors::Red;
    case git::FileStatus::Renamed: return colors::Cyan;
    case git::FileStatus::Untracked: return colors::Green;
    case git::FileStatus::Conflicted: return colors::Red;
  }
  return colors::White;
}

}  // namespace quor::ui
