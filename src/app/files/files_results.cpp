// The Files tab on the UI thread's side of the workers: installing tree listings and
// previews, the tab's periodic work, and the outcome of copies.
#include <algorithm>
#include <chrono>
#include <limits>

#include "app/base/activity.h"
#include "app/base/settle.h"
#include "app/files/files_tab.h"
#include "core/i18n.h"
#include "tui/width.h"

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

}  // namespace

void FilesTab::apply(result::TreeLoaded&& r) {
  if (!settle_keeping_late_change(file_tree_slot, r)) {
    if (file_tree_slot.accepts(r.generation)) {
      tree_retry_at = ctx_->now() + kErrorRetry;
      drop_held();
    }
    return;
  }
  // install() keeps the selection by path and re-marks the rows from the tree's markers,
  // which on_status keeps as new as the newest status: no second marking is needed here.
  const std::optional<std::filesystem::path> selected_before = tree.selected_path();
  const bool moved = tree.install(std::move(r.build));
  reconcile();                // the inline editor follows its row
  run_held(selected_before);  // a key held while the rows were behind
  if (moved) load_preview();
}

void FilesTab::apply(result::PreviewLoaded&& r) {
  if (!settle_keeping_late_change(preview_slot, r)) {
    if (preview_slot.accepts(r.generation)) preview_retry_at = ctx_->now() + kErrorRetry;
    return;
  }
  PreviewState& p = preview;
  // A reload of the file shown keeps the view; another file (or none) starts at the top.
  const bool same_file = p.content && r.content && p.content->file_path == r.content->file_path &&
                         p.content->first_line == r.content->first_line;
  p.content = std::move(r.content);
  p.widths = std::move(r.widths);
  p.path = std::move(r.path);
  p.windows.clear();  // read from the file as it was
  if (!same_file) p.reset_view();
  else if (p.content) clamp_selection(p.selection, p.content->lines);
  const auto& target = search_preview_target;
  if (target && p.content && target->path == p.content->file_path && target->line >= p.content->first_line) {
    const std::size_t line = static_cast<std::size_t>(target->line - p.content->first_line);
    const std::size_t half = p.height / 2;
    p.scroll = p.height < 2 ? line : (line > half ? line - half : 0);
  }
}

void FilesTab::apply(result::LineWindowLoaded&& r) {
  PreviewState& p = preview;
  p.window_in_flight = false;
  if (!p.content || r.path != p.path || r.first_line != p.content->first_line || r.error) return;
  if (r.window.changed) {
    preview_slot.stale = true;  // the file changed since it was shown: read it again
    return;
  }
  const PreviewContent& c = *p.content;
  std::size_t k = 0;
  while (k < c.cut_lines.size() && c.cut_lines[k].line != r.line) ++k;
  if (k == c.cut_lines.size() || k >= c.cut_columns.size() || r.line >= p.widths.size()) return;
  const files::CutLine& cut = c.cut_lines[k];
  std::erase_if(p.windows, [&](const PreviewState::LineWindow& w) {
    if (w.line != r.line) return false;
    r.window.clear_to = std::max(r.window.clear_to, w.piece.clear_to);  // what is known stays known
    if (!r.window.line_length) r.window.line_length = w.piece.line_length;
    return true;
  });
  // Once the line's end is seen its width is exact: the window's last character ends it.
  if (r.window.line_length && r.window.to >= *r.window.line_length) {
    const std::uint64_t start = c.cut_columns[k] + (r.window.from - std::min(r.window.from, cut.kept));
    p.widths[r.line] = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(start + tui::str_width(r.window.text), std::numeric_limits<std::uint32_t>::max()));
  } else if (r.window.line_length) {
    const std::uint64_t tail = *r.window.line_length - std::min(*r.window.line_length, cut.kept);
    p.widths[r.line] = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(c.cut_columns[k] + tail, std::numeric_limits<std::uint32_t>::max()));
  }
  p.windows.push_back({r.line, std::move(r.window)});
}

void FilesTab::request_line_window() {
  PreviewState& p = preview;
  // Windows of lines no longer drawn go; the frame's wants say which are.
  if (p.window_in_flight || !p.content || p.windows_wanted.empty()) return;
  const PreviewContent& c = *p.content;
  const auto [line, from] = p.windows_wanted.front();
  p.windows_wanted.erase(p.windows_wanted.begin());
  const files::CutLine* cut = nullptr;
  for (const files::CutLine& k : c.cut_lines)
    if (k.line == line) cut = &k;
  if (!cut || line >= c.line_offsets.size()) return;
  files::LineWindowRequest req{c.file_size, c.modified_ns, c.line_offsets[line], *cut, 0, from};
  if (const auto* known = p.window_of(line)) {
    req.clear_to = known->piece.clear_to;
    if (!req.cut.length) req.cut.length = known->piece.line_length;
  }
  p.window_in_flight = true;
  tx_->send(task::LoadLineWindow{ctx_->root(), p.path, c.first_line, line, req, preview_slot.generation});
}

void FilesTab::apply(result::CopyDone&& r) {
  if (!copy_slot.accepts(r.generation)) return;
  copy_slot.settle_ok();
  exit_place_mode();
  if (r.error) {
    ctx_->toast(i18n::copy_failed_toast(*r.error), Toast::Kind::Error);
  } else {
    ctx_->toast(i18n::copied_toast(r.copied, r.skipped), Toast::Kind::Info);
    refresh_file_tree();
  }
}

void FilesTab::init() { tree = files::FileTree(ctx_->root()); }

void FilesTab::every_tick(Instant t) {
  place_tick(t);
  request_line_window();
  if (file_tree_slot.idle_and_stale() && (!file_tree_slot.error || t >= tree_retry_at)) refresh_file_tree();
}

void FilesTab::on_status(const std::vector<git::FileEntry>& staged, const std::vector<git::FileEntry>& unstaged) {
  tree.refresh_git_statuses(staged, unstaged);
}

void FilesTab::tick(Instant t) {
  if (!preview_slot.idle_and_stale() || (preview_slot.error && t < preview_retry_at)) return;
  if (const files::TreeEntry* row = selected_row(); row && !row->is_dir) {
    load_preview_for_path(row->path);
  } else if (preview.content) {
    // A folder (or nothing) is selected and the preview still shows the file chosen before:
    // that file is what may have changed.
    load_preview_for_path(preview.path);
  } else {
    preview_slot.stale = false;  // nothing shown, nothing out of date
  }
}

void FilesTab::on_enter() {
  if (tree.entries().empty()) file_tree_slot.stale = true;
}

std::optional<std::string> FilesTab::activity() const {
  if (auto d = describe_slot(copy_slot, "copy")) return d;
  if (auto d = describe_slot(file_tree_slot, "files")) return d;
  return describe_slot(preview_slot, "preview");
}

}  // namespace quor
