// The Files tab on the UI thread's side of the workers: installing tree listings and
// previews, the tab's periodic work, and the outcome of copies and file operations.
#include <chrono>

#include "app/app.h"
#include "app/base/settle.h"
#include "app/tabs.h"
#include "core/i18n.h"

namespace quor {

namespace {

using namespace std::chrono_literals;

// How long a listing or preview that failed waits before the tick asks again. Only an
// internal error fails them (a folder that cannot be read lists nothing, a file that cannot
// be read has no preview), so this keeps such an error from being repeated every frame.
constexpr auto kErrorRetry = 2s;

// The settling rule, except that a stale mark set while the request was in flight survives
// its reply: issuing cleared the mark, so it reports a change the request may have missed,
// and the next tick must ask again.
template <class R>
bool settle_keeping_late_change(RequestSlot& slot, const R& r) {
  const bool changed_meanwhile = slot.accepts(r.generation) && slot.in_flight && slot.stale;
  const bool install = settle(slot, r);
  if (changed_meanwhile) slot.stale = true;
  return install;
}

// The status while the Files tab is shown, for its markers: when out of date (a change was
// noticed, or an error waits for its retry) and, without a working file-system watcher to
// notice changes, every two seconds, as on the Git tab.
void refresh_status_when_due(App& app, Instant t) {
  GitTab& g = app.git;
  if (!app.has_repo() || g.status_slot.in_flight) return;
  const bool retry = g.status_slot.stale && (!g.status_slot.error || t >= g.status_retry_at);
  const bool periodic = !app.watcher.healthy() && t >= g.status_due;
  if (retry || periodic) {
    app.git.refresh_status();
    g.status_due = t + 2s;
  }
}

}  // namespace

void apply(App& app, result::TreeLoaded&& r) {
  FilesTab& f = app.files;
  if (!settle_keeping_late_change(f.file_tree_slot, r)) {
    if (f.file_tree_slot.accepts(r.generation)) {
      f.tree_retry_at = app.now() + kErrorRetry;
      tree_edit::drop_held(app);
    }
    return;
  }
  // install() keeps the selection by path and re-marks the rows from the tree's markers,
  // which on_status keeps as new as the newest status: no second marking is needed here.
  const std::optional<std::filesystem::path> selected_before = f.tree.selected_path();
  const bool moved = f.tree.install(std::move(r.build));
  tree_edit::reconcile(app);  // the inline editor follows its row
  tree_edit::run_held(app, selected_before);  // a key held while the rows were behind
  if (moved) app.load_preview();
}

void apply(App& app, result::PreviewLoaded&& r) {
  FilesTab& f = app.files;
  if (!settle_keeping_late_change(f.preview_slot, r)) {
    if (f.preview_slot.accepts(r.generation)) f.preview_retry_at = app.now() + kErrorRetry;
    return;
  }
  PreviewState& p = f.preview;
  // A reload of the file shown keeps the view; another file (or none) starts at the top.
  const bool same_file = p.content && r.content && p.content->file_path == r.content->file_path &&
                         p.content->first_line == r.content->first_line;
  p.content = std::move(r.content);
  p.widths = std::move(r.widths);
  p.path = std::move(r.path);
  if (!same_file) p.reset_view();
  else if (p.content) clamp_selection(p.selection, p.content->lines);
  const auto& target = f.search_preview_target;
  if (target && p.content && target->path == p.content->file_path && target->line >= p.content->first_line) {
    const std::size_t line = static_cast<std::size_t>(target->line - p.content->first_line);
    const std::size_t half = p.height / 2;
    p.scroll = p.height < 2 ? line : (line > half ? line - half : 0);
  }
}

void apply(App& app, result::CopyDone&& r) {
  RequestSlot& slot = app.files.copy_slot;
  if (!slot.accepts(r.generation)) return;
  slot.settle_ok();
  app.exit_place_mode();
  if (r.error) {
    app.push_toast(i18n::copy_failed_toast(*r.error), Toast::Kind::Error);
  } else {
    app.push_toast(i18n::copied_toast(r.copied, r.skipped), Toast::Kind::Info);
    app.refresh_file_tree();
  }
}

namespace files_tab {

void init(App& app) { app.files.tree = files::FileTree(app.root()); }

void every_tick(App& app, Instant t) {
  place_mode::tick(app, t);
  FilesTab& f = app.files;
  if (f.file_tree_slot.idle_and_stale() && (!f.file_tree_slot.error || t >= f.tree_retry_at))
    app.refresh_file_tree();
}

void on_status(App& app) { app.files.tree.refresh_git_statuses(app.git.staged_files, app.git.unstaged_files); }

void tick(App& app, Instant t) {
  refresh_status_when_due(app, t);
  FilesTab& f = app.files;
  if (!f.preview_slot.idle_and_stale() || (f.preview_slot.error && t < f.preview_retry_at)) return;
  const auto& rows = f.tree.entries();
  const std::size_t sel = f.tree.selected();
  if (sel < rows.size() && !rows[sel].is_dir) {
    app.load_preview_for_path(rows[sel].path);
  } else if (f.preview.content) {
    // A folder (or nothing) is selected and the preview still shows the file chosen before:
    // that file is what may have changed.
    app.load_preview_for_path(f.preview.path);
  } else {
    f.preview_slot.stale = false;  // nothing shown, nothing out of date
  }
}

void on_enter(App& app) {
  if (app.files.tree.entries().empty()) app.files.file_tree_slot.stale = true;
}

std::optional<std::string> activity(const App& app) {
  const FilesTab& f = app.files;
  if (auto d = describe_slot(f.copy_slot, "copy")) return d;
  if (auto d = describe_slot(f.file_tree_slot, "files")) return d;
  return describe_slot(f.preview_slot, "preview");
}

}  // namespace files_tab

}  // namespace quor
