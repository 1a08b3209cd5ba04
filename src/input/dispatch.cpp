#include "input/dispatch.h"

#include <algorithm>
#include <limits>

#include "ui/git_status_panel.h"
#include "ui/keymap.h"
#include "ui/render.h"

namespace quor::input {

namespace {

using term::KeyCode;
using term::KeyEvent;
using term::Mods;
using term::MouseButton;
using term::MouseEvent;
using term::MouseKind;
using ui::keymap::Binding;
using ui::keymap::is;

std::size_t sat_add(std::size_t v, std::ptrdiff_t d) {
  if (d < 0) return v > static_cast<std::size_t>(-d) ? v - static_cast<std::size_t>(-d) : 0;
  std::size_t max = std::numeric_limits<std::size_t>::max();
  return max - v < static_cast<std::size_t>(d) ? max : v + static_cast<std::size_t>(d);
}

Tab next_tab(Tab t) {
  switch (t) {
    case Tab::Files: return Tab::Search;
    case Tab::Search: return Tab::Git;
    case Tab::Git: return Tab::Graph;
    case Tab::Graph: return Tab::Files;
  }
  return Tab::Files;
}

// Tabs by their position on the tab bar.
constexpr Tab kTabOrder[] = {Tab::Files, Tab::Search, Tab::Git, Tab::Graph};

bool is_plain_space(const KeyEvent& k) { return k.is_plain_char(U' '); }

// The palettes are built later; completing the leader already closes whatever is open.
void close_palettes(App& app) {
  app.quick_open.open = false;
  app.global_search.open = false;
}

void open_editor_for_selection(App& app) {
  if (!app.selected_file || !app.repo) return;
  if (auto wd = app.repo->workdir()) app.pending_editor_path = *wd / *app.selected_file;
}

int step_of(const KeyEvent& k) { return k.mods.has(Mods::Shift) ? 10 : 1; }

void git_tab_key(const KeyEvent& k, App& app) {
  const bool main = app.focus_main;
  if (is(Binding::Up, k)) {
    if (main) app.diff_scroll = sat_add(app.diff_scroll, -1);
    else app.navigate_files(-1);
    return;
  }
  if (is(Binding::Down, k)) {
    if (main) app.diff_scroll = sat_add(app.diff_scroll, 1);
    else app.navigate_files(1);
    return;
  }
  if (k.code == KeyCode::PageUp && k.mods.plain()) {
    if (main) app.diff_scroll = sat_add(app.diff_scroll, -20);
    else app.navigate_files(-10);
    return;
  }
  if (k.code == KeyCode::PageDown && k.mods.plain()) {
    if (main) app.diff_scroll = sat_add(app.diff_scroll, 20);
    else app.navigate_files(10);
    return;
  }
  if (is(Binding::HScroll, k) || is(Binding::HScrollFast, k)) {
    if (!main) return;
    int n = step_of(k);
    app.diff_hscroll = sat_add(app.diff_hscroll, k.code == KeyCode::Left ? -n : n);
    return;
  }
  if (is(Binding::LineEnds, k)) {
    if (main) app.diff_hscroll = k.code == KeyCode::Home ? 0 : std::numeric_limits<std::size_t>::max();
    return;
  }
  if ((k.code == KeyCode::Enter && k.mods.plain()) || k.is_plain_char(U'e')) {
    open_editor_for_selection(app);
    return;
  }
  if (is(Binding::ToggleMode, k)) {
    app.toggle_diff_mode();
    return;
  }
  if (is(Binding::ToggleLayout, k)) {
    app.toggle_diff_layout();
    return;
  }
  static constexpr std::pair<char32_t, std::string_view> kPanelKeys[] = {
      {U's', "s"}, {U'u', "u"}, {U'd', "d"}, {U'y', "y"}, {U'r', "r"}, {U't', "t"}, {U'n', "n"}};
  for (auto [c, name] : kPanelKeys) {
    if (k.is_plain_char(c)) {
      ui::git_status_panel::handle_key(app, name);
      return;
    }
  }
  if (k.code == KeyCode::Esc && k.mods.plain()) ui::git_status_panel::handle_key(app, "Escape");
}

void switch_tab_clearing_find(App& app, Tab tab) {
  if (app.active_tab == tab) return;
  app.set_active_tab(tab);
  app.search.clear();
}

}  // namespace

LeaderDecision leader_decision(const KeyEvent& key, bool allowed, std::optional<Instant> leader_at, Instant now,
                               std::chrono::milliseconds timeout) {
  bool space = is_plain_space(key);
  if (!leader_at) return space && allowed ? LeaderDecision::StartLeader : LeaderDecision::NotLeaderKey;
  if (now - *leader_at < timeout && key.code == KeyCode::Char && (key.mods.plain() || key.mods.only(Mods::Shift)) &&
      (key.ch == U'f' || key.ch == U'F' || key.ch == U'p' || key.ch == U'P'))
    return LeaderDecision::LeaderCommand;
  if (space && allowed) return LeaderDecision::StartLeader;
  return LeaderDecision::LeaderCancelled;
}

void handle_key(const KeyEvent& k, App& app) {
  // Palettes, the in-view find, the inline editor, the context menu, delete confirmation and
  // place mode take their keys here first once they exist.

  const bool command_mode = !(app.active_tab == Tab::Search && !app.focus_main && app.global_search.input_focused);
  const bool leader_allowed = command_mode || app.global_search.query.empty();
  switch (leader_decision(k, leader_allowed, app.leader_at, app.now())) {
    case LeaderDecision::StartLeader:
      app.leader_at = app.now();
      return;
    case LeaderDecision::LeaderCommand:
      app.leader_at.reset();
      close_palettes(app);
      // Opening quick open (p) and the content-search palette (f) comes with those palettes.
      return;
    case LeaderDecision::LeaderCancelled:
      app.leader_at.reset();
      break;
    case LeaderDecision::NotLeaderKey:
      break;
  }

  if (is(Binding::CycleTab, k)) {
    app.set_active_tab(next_tab(app.active_tab));
    app.search.clear();
    return;
  }
  if (is(Binding::SwitchFocus, k)) {
    app.focus_main = !app.focus_main;
    app.search.clear();
    return;
  }
  if (k.is_ctrl(U'c')) {
    app.should_quit = true;
    return;
  }
  if (command_mode && k.code == KeyCode::Char && k.mods.plain()) {
    if (k.ch >= U'1' && k.ch <= U'9') {
      if (k.ch <= U'4') switch_tab_clearing_find(app, kTabOrder[k.ch - U'1']);
      return;
    }
    if (is(Binding::Help, k)) {
      app.show_help = true;
      return;
    }
    if (k.ch == U'q') {
      app.should_quit = true;
      return;
    }
  }

  switch (app.active_tab) {
    case Tab::Git: git_tab_key(k, app); break;
    case Tab::Files:
    case Tab::Graph:
    case Tab::Search: break;
  }
}

void apply_horizontal_scroll(App& app, std::uint16_t column, std::uint16_t width, int delta) {
  ui::BodySplit split = ui::split_body(width, app.sidebar_percent);
  bool over_main = column >= split.sidebar;
  if (!over_main && app.active_tab != Tab::Search) return;
  switch (app.active_tab) {
    case Tab::Git: app.diff_hscroll = sat_add(app.diff_hscroll, delta); break;
    case Tab::Files:
    case Tab::Graph:
    case Tab::Search: break;
  }
}

void handle_mouse(const MouseEvent& ev, App& app, std::optional<std::uint16_t> width_opt) {
  const std::uint16_t width = width_opt.value_or(80);
  const bool press = ev.kind == MouseKind::Down;

  if (!press) {
    switch (ev.kind) {
      case MouseKind::Up:
        if (ev.button == MouseButton::Left) app.sidebar_resizing = false;
        return;
      case MouseKind::Drag:
        if (ev.button == MouseButton::Left && app.sidebar_resizing && width > 0) {
          std::uint32_t pct = std::uint32_t{ev.column} * 100 / width;
          app.sidebar_percent = static_cast<std::uint16_t>(std::clamp<std::uint32_t>(pct, 10, 80));
        }
        return;
      case MouseKind::ScrollDown:
      case MouseKind::ScrollUp: {
        int dir = ev.kind == MouseKind::ScrollDown ? 1 : -1;
        if (ev.mods.has(Mods::Shift)) {
          apply_horizontal_scroll(app, ev.column, width, 3 * dir);
          return;
        }
        bool over_main = ev.column >= std::uint32_t{width} * app.sidebar_percent / 100;
        switch (app.active_tab) {
          case Tab::Git:
            if (over_main) app.diff_scroll = sat_add(app.diff_scroll, 3 * dir);
            else app.git_status.scroll = sat_add(app.git_status.scroll, 3 * dir);
            break;
          case Tab::Files:
          case Tab::Graph:
          case Tab::Search: break;
        }
        return;
      }
      case MouseKind::ScrollLeft:
      case MouseKind::ScrollRight:
        apply_horizontal_scroll(app, ev.column, width, ev.kind == MouseKind::ScrollRight ? 3 : -3);
        return;
      case MouseKind::Moved:
        app.mouse_pos = std::make_pair(ev.column, ev.row);
        return;
      case MouseKind::Down: break;
    }
    return;
  }

  if (ev.button != MouseButton::Left) return;  // right-click menus come with the file tree

  const Instant now = app.now();
  const auto cell = std::make_pair(ev.column, ev.row);
  const bool is_double = app.last_click_at && app.last_click_cell == cell && now - *app.last_click_at < kDoubleClick;
  auto remember = [&](bool forget_time) {
    app.last_click_cell = cell;
    if (forget_time) app.last_click_at.reset();
    else app.last_click_at = now;
  };

  auto action = app.hit_registry.hit_test(ev.column, ev.row);
  if (!action) {
    remember(false);
    return;
  }
  if (is_double) {
    if (auto* c = std::get_if<click::Command>(&*action); c && c->double_click) {
      click::Command dbl{*c->double_click, std::nullopt};
      app.handle_action(dbl);
      remember(true);
      return;
    }
  }
  app.handle_action(*action);
  remember(is_double);
}

void handle_paste(std::string_view, App&) {
  // Dropped paths, the quick-open query and the in-view find take pasted text once they
  // exist; nothing else does.
}

}  // namespace quor::input

namespace quor {

void App::handle_action(const ClickAction& action) {
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, click::SelectGitFile>) {
          select_file(a.path, a.staged);
        } else if constexpr (std::is_same_v<A, click::StageFile>) {
          stage_file(a.path);
        } else if constexpr (std::is_same_v<A, click::UnstageFile>) {
          unstage_file(a.path);
        } else if constexpr (std::is_same_v<A, click::ToggleStagedSection>) {
          git_status.staged_collapsed = !git_status.staged_collapsed;
        } else if constexpr (std::is_same_v<A, click::ToggleUnstagedSection>) {
          git_status.unstaged_collapsed = !git_status.unstaged_collapsed;
        } else if constexpr (std::is_same_v<A, click::StartSidebarResize>) {
          sidebar_resizing = true;
        } else if constexpr (std::is_same_v<A, click::SwitchTab>) {
          set_active_tab(a.tab);
        } else if constexpr (std::is_same_v<A, click::Command>) {
          // Offered to each panel that has commands; the first that knows the id runs it.
          ui::git_status_panel::handle_command(*this, a.command.id, a.command.args);
        }
        // The file tree, the search tab and the context menu handle their actions once built.
      },
      action);
}

}  // namespace quor
