/*
 * Searches a directory tree by handing the walker to search_files as its file source. Hidden files
 * are included, and the caller's cancel flag and thread count are passed on to the walk.
 */
#include <optional>

#include "search/searcher.h"
#include "walk/walker.h"

namespace quor::search {

Result<TreeSearchSummary> search_tree(const std::filesystem::path& root, const TreeSearchOptions& options,
                                      const BatchSink& sink) {
  walk::WalkOptions wo;
  wo.root = root;
  wo.hidden = true;
  wo.cancel = options.cancel;
  wo.threads = options.threads;
  std::optional<Error> walk_error;
  bool walk_cancelled = false;
  auto source = [&](FileVisitor visit) {
    auto end = walk::walk(wo, [&](const walk::WalkedFile& f) { return visit(FileRef{f.path, f.rel}); });
    if (!end) walk_error = end.error();
    else walk_cancelled = *end == walk::WalkEnd::Cancelled;
  };
  Result<TreeSearchSummary> r = search_files(source, options, sink);
  // A walk error replaces an otherwise successful summary.
  if (r && walk_error) return *walk_error;
  // A walk that ended cancelled marks the summary cancelled unless the hit limit truncated it.
  if (r && walk_cancelled && !r->truncated) r->cancelled = true;
  return r;
}

}  // namespace quor::search
