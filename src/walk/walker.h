// The ignore-aware directory walker behind quick open (every file, sorted) and the content
// search (a stream of files).
//
// What is visited:
//   - hidden entries are included (unless `hidden` is off); symbolic links are never followed
//     nor reported as files; every entry named exactly ".git" is skipped with its contents;
//   - ".ignore" files apply everywhere, including those of the root's parent folders;
//   - inside a git repository (a ".git" folder or file in the root or one of its parents, or
//     in a folder met on the way down) also every ".gitignore" (those of the root's parents up
//     to the repository's top included), the repository's info/exclude and the user's global
//     excludes file (see git_places.h);
//   - for each path the rules are asked in a fixed order and the first that matches decides:
//     ".ignore" files, then ".gitignore" files, each deepest folder first, then the exclude
//     file, then the global file. An ignored folder is not entered, so a "!" line cannot bring
//     back anything below it (as in git);
//   - folders that cannot be read are skipped without a word.
//
// How: folders go on a shared stack that N threads take from (depth first, so few folders
// wait at any time). Each thread reads a folder into a reused buffer, takes the entries' kinds
// from the directory itself, reads the folder's ignore files only when they were listed, and
// matches names against a chain of immutable rule nodes shared with the folder's children:
//
//   root: .gitignore{*.o}  <-  src: (nothing new, same node)  <-  src/gen: .gitignore{!keep.o}
//
// A folder without ignore files of its own adds no node and costs no allocation.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quor::walk {

struct WalkOptions {
  std::filesystem::path root;
  bool hidden = true;  // include names that start with "."
  // Checked before every entry; once it reads true the walk ends as soon as every thread
  // notices.
  const std::atomic<bool>* cancel = nullptr;
  unsigned threads = 0;  // 0: one per hardware thread
};

// One regular file met by `walk`. Both views are valid only during the visitor's call;
// `path` is NUL-terminated (path.data()[path.size()] == '\0') so it can be opened directly.
struct WalkedFile {
  std::string_view path;  // the root as given, "/", then `rel`
  std::string_view rel;   // relative to the root, never empty
};

enum class WalkEnd { Finished, Stopped, Cancelled };

// Every regular file under the root, relative to it, sorted bytewise. An error when the root
// cannot be read as a folder, or "cancelled" when the cancel flag ended the walk.
Result<std::vector<std::string>> list_files(const WalkOptions& options);

// Calls `visitor` for every regular file, in no particular order and CONCURRENTLY from up to
// `threads` threads: the visitor must be safe to call from several threads at once. A visitor
// returning false stops the walk (other threads finish the file they are on). Stopped when a
// visitor returned false, Cancelled when the cancel flag ended it; an error when the root
// cannot be read as a folder.
Result<WalkEnd> walk(const WalkOptions& options, const std::function<bool(const WalkedFile&)>& visitor);

}  // namespace quor::walk
