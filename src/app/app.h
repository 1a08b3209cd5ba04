// App: the whole state of the interface, owned and mutated by the main thread only.
//
// App keeps the chrome (tab, focus, toasts, help, modes, mouse memory), the task coordinator,
// the file-system watcher and one object per feature: `git` (the Git tab), `graph` (the Graph
// tab), `files` (the Files tab and the preview), `search` (the in-view find), `quick_open`,
// `global_search` and `commit` (the commit panel). Each feature owns its state, request slots,
// timers and operations, and reaches the rest of the program through its Context, whose Host
// side App implements (switching tabs, the editor and clipboard hand-offs, a status installed).
//
// Slow work goes to the workers through request slots: issuing a request advances the slot's
// generation and sends a task carrying it; `drain_task_results` hands every result to the
// feature's `apply` (one per result type), which installs it only when its generation is still
// the slot's. `tick` is the heartbeat: drain, absorb the watcher's signals, the work every
// feature does whatever the tab is shown, the active tab's own work (app/tabs.h), drain again.
// The drain, the start and the every-tick work are folds over `features()`
// (app/base/features.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/base/clock.h"
#include "app/base/context.h"
#include "app/base/features.h"
#include "app/base/hit_test.h"
#include "app/base/mouse.h"
#include "app/base/theme.h"
#include "app/commit/commit_tab.h"
#include "app/files/files_tab.h"
#include "app/find/find_state.h"
#include "app/git/git_tab.h"
#include "app/graph/graph_tab.h"
#include "app/search/global_search.h"
#include "app/search/quick_open.h"
#include "app/task_coordinator.h"
#include "app/tasks.h"
#include "core/toast.h"
#include "files/fs_watcher.h"
#include "tui/rect.h"

namespace quor {

struct AppOptions {
  std::filesystem::path start_dir = ".";  // where the repository is discovered from
  std::function<Instant()> clock;         // monotonic; steady_clock when empty
  // Start the file-system watcher (the program does; most tests drive changes themselves).
  bool watch = false;
  // Where the history walk may keep what it learned between runs (the program: the user's
  // cache directory, see prefs::history_cache_dir); empty keeps nothing, as in the tests.
  std::filesystem::path history_cache = {};
  // The waits of confirmations and the leader key (the program: the defaults, or a test's
  // QUOR_TEST_DELAYS).
  Delays delays = {};
};

// Where the last frame put the body's two panels: the mouse goes to the panel that was drawn
// under the pointer.
struct BodyLayout {
  tui::Rect sidebar;
  tui::Rect main;
};

class App final : public Host {
 public:
  explicit App(Theme theme, const AppOptions& options = {});
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // True when a worker's result was applied: the screen may have changed without any input.
  bool tick();
  bool drain_task_results();
  void set_active_tab(Tab tab);
  std::optional<std::string> activity_message() const;
  Instant now() const { return ctx_.now(); }
  // The context every feature works through (tests use it to drive a feature directly).
  Context& ctx() { return ctx_; }
  const Context& ctx() const { return ctx_; }

  // Requests between features (the Host of their context).
  void show_tab(Tab tab) override { set_active_tab(tab); }
  void open_in_editor(std::filesystem::path absolute) override { pending_editor_path = std::move(absolute); }
  void send_to_clipboard(std::string text) override { pending_clipboard = std::move(text); }
  void status_installed() override;
  void history_changed() override;
  void show_file(FileTarget target) override;
  void preview_file(FileTarget target) override;
  const SearchPreviewTarget* preview_hit() const override;
  void forget_preview_hit() override;
  void reload_preview_if_stale(const std::filesystem::path& path) override;
  Tab current_tab() const override { return active_tab; }
  void focus_sidebar() override { focus_main = false; }

  void refresh_status() override;
  void git_state_changed() override;
  std::optional<std::string> index_change_refusal() const override;
  bool is_shown(Tab tab) const override { return tab == active_tab; }
  FindView focused_find_view() const override;
  std::unique_ptr<FindTarget> find_target(FindView view) override;
  void focus_main_panel() override { focus_main = true; }

  void push_toast(std::string message, Toast::Kind kind) { ctx_.toast(std::move(message), kind); }
  // The toast the status line shows now, if any (see core/toast.h for how long each lasts).
  const Toast* current_toast() const { return toasts.current(now()); }
  // A key or click from the user: toasts raised before it are no longer current.
  void acknowledge_toasts() { toasts.acknowledge(); }
  bool has_repo() const { return ctx_.has_repo(); }
  // The working directory of the repository, or the start directory outside one.
  const std::filesystem::path& root() const { return ctx_.root(); }

  // Chrome and modes.
  std::string workdir_name;  // the title bar's name of the repository (or the start folder)
  Tab active_tab = Tab::Files;
  bool focus_main = false;
  std::uint16_t sidebar_percent = 30;
  // The symbols of the tab bar and the title (preference "ui.icons"; "false" draws words only).
  bool icons = true;
  Theme theme;
  Toasts toasts;
  bool show_help = false;
  bool select_mode = false;
  bool should_quit = false;
  // Hand-offs to the loop after the current batch of input: the editor to run on a file, the
  // text for the terminal's clipboard.
  std::optional<std::filesystem::path> pending_editor_path;
  std::optional<std::string> pending_clipboard;
  std::optional<Instant> leader_at;
  // The input batch in which the last paste ended (its keys and clicks are not acted on).
  std::optional<std::uint64_t> paste_batch;
  // The text so far of a paste that paused before its end (term::Paste::more): it is handed
  // on whole when the paste ends, as any other paste is.
  std::string paste_text;

  // Mouse: the click regions and panel areas of the last frame, and the pointer's history.
  HitTestRegistry hit_registry;
  BodyLayout layout;
  MouseMemory mouse;

  // Background work.
  TaskCoordinator tasks;
  // Changes made outside the program (app/watcher.cpp absorbs its signals every tick).
  fs_watcher::FsWatcher watcher;

 private:
  // Where the program runs (the repository's working directory, or the start folder).
  struct Start {
    std::filesystem::path root;
    std::string name;
    std::string branch;
    bool in_repo = false;
  };
  static Start discover(const std::filesystem::path& start_dir);

  Start start_;
  // Made before the features, which keep a reference to it.
  Context ctx_;

 public:
  // Features.
  GitTab git;
  GraphTab graph;
  FilesTab files;
  InViewFind search;  // the in-view find
  QuickOpen quick_open;
  GlobalSearch global_search;
  // Committing from the Git tab (its panel takes the tab's main area while open).
  CommitTab commit;

  // The features that take worker results, start with `init` and tick with `every_tick`
  // (app/base/features.h), in the order they start and tick.
  auto features() { return std::tie(files, quick_open, global_search, git, graph, commit); }
};

// Takes every waiting signal of the file-system watcher (a burst counts once) and marks what
// it makes out of date: a working-tree change the tree, the preview, the status, the diff and
// the quick-open index; a change of git's state (index, HEAD, refs) the status and the diff.
void absorb_fs_signals(App& app);

}  // namespace quor
