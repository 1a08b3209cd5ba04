#include "input/modes.h"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include "input/dispatch.h"
#include "input/find_mode.h"
#include "input/global_actions.h"
#include "input/place_mode.h"
#include "input/tree_edit_mode.h"
#include "term/input_decoder.h"
#include "term/job_control.h"
#include "ui/commit/commit_view.h"
#include "ui/graph/history_search_panel.h"
#include "ui/search/global_search_panel.h"
#include "ui/search/quick_open_panel.h"
#include "ui/tabs.h"

namespace quor::input {

namespace {

bool search_input_active(const App& app);

// The commit panel, while open on the Git tab, takes the keys and pasted text (the palettes
// and the help drawn over it come first).
bool commit_panel_active(const App& app) {
  return app.commit.open && app.active_tab == Tab::Git && app.has_repo() && !app.show_help && !app.global_search.open &&
         !app.quick_open.open;
}
Routed commit_panel_key(const term::KeyEvent& k, App& app) {
  return ui::commit_view::key_open(app.commit, k) == ui::commit_view::Open::Consumed ? Routed::Consumed
                                                                                     : Routed::Normal;
}
Routed commit_panel_paste(std::string_view text, App& app) {
  ui::commit_view::paste(app.commit, text);
  return Routed::Consumed;
}

// Text inputs type every character, "v" included.
bool text_input_focused(const App& app) {
  if (commit_panel_active(app)) return true;
  if (app.global_search.open || app.quick_open.open || app.graph.history_search.open) return true;
  if (app.search.taking_input) return true;
  if (app.files.tree_edit.active) return true;
  return search_input_active(app);
}

// The global-search palette is drawn over quick open, so it takes the events first; the
// history search is drawn by the Graph tab before both.
bool palettes_open(const App& app) {
  return app.global_search.open || app.quick_open.open || app.graph.history_search.open;
}
Routed palette_key(const term::KeyEvent& k, App& app) {
  const ui::palette::KeyOutcome outcome = app.global_search.open ? ui::global_search_panel::key(app.global_search, k)
                                          : app.quick_open.open  ? ui::quick_open_panel::key(app.quick_open, k)
                                                                 : ui::history_search_panel::key(app.graph, k);
  if (outcome == ui::palette::KeyOutcome::Quit) app.should_quit = true;
  return Routed::Consumed;
}
Routed palette_mouse(const term::MouseEvent& ev, App& app) {
  if (app.global_search.open) ui::global_search_panel::mouse(app.global_search, ev, app.hit_registry, app.mouse);
  else if (app.quick_open.open) ui::quick_open_panel::mouse(app.quick_open, ev, app.hit_registry, app.mouse);
  else ui::history_search_panel::mouse(app.graph, ev, app.hit_registry, app.mouse);
  return Routed::Consumed;
}
// Both palettes take pasted text into their query, as if typed.
Routed palette_paste(std::string_view text, App& app) {
  if (app.global_search.open) (void)app.global_search.insert_text(text);
  else if (app.quick_open.open) (void)app.quick_open.insert_text(text);
  else ui::history_search_panel::paste(app.graph, text);
  return Routed::Consumed;
}

// The Search tab's query input, while it has the focus, takes pasted text like the palette.
bool search_input_active(const App& app) {
  return app.active_tab == Tab::Search && !app.focus_main && app.global_search.input_focused;
}
Routed search_input_paste(std::string_view text, App& app) {
  (void)app.global_search.insert_text(text);
  return Routed::Consumed;
}

bool always(const App&) { return true; }

// As much of a paste in parts as the terminal's reader keeps of one paste.
constexpr std::size_t kPasteTextLimit = term::DecoderOptions{}.paste_limit;

// A layer's keys: its table's row for the key, if one runs; otherwise the key goes on.
Routed run_layer_key(std::span<const ui::Action<App>> table, const term::KeyEvent& k, App& app) {
  return ui::run_key<App>(table, app, k, app.focus_main ? ui::Side::Main : ui::Side::Sidebar,
                          [](const i18n::Text&) {}) == ui::Ran::Done
             ? Routed::Consumed
             : Routed::Pass;
}

// Ctrl+Z, which raw mode delivers as a key, suspends from anywhere, as SIGTSTP does: the loop
// takes the request between events.
void suspend(App&, const ui::Invocation&) { term::request_suspend(); }
constexpr ui::Action<App> kSuspendActions[] = {
    {"app.suspend", ui::keymap::Binding::Suspend, ui::keymap::keys::kSuspend, ui::Where::Both, nullptr, suspend},
};
Routed suspend_key(const term::KeyEvent& k, App& app) { return run_layer_key(kSuspendActions, k, app); }
std::span<const ui::ActionInfo> suspend_actions() {
  static const std::vector<ui::ActionInfo> kInfo = ui::describe<App>(kSuspendActions);
  return kInfo;
}

bool select_toggle_active(const App& app) { return !text_input_focused(app); }
void toggle_select_mode(App& app, const ui::Invocation&) {
  app.select_mode = !app.select_mode;
  if (app.select_mode) tree_edit_mode::on_select_mode(app);
}
constexpr ui::Action<App> kSelectActions[] = {
    {"app.selectMode", ui::keymap::Binding::SelectMode, ui::keymap::keys::kSelect, ui::Where::Both, nullptr,
     toggle_select_mode},
};
Routed select_toggle_key(const term::KeyEvent& k, App& app) { return run_layer_key(kSelectActions, k, app); }
std::span<const ui::ActionInfo> select_actions() {
  static const std::vector<ui::ActionInfo> kInfo = ui::describe<App>(kSelectActions);
  return kInfo;
}

bool select_mode_active(const App& app) { return app.select_mode; }
Routed select_mode_mouse(const term::MouseEvent&, App&) { return Routed::Consumed; }

bool help_active(const App& app) { return app.show_help; }
Routed help_key(const term::KeyEvent&, App& app) {
  app.show_help = false;
  return Routed::Consumed;
}
// The rows under the overlay are hidden: a press only closes it, nothing reaches them.
Routed help_mouse(const term::MouseEvent& ev, App& app) {
  if (ev.kind == term::MouseKind::Down) app.show_help = false;
  return Routed::Consumed;
}

constexpr ModeLayer kLayers[] = {
    {"suspend", always, suspend_key, nullptr, nullptr, suspend_actions},
    {"commit panel", commit_panel_active, commit_panel_key, nullptr, commit_panel_paste, ui::commit_view::actions,
     commit_panel_active},
    {"dropped paths", always, nullptr, nullptr, place_layer::dropped_paths_paste, nullptr},
    {"palettes", palettes_open, palette_key, palette_mouse, palette_paste, nullptr, palettes_open},
    {"find prompt", find_mode::active, find_mode::key, nullptr, find_mode::paste, nullptr, find_mode::active},
    {"search input", search_input_active, nullptr, nullptr, search_input_paste, nullptr},
    {"select-mode toggle", select_toggle_active, select_toggle_key, nullptr, nullptr, select_actions},
    {"select mode", select_mode_active, nullptr, select_mode_mouse, nullptr, nullptr},
    {"help", help_active, help_key, help_mouse, nullptr, nullptr, help_active},
    {"place mode", place_layer::active, place_layer::key, place_layer::mouse, nullptr, place_layer::actions,
     place_layer::active},
    {"inline editor", tree_edit_mode::editor_active, tree_edit_mode::editor_key, tree_edit_mode::editor_mouse, nullptr,
     nullptr, tree_edit_mode::editor_active},
    {"context menu", tree_edit_mode::menu_layer_active, tree_edit_mode::menu_key, tree_edit_mode::menu_mouse, nullptr,
     nullptr, [](const App& app) { return app.files.context_menu.is_open; }},
    {"delete confirmation", tree_edit_mode::confirm_active, handle_key_tree_delete_confirm,
     tree_edit_mode::confirm_mouse, nullptr, nullptr, tree_edit_mode::confirm_active},
};

template <class Event, class Pick>
bool route(const Event& ev, App& app, Pick pick) {
  for (const ModeLayer& layer : kLayers) {
    auto handler = pick(layer);
    if (!handler || !layer.active(app)) continue;
    switch (handler(ev, app)) {
      case Routed::Pass: continue;
      case Routed::Consumed: return true;
      case Routed::Normal: return false;
    }
  }
  return false;
}

}  // namespace

std::span<const ModeLayer> mode_layers() { return kLayers; }

void status_hints(App& app, ui::Side side, std::vector<ui::Hint>& out) {
  for (const ModeLayer& layer : kLayers)
    if (layer.owns_keys && layer.active(app) && layer.owns_keys(app)) return;
  if (const ui::HintsFn tab = ui::tab_view(app.active_tab).hints) tab(app, side, out);
  global_hints(app, side, out);
}

bool route_key_to_mode(const term::KeyEvent& key, App& app) {
  return route(key, app, [](const ModeLayer& l) { return l.key; });
}
bool route_mouse_to_mode(const term::MouseEvent& ev, App& app) {
  return route(ev, app, [](const ModeLayer& l) { return l.mouse; });
}
bool route_paste_to_mode(std::string_view text, App& app) {
  return route(text, app, [](const ModeLayer& l) { return l.paste; });
}

void handle_event(const term::Event& ev, App& app, const EventContext& context) {
  // Terminals pass a pasted end-of-paste marker through unfiltered, so whatever follows a
  // paste in the same read may be part of the pasted text: it is never a key or a click.
  const bool after_paste = app.paste_batch && *app.paste_batch == app.ctx().input_batch();
  if (after_paste && !std::holds_alternative<term::Paste>(ev)) return;
  if (const auto* key = std::get_if<term::KeyEvent>(&ev)) {
    if (key->kind != term::KeyKind::Press) return;
    app.acknowledge_toasts();
    if (!route_key_to_mode(*key, app)) normal_key(*key, app);
  } else if (const auto* mouse = std::get_if<term::MouseEvent>(&ev)) {
    // Every report says where the pointer is: some terminals send no motion between a press
    // or a wheel notch and the next, and the hover must not stay where the last motion left it.
    app.mouse.pos = std::make_pair(mouse->column, mouse->row);
    if (mouse->kind == term::MouseKind::Down) app.acknowledge_toasts();
    if (!route_mouse_to_mode(*mouse, app)) normal_mouse(*mouse, app, context.width);
  } else if (const auto* paste = std::get_if<term::Paste>(&ev)) {
    app.paste_batch = app.ctx().input_batch();
    app.ctx().note_paste(paste->more);
    // A paste that paused arrives in parts; it goes on whole, once it has ended (its last part
    // may be empty: it only says so), so that nothing takes half a path or half a query.
    if (paste->more || !app.paste_text.empty()) {
      const std::size_t room = kPasteTextLimit - std::min(kPasteTextLimit, app.paste_text.size());
      app.paste_text.append(paste->text, 0, std::min(room, paste->text.size()));
      if (paste->more) return;
      const std::string text = std::exchange(app.paste_text, std::string());
      if (!text.empty()) (void)route_paste_to_mode(text, app);
      return;
    }
    (void)route_paste_to_mode(paste->text, app);
  }
}

EventBatch::EventBatch(const App& app) {
  if (app.git.selected_file) before_ = std::make_pair(*app.git.selected_file, app.git.selected_is_staged);
}

void EventBatch::finish(App& app) const {
  app.ctx().next_input_batch();
  std::optional<std::pair<std::string, bool>> after;
  if (app.git.selected_file) after = std::make_pair(*app.git.selected_file, app.git.selected_is_staged);
  // A click that selected a file has asked for its diff already; ask only for what nobody has.
  if (after != before_ && after != app.git.diff_requested_for) app.git.load_diff();
}

}  // namespace quor::input
