// Place mode on the UI thread: parsing a paste of paths, entering and leaving the mode, and
// the hover timer that opens folders.
#include "app/files/place_mode.h"

#include <sys/stat.h>

#include "app/app.h"
#include "app/files/place_texts.h"
#include "core/quote.h"
#include "core/utf8.h"
#include "files/dropped_paths.h"
#include "tui/width.h"

namespace quor {

namespace {

bool path_exists(const std::filesystem::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

DroppedPaths parse_dropped_paths(std::string_view text) { return files::parse_dropped_paths(text, path_exists); }

std::string PlaceModeState::primary_name() const {
  if (sources.empty()) return "?";
  std::string name = sources.front().filename().native();
  if (name.empty() || !utf8::is_valid(name)) return "?";
  std::string out;
  utf8::for_each(name, [&](char32_t cp, std::size_t, std::size_t) { utf8::append(out, tui::is_control(cp) ? U'?' : cp); });
  return out;
}

void App::enter_place_mode(std::vector<std::filesystem::path> sources) {
  if (select_mode) {
    push_toast(std::string(i18n::t(place_texts::kDropBlockedBySelectMode)), Toast::Kind::Warning);
    return;
  }
  if (files.copy_slot.in_flight) {
    push_toast(std::string(i18n::t(place_texts::kCopyInProgress)), Toast::Kind::Warning);
    return;
  }
  if (sources.empty()) return;
  quick_open.close();
  global_search.close_palette();
  search.clear();
  show_help = false;
  cancel_tree_edit();
  close_tree_context_menu();
  files.tree_delete_pending.reset();
  set_active_tab(Tab::Files);
  place_mode = PlaceModeState{std::move(sources), true, std::nullopt, std::nullopt};
}

void place_mode::enter(App& app, DroppedPaths drop) {
  app.enter_place_mode(std::move(drop.paths));
  if (!app.place_mode.active || drop.missing.empty()) return;
  std::vector<std::string> names;
  for (const auto& p : drop.missing) names.push_back(quote::quoted(p.native()));
  app.push_toast(i18n::drop_left_out_toast(names), Toast::Kind::Warning);
}

void App::exit_place_mode() {
  place_mode.active = false;
  place_mode.sources.clear();
  place_mode.hover_target.reset();
  place_mode.hover_since.reset();
}

namespace place_mode {

std::optional<std::size_t> target_of_row(const App& app, std::size_t row) {
  const auto& rows = app.files.tree.entries();
  if (row >= rows.size()) return std::nullopt;
  if (rows[row].is_dir) return row;
  if (rows[row].depth == 0) return std::nullopt;
  for (std::size_t i = row; i-- > 0;) {
    if (rows[i].depth + 1 == rows[row].depth && rows[i].is_dir) return i;
    if (rows[i].depth < rows[row].depth) break;
  }
  return std::nullopt;
}

void set_hover(App& app, std::optional<std::size_t> target) {
  PlaceModeState& pm = app.place_mode;
  if (!target) {
    pm.hover_target.reset();
    pm.hover_since.reset();
    return;
  }
  if (pm.hover_target != target) {
    pm.hover_target = target;
    pm.hover_since = app.now();
  }
}

void tick(App& app, Instant now) {
  PlaceModeState& pm = app.place_mode;
  if (!pm.active || app.files.file_tree_slot.in_flight) return;
  if (!pm.hover_target || !pm.hover_since || now - *pm.hover_since < kPlaceHoverDelay) return;
  pm.hover_since.reset();
  const auto& rows = app.files.tree.entries();
  const std::size_t row = *pm.hover_target;
  if (row < rows.size() && rows[row].is_dir && !rows[row].is_expanded) {
    app.files.tree.toggle_expand(row);
    app.refresh_file_tree_with_target(app.files.tree.selected_path());
  }
}

}  // namespace place_mode

}  // namespace quor
