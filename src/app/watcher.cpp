#include "app/app.h"

namespace quor {

void absorb_fs_signals(App& app) {
  const std::optional<fs_watcher::Signal> signal = app.watcher.take_signals();
  if (!signal) return;
  if (signal->worktree) {
    app.files.file_tree_slot.stale = true;
    app.files.preview_slot.stale = true;
    app.quick_open.mark_stale();
  }
  // Either kind can change what the status lists and the selected diff show. The status looks
  // again at just the paths named (a new index or HEAD is checked by the kept state itself),
  // unless the ignore rules changed or the watcher could not name the paths.
  app.git.note_changes(signal->paths,
                       signal->ignore_rules || signal->overflow || (signal->worktree && signal->paths.empty()));
  app.git.status_slot.stale = true;
  app.git.diff_slot.stale = true;
  if (signal->history) app.graph.mark_stale();
}

}  // namespace quor
