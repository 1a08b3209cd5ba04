#include "git/status.h"

namespace quor::git {

std::string_view status_letter(FileStatus s) {
  switch (s) {
    case FileStatus::Modified: return "M";
    case FileStatus::Added: return "A";
    case FileStatus::Deleted: return "D";
    case FileStatus::Renamed: return "R";
    case FileStatus::Untracked: return "U";
    case FileStatus::Conflicted: return "UU";
  }
  return "M";
}

}  // namespace quor::git
