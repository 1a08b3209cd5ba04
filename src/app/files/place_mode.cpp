// Place mode on the UI thread: parsing a paste of paths, entering and leaving the mode, and
// the hover timer that opens folders.
#include "app/files/place_mode.h"

#include <sys/stat.h>

#include "app/files/files_tab.h"
#include "core/quote.h"
#include "core/utf8.h"
#include "files/dropped_paths.h"
#include "tui/width.h"

namespace quor {

namespace {

// stat follows links, so a link whose target is gone counts as not existing.
bool path_exists(const std::filesystem::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

// Supplies the stat-based existence test to the shared parser, which yields the present paths and
// the missing ones.
DroppedPaths parse_dropped_paths(std::string_view text) { return files::parse_dropped_paths(text, path_exists); }

std::string PlaceModeState::primary_name() const {
  // "?" stands in for no source, an empty last component (as for a path ending in a separator) or
  // a name that is not valid UTF-8; each control code point becomes "?".
  if (sources.empty()) return "?";
  std::string name = sources.front().filename().native();
  if (name.empty() || !utf8::is_valid(name)) return "?";
  std::string out;
  utf8::for_each(name,
                 [&](char32_t cp, std::size_t, std::size_t) { utf8::append(out, tui::is_control(cp) ? U'?' : cp); });
  return out;
}

bool FilesTab::enter_place_mode(std::vector<std::filesystem::path> sources) {
  // While a copy runs, a new drop is refused with a warning and its sources are not kept; this
  // check comes before the empty check, so it wins even for an empty list.
  if (copy_slot.in_flight) {
    ctx_->toast(std::string(i18n::t(kCopyInProgress)), Toast::Kind::Warning);
    return false;
  }
  if (sources.empty()) return false;
  // Place mode replaces any open editor, context menu or delete prompt before the tab is shown.
  cancel_tree_edit();
  close_tree_context_menu();
  tree_delete_pending.reset();
  ctx_->host().show_tab(Tab::Files);
  place_mode = PlaceModeState{std::move(sources), true, std::nullopt, std::nullopt};
  return true;
}

bool FilesTab::enter_place_mode(DroppedPaths drop) {
  if (!enter_place_mode(std::move(drop.paths))) return false;
  // Missing paths do not stop the mode: present ones are placed, missing ones are listed in one
  // warning. When the mode was refused, the missing ones are not reported.
  if (drop.missing.empty()) return true;
  std::vector<std::string> names;
  for (const auto& p : drop.missing) names.push_back(quote::quoted(p.native()));
  ctx_->toast(i18n::drop_left_out_toast(names), Toast::Kind::Warning);
  return true;
}

void FilesTab::exit_place_mode() {
  place_mode.active = false;
  place_mode.sources.clear();
  place_mode.hover_target.reset();
  place_mode.hover_since.reset();
}

// A folder row is its own target. A file row's target is its parent folder, found by scanning up
// for the nearest row one level shallower, and a top-level file has none. Example: rows [src dir
// d0, a d1, b d1] with row 2 passes row 1 and stops at row 0.
std::optional<std::size_t> FilesState::place_target_of_row(std::size_t row) const {
  const auto& rows = tree.entries();
  if (row >= rows.size()) return std::nullopt;
  if (rows[row].is_dir) return row;
  if (rows[row].depth == 0) return std::nullopt;
  for (std::size_t i = row; i-- > 0;) {
    if (rows[i].depth + 1 == rows[row].depth && rows[i].is_dir) return i;
    // A shallower row that is not the parent ends the scan.
    if (rows[i].depth < rows[row].depth) break;
  }
  return std::nullopt;
}

void FilesTab::set_place_hover(std::optional<std::size_t> target) {
  PlaceModeState& pm = place_mode;
  if (!target) {
    pm.hover_target.reset();
    pm.hover_since.reset();
    return;
  }
  // The timer restarts only when the target changes, so repeated hovers over one row count from
  // when the pointer first reached it.
  if (pm.hover_target != target) {
    pm.hover_target = target;
    pm.hover_since = ctx_->now();
  }
}

void FilesTab::place_tick(Instant now) {
  PlaceModeState& pm = place_mode;
  // No folder is opened while a tree listing is still in flight.
  if (!pm.active || file_tree_slot.in_flight) return;
  if (!pm.hover_target || !pm.hover_since || now - *pm.hover_since < kPlaceHoverDelay) return;
  // Cleared before expanding, so one hover opens a folder once; moving to another row and back
  // starts a new wait.
  pm.hover_since.reset();
  const auto& rows = tree.entries();
  const std::size_t row = *pm.hover_target;
  // Rows may have changed since the hover was recorded, so the index is checked, and an already
  // open folder is left as it is.
  if (row < rows.size() && rows[row].is_dir && !rows[row].is_expanded) {
    tree.toggle_expand(row);
    refresh_file_tree_with_target(tree.selected_path());
  }
}

}  // namespace quor
