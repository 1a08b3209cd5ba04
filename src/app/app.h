// App: the whole state of the interface, owned and mutated by the main thread only.
//
// Slow work goes to the workers through request slots: issuing a request advances the slot's
// generation and sends a task carrying it; `drain_task_results` installs a result only when
// its generation is still the slot's. `tick` is the heartbeat: drain, timers, and the
// periodic or pending requests of the active tab. The renderer reads the App and rebuilds
// only `hit_registry` and the panels' scroll bookkeeping.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/git_status_state.h"
#include "app/hit_test.h"
#include "app/task_coordinator.h"
#include "app/tasks.h"
#include "app/theme.h"
#include "core/channel.h"
#include "core/request_slot.h"
#include "core/toast.h"
#include "git/repo.h"

namespace quor {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// The message a push thread sends when git has finished.
struct PushOutcome {
  bool force = false;
  std::optional<std::string> error;  // absent on success
};

// Palettes and inputs that are not built yet keep only what the chrome and the dispatch ask.
struct QuickOpenState {
  bool open = false;
  bool index_out_of_date = false;
};
struct GlobalSearchState {
  bool open = false;
  bool input_focused = false;
  std::string query;
};
struct SearchState {  // in-view find
  bool taking_input = false;
  void clear() { *this = SearchState{}; }
};

struct AppOptions {
  std::filesystem::path start_dir = ".";  // where the repository is discovered from
  std::function<Instant()> clock;         // monotonic; steady_clock when empty
};

class App {
 public:
  explicit App(Theme theme, AppOptions options = {});
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  void tick();
  void drain_task_results();
  void set_active_tab(Tab tab);
  std::optional<std::string> activity_message() const;
  Instant now() const { return clock_ ? clock_() : Clock::now(); }

  // Git tab: selection and refresh.
  void select_file(std::string path, bool staged);
  void navigate_files(int step);
  void refresh_status();
  // Diff.
  void load_diff();
  void toggle_diff_mode();
  void toggle_diff_layout();
  // Staging and discard.
  void stage_file(const std::string& path);
  void unstage_file(const std::string& path);
  void stage_folder(const std::string& folder);
  void unstage_folder(const std::string& folder);
  void stage_all();
  void unstage_all();
  void confirm_discard();
  // Push.
  void run_push(bool force);

  // Performs a click action (defined with the input dispatch).
  void handle_action(const ClickAction& action);

  void push_toast(std::string message, Toast::Kind kind) { toasts.push_back(Toast{std::move(message), kind}); }
  bool has_repo() const { return repo.has_value(); }
  // The working directory of the repository, or the start directory outside one.
  const std::filesystem::path& root() const { return root_; }

  // Repository.
  std::optional<git::GitRepo> repo;
  std::string workdir_name;
  std::string branch_name;

  // Git tab.
  GitStatusState git_status;
  std::vector<git::FileEntry> staged_files;
  std::vector<git::FileEntry> unstaged_files;
  std::optional<std::string> selected_file;
  bool selected_is_staged = false;
  std::optional<HighlightedDiff> highlighted_diff;
  bool diff_side_by_side = false;
  bool diff_full_file = false;
  std::size_t diff_scroll = 0;
  std::size_t diff_hscroll = 0;
  std::uint16_t diff_view_height = 0;

  // Search and palettes.
  SearchState search;
  QuickOpenState quick_open;
  GlobalSearchState global_search;

  // Mouse.
  HitTestRegistry hit_registry;
  bool sidebar_resizing = false;
  std::optional<std::pair<std::uint16_t, std::uint16_t>> last_click_cell;
  std::optional<Instant> last_click_at;
  std::optional<std::pair<std::uint16_t, std::uint16_t>> mouse_pos;

  // Background work.
  TaskCoordinator tasks;
  RequestSlot file_tree_slot, preview_slot, status_slot, diff_slot, graph_slot, commit_detail_slot,
      commit_file_diff_slot, search_slot, copy_slot, mutation_slot;
  std::optional<Receiver<PushOutcome>> push_rx;
  bool pushing = false;

  // Timers.
  Instant status_due;
  Instant graph_due;
  // Earliest time a status or diff request that failed is asked again by the tick.
  Instant status_retry_at;
  Instant diff_retry_at;

  // Chrome and modes.
  Tab active_tab = Tab::Files;
  bool focus_main = false;
  std::uint16_t sidebar_percent = 30;
  Theme theme;
  std::vector<Toast> toasts;
  bool show_help = false;
  bool select_mode = false;
  bool should_quit = false;
  std::optional<std::filesystem::path> pending_editor_path;
  std::optional<Instant> leader_at;

 private:
  void install_status(git::StatusSnapshot snapshot);
  void tick_active_tab(Instant now);
  void poll_push();

  std::function<Instant()> clock_;
  std::filesystem::path root_;
};

// Runs `git push` (with --force-with-lease when forced) in `dir` and waits; absent on success,
// else git's trimmed standard error ("push failed" when it printed none) or
// "failed to run git: " and the system's reason.
std::optional<std::string> push_at(const std::filesystem::path& dir, bool force);

// Whether `path` lies in `folder` (or is exactly the folder), byte-wise.
bool folder_contains(std::string_view folder, std::string_view path);

}  // namespace quor
