// What a feature reaches the rest of the program through.
//
// Each feature (the Git tab, the Graph tab, the Files tab, the searches, the in-view find)
// owns its state and its operations and holds a reference to one Context, made by App. The
// context is narrow on purpose: the clock, toasts, the root and whether it is a repository's,
// the palette's darkness, the input batch, and a few requests that concern other features or
// the chrome (`Host`), which App carries out. A feature's worker queue is handed to it apart
// (a Sender of its own task type), so no feature sees another's tasks. A feature never sees App, so it can
// be read, changed and tested without the rest.
//
//   GitTab::stage_file --> tx_.send(ChangeIndex)                       (its own worker)
//                      --> ctx.toast("Stage failed: …")               (the status line)
//   push finished      --> ctx.host().history_changed()               (App marks the graph stale)
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/base/clock.h"
#include "app/base/find_target.h"
#include "app/base/hit_test.h"
#include "core/delays.h"
#include "core/toast.h"

namespace quor {

// Where a global-search hit asked the preview to go: the line is centred when its file's
// preview arrives and the byte range is drawn as the current match, until a preview of
// another path is requested.
struct SearchPreviewTarget {
  std::string path;  // relative to the root, as the preview names it
  std::size_t line = 0;
  std::pair<std::size_t, std::size_t> range;  // bytes of the cleaned line, [first, second)
};

// A file the preview is asked to show (a quick-open pick, a search hit).
struct FileTarget {
  std::filesystem::path path;  // relative to the root
  std::optional<SearchPreviewTarget> hit;
};

// Requests from one feature that another feature or the chrome carries out. App implements
// them by calling the feature that owns the answer.
class Host {
 public:
  virtual ~Host() = default;
  // Makes `tab` the active tab (the find ends, the tab's on-enter work runs).
  virtual void show_tab(Tab tab) = 0;
  // The loop runs the user's editor on this file after the current batch of input.
  virtual void open_in_editor(std::filesystem::path absolute) = 0;
  // The loop hands this text to the terminal's clipboard after the current batch of input.
  virtual void send_to_clipboard(std::string text) = 0;
  // A new working-tree status was installed: views built from it (the tree's markers) follow.
  virtual void status_installed() = 0;
  // Commits or references moved (a push, a commit): the history is read again.
  virtual void history_changed() = 0;
  // Shows a file in the Files tab: the tab, the file revealed and selected in the tree, its
  // preview.
  virtual void show_file(FileTarget target) = 0;
  // Shows a file in the preview alone (the Search tab's main panel).
  virtual void preview_file(FileTarget target) = 0;
  // The search hit the preview marks now, if any.
  virtual const SearchPreviewTarget* preview_hit() const = 0;
  // The preview stops marking a search hit (the search it came from has none).
  virtual void forget_preview_hit() = 0;
  // Reads the preview again from `path` when a change made it out of date (unless a failed
  // read waits for its retry).
  virtual void reload_preview_if_stale(const std::filesystem::path& path) = 0;
  // The tab shown now.
  virtual Tab current_tab() const = 0;
  // The sidebar takes the keyboard focus.
  virtual void focus_sidebar() = 0;
  // The working-tree status is read again, in a repository (the Files tab's markers follow it).
  virtual void refresh_status() = 0;
  // Git's own files changed (a commit): the status reads the index and HEAD again and keeps
  // what it knows of the working files when it can.
  virtual void git_state_changed() = 0;
  // Whether `tab` is the one on screen (a key held for later must not run on another tab).
  virtual bool is_shown(Tab tab) const = 0;
  // The view the in-view find searches from the focused panel (None: no find there), and the
  // target through which it searches and moves a view (null when no feature shows it).
  virtual FindView focused_find_view() const = 0;
  virtual std::unique_ptr<FindTarget> find_target(FindView view) = 0;
  // The main panel takes the keyboard focus (a click on a line of the diff).
  virtual void focus_main_panel() {}
  // Why the index may not change now (a commit is running and commits it), or nothing.
  virtual std::optional<std::string> index_change_refusal() const { return std::nullopt; }
};

class Context {
 public:
  struct Parts {
    std::function<Instant()> clock;  // steady_clock when empty
    std::filesystem::path root;
    bool in_repo = false;
    bool dark = true;
    std::filesystem::path history_cache = {};  // empty: the history walk keeps nothing
    Delays delays = {};
  };
  Context(Parts parts, Toasts& toasts, Host& host) : parts_(std::move(parts)), toasts_(&toasts), host_(&host) {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  Instant now() const { return parts_.clock ? parts_.clock() : Clock::now(); }
  void toast(std::string message, Toast::Kind kind) { toasts_->push(std::move(message), kind, now()); }
  // The working directory of the repository, or the start directory outside one.
  const std::filesystem::path& root() const { return parts_.root; }
  // Whether the program runs inside a repository (its root is then the working directory).
  bool has_repo() const { return parts_.in_repo; }
  // Diffs and previews are coloured for a dark background.
  bool dark() const { return parts_.dark; }
  // Where the history walk may keep what it learned between runs (empty: nowhere).
  const std::filesystem::path& history_cache() const { return parts_.history_cache; }
  // The waits the session runs with (the defaults, unless a test set others at start).
  const Delays& delays() const { return parts_.delays; }
  Host& host() { return *host_; }

  // Input batches handled so far (a batch: the events read between two frames). A
  // confirmation takes only a key from a later batch than its prompt's (app/confirm.h).
  std::uint64_t input_batch() const { return input_batch_; }
  void next_input_batch() { ++input_batch_; }

  // Bracketed pastes, for the same guard: a paste is open while its text is still coming (it
  // went quiet before its end marker, term::Paste::more), and a confirmation waits a while
  // after the last one ended.
  void note_paste(bool more) {
    paste_open_ = more;
    if (!more) paste_ended_ = now();
  }
  bool paste_open() const { return paste_open_; }
  std::optional<Instant> paste_ended() const { return paste_ended_; }

 private:
  Parts parts_;
  Toasts* toasts_;
  Host* host_;
  std::uint64_t input_batch_ = 0;
  bool paste_open_ = false;
  std::optional<Instant> paste_ended_;
};

}  // namespace quor
