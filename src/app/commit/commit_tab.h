// Committing from the Git tab as a feature: the message being written (kept as a draft in the
// repository's git folder, so it survives closing the panel and a restart), the amend toggle,
// and `git commit` run off the UI thread. The panel (ui/commit) draws a `const CommitState&`.
//
//   c            open_panel    draft loaded (or MERGE_MSG during a merge)
//   typing       edited        draft written a moment later, on the draft writer's thread
//   Ctrl+S       commit        refusals first; then a thread runs git (commit_run.h)
//   git done     every_tick    success: toast, draft gone, status and history read again
//                              failure: git's words kept for the panel, draft kept
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/base/clock.h"
#include "app/base/context.h"
#include "app/commit/commit_run.h"
#include "app/commit/draft_writer.h"
#include "core/channel.h"

namespace quor {

// What the Git tab's last status says about the commit to come (App passes it on).
struct CommitFacts {
  std::size_t staged = 0;
  std::size_t unmerged = 0;
  std::string branch;
  std::optional<std::pair<std::size_t, std::size_t>> ahead_behind;  // against the upstream
};

struct CommitState {
  bool open = false;
  // The message in the panel and its byte cursor. While amending it is HEAD's message (the
  // draft waits in `draft_before_amend`).
  std::string text;
  std::size_t cursor = 0;
  std::size_t scroll = 0;         // the first wrapped row shown
  std::uint16_t wrap_width = 72;  // the width the panel last wrapped at (↑ / ↓ move over it)
  bool amend = false;
  std::string draft_before_amend;
  bool merging = false;
  CommitFacts facts;
  // The user's editor was asked for on COMMIT_EDITMSG: what it leaves is committed after it.
  bool editor_pending = false;
  // The input batch the panel was opened in, and the batch of the first frame that drew it:
  // committing and amending count only from a later read, on a panel the user has seen.
  std::uint64_t opened_batch = 0;
  std::optional<std::uint64_t> drawn_batch;

  bool running = false;
  // A commit git signs waits here for the event loop, which runs it with the terminal handed
  // over (a passphrase may be asked for) and gives the outcome to finish().
  std::optional<commit::Request> terminal_commit;
  Instant started{};
  long long running_seconds = 0;  // whole seconds since `started`, as last drawn
  // git's words after a failed commit, shown until the next attempt or close.
  std::optional<std::string> failure;
  std::size_t failure_scroll = 0;

  // HEAD is already in its upstream: amending it means a force push.
  bool amend_needs_force_push() const { return amend && facts.ahead_behind && facts.ahead_behind->first == 0; }
};

class CommitTab : public CommitState {
 public:
  explicit CommitTab(Context& ctx) : ctx_(&ctx) {}
  ~CommitTab();
  CommitTab(const CommitTab&) = delete;
  CommitTab& operator=(const CommitTab&) = delete;

  // Finds the repository's git folder and loads the draft.
  void init();
  // The panel: opening reads MERGE_MSG during a merge when there is no draft; closing keeps
  // the draft (written at once).
  void open_panel();
  void close_panel();
  // The text changed: the draft is written shortly after (every_tick), not on every key.
  void edited();
  // Amend on: the message becomes HEAD's; off: the draft comes back.
  void toggle_amend();
  // Checks what git would refuse, then runs the commit on its own thread.
  void commit();
  // Ends a running commit (git and its hooks).
  void cancel();
  // The editor route: the message goes to COMMIT_EDITMSG for the user's editor (path
  // returned), and what the editor leaves there is committed.
  std::optional<std::filesystem::path> prepare_editor_message();
  void commit_from_editor();

  // The outcome of the commit run on the terminal.
  void finish(commit::Outcome outcome);

  void on_status(CommitFacts facts);
  // True when the panel should be drawn again: an outcome arrived, or a second passed while
  // a commit runs (the time so far is shown).
  bool every_tick(Instant now);
  std::optional<std::string> activity() const;

  const std::filesystem::path& git_dir() const { return git_dir_; }
  Context& ctx() { return *ctx_; }
  const Context& ctx() const { return *ctx_; }

  // Waits for a running commit's thread to end (tests; App's end).
  void join();
  // Waits until the draft saved so far is on disk (tests).
  void flush_draft() { draft_writer_.flush(); }

 private:
  void start(std::string message, bool amend);
  bool poll();
  void save_draft();
  bool refused(bool amend, std::string_view message);

  Context* ctx_;
  std::filesystem::path git_dir_;
  bool draft_dirty_ = false;
  Instant edited_at_{};
  std::thread worker_;
  std::atomic<bool> cancel_flag_{false};
  std::optional<Receiver<commit::Outcome>> rx_;
  std::optional<commit::Request> pending_;  // the running commit's request
  // Ends with the feature, writing what the destructor handed it.
  commit::DraftWriter draft_writer_;
};

}  // namespace quor
