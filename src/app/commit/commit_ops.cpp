// The commit feature's operations and the outcome of its thread.
#include <exception>
#include <system_error>

#include "app/commit/commit_tab.h"
#include "app/commit/commit_texts.h"
#include "git/repo.h"

namespace quor {

namespace {

using namespace std::chrono_literals;

// Typing writes the draft this long after the last key, so a burst of keys is one write.
constexpr auto kDraftDelay = 500ms;

std::string text_of(const i18n::Text& t) { return std::string(i18n::t(t)); }

}  // namespace

CommitTab::~CommitTab() {
  cancel_flag_ = true;
  join();
  if (draft_dirty_) save_draft();
}

void CommitTab::join() {
  if (worker_.joinable()) worker_.join();
}

void CommitTab::init() {
  if (!ctx_->has_repo()) return;
  if (auto repo = git::open_repo(ctx_->root())) git_dir_ = repo->git_dir();
  if (git_dir_.empty()) return;
  text = commit::read_draft(git_dir_);
  cursor = text.size();
  merging = commit::merging(git_dir_);
}

void CommitTab::open_panel() {
  if (!ctx_->has_repo() || git_dir_.empty()) {
    ctx_->toast(text_of(commit_text::kNoRepo), Toast::Kind::Warning);
    return;
  }
  open = true;
  merging = commit::merging(git_dir_);
  // A merge brings its own message; a draft the user wrote wins over it.
  if (merging && !amend && commit::message_is_empty(text)) {
    if (auto m = commit::merge_message(git_dir_)) {
      text = std::move(*m);
      cursor = 0;
      edited();
    }
  }
}

void CommitTab::close_panel() {
  open = false;
  failure.reset();
  if (draft_dirty_) save_draft();
}

void CommitTab::edited() {
  draft_dirty_ = true;
  edited_at_ = ctx_->now();
}

void CommitTab::save_draft() {
  draft_dirty_ = false;
  if (git_dir_.empty()) return;
  // While amending, the panel shows HEAD's message; the draft is the message put aside.
  draft_writer_.post(git_dir_, amend ? draft_before_amend : text);
}

void CommitTab::toggle_amend() {
  if (running) return;
  if (!amend) {
    std::optional<std::string> head;
    if (auto repo = git::open_repo(ctx_->root())) head = repo->head_message();
    if (!head) {
      ctx_->toast(text_of(commit_text::kNoHead), Toast::Kind::Warning);
      return;
    }
    if (draft_dirty_) save_draft();
    draft_before_amend = std::move(text);
    text = std::move(*head);
    amend = true;
  } else {
    text = std::move(draft_before_amend);
    draft_before_amend.clear();
    amend = false;
  }
  cursor = text.size();
  scroll = 0;
}

void CommitTab::on_status(CommitFacts f) { facts = std::move(f); }

bool CommitTab::refused(bool with_amend, std::string_view message) {
  const i18n::Text* why = nullptr;
  if (!ctx_->has_repo() || git_dir_.empty()) why = &commit_text::kNoRepo;
  else if (running) why = &commit_text::kAlreadyRunning;
  else if (facts.unmerged > 0) why = &commit_text::kUnmerged;
  // A merge is concluded even when it brings nothing new to the index.
  else if (facts.staged == 0 && !with_amend && !commit::merging(git_dir_)) why = &commit_text::kNothingStaged;
  else if (commit::message_is_empty(message)) why = &commit_text::kEmptyMessage;
  if (!why) return false;
  ctx_->toast(text_of(*why), Toast::Kind::Warning);
  return true;
}

void CommitTab::commit() {
  if (refused(amend, text)) return;
  start(text, amend);
}

void CommitTab::start(std::string message, bool with_amend) {
  join();  // a thread that has answered may still be finishing
  failure.reset();
  failure_scroll = 0;
  cancel_flag_ = false;
  running = true;
  started = ctx_->now();
  running_seconds = 0;
  commit::Request request;
  request.workdir = ctx_->root();
  request.git_dir = git_dir_;
  request.message_file = commit::message_file(git_dir_);
  request.amend = with_amend;
  // Kept for a commit that must run with the terminal (the thread says so).
  pending_ = request;
  request.cancel = &cancel_flag_;
  auto [tx, rx] = make_channel<commit::Outcome>(1);
  rx_.emplace(std::move(rx));
  try {
    worker_ = std::thread([request = std::move(request), message = std::move(message), tx = std::move(tx)] {
      // Nothing may escape this thread: an exception here would end the whole program.
      commit::Outcome outcome;
      try {
        // Signing may ask for a passphrase: such a commit waits for the terminal. Reading the
        // configuration opens the repository, which is no step for the UI thread.
        if (auto err = commit::write_message(request.git_dir, message)) outcome.output = *err;
        else if (commit::signs_commits(request.workdir)) outcome.kind = commit::Outcome::Kind::OnTerminal;
        else outcome = commit::run(request);
      } catch (const std::exception& e) { outcome.output = std::string("commit failed: ") + e.what(); } catch (...) {
        outcome.output = "commit failed";
      }
      tx.send(std::move(outcome));
    });
  } catch (const std::system_error&) {
    // The sender went with the thread object: the next tick reports the lost commit.
  }
}

void CommitTab::cancel() {
  if (running) cancel_flag_ = true;
}

std::optional<std::filesystem::path> CommitTab::prepare_editor_message() {
  if (!ctx_->has_repo() || git_dir_.empty()) {
    ctx_->toast(text_of(commit_text::kNoRepo), Toast::Kind::Warning);
    return std::nullopt;
  }
  if (running) {
    ctx_->toast(text_of(commit_text::kAlreadyRunning), Toast::Kind::Warning);
    return std::nullopt;
  }
  std::string message = text;
  if (commit::message_is_empty(message) && !amend)
    if (auto m = commit::merge_message(git_dir_)) message = std::move(*m);
  const std::filesystem::path path = git_dir_ / "COMMIT_EDITMSG";
  if (auto err = commit::write_git_file(git_dir_, "COMMIT_EDITMSG", message)) {
    ctx_->toast(text_of(commit_text::kCommitFailed) + *err, Toast::Kind::Error);
    return std::nullopt;
  }
  return path;
}

void CommitTab::commit_from_editor() {
  if (git_dir_.empty()) return;
  std::optional<std::string> message = commit::read_git_file(git_dir_, "COMMIT_EDITMSG");
  if (!message || commit::message_is_empty(*message)) {
    ctx_->toast(text_of(commit_text::kEditorLeftEmpty), Toast::Kind::Warning);
    return;
  }
  // What the editor left becomes the panel's message, so a refusal or a failure keeps it.
  text = *message;
  cursor = text.size();
  if (!amend) edited();
  if (refused(amend, *message)) return;
  start(std::move(*message), amend);
}

bool CommitTab::every_tick(Instant now) {
  bool changed = poll();
  if (draft_dirty_ && now - edited_at_ >= kDraftDelay) save_draft();
  if (auto err = draft_writer_.take_error())
    ctx_->toast(text_of(commit_text::kDraftUnsaved) + *err, Toast::Kind::Warning);
  if (running) {
    const long long secs = std::chrono::duration_cast<std::chrono::seconds>(now - started).count();
    changed |= secs != running_seconds;
    running_seconds = secs;
  }
  return changed;
}

bool CommitTab::poll() {
  if (!rx_) return false;
  TryRecv status;
  auto outcome = rx_->try_recv(status);
  if (status == TryRecv::Empty) return false;
  rx_.reset();
  join();
  if (!outcome) {
    running = false;
    ctx_->toast(text_of(commit_text::kWorkerLost), Toast::Kind::Error);
    return true;
  }
  finish(std::move(*outcome));
  return true;
}

void CommitTab::finish(commit::Outcome outcome) {
  using Kind = commit::Outcome::Kind;
  if (outcome.kind == Kind::OnTerminal && pending_) {
    // Still running: the loop hands it the terminal between frames.
    terminal_commit = std::exchange(pending_, std::nullopt);
    return;
  }
  running = false;
  terminal_commit.reset();
  pending_.reset();
  switch (outcome.kind) {
    case Kind::Done: {
      std::string toast = text_of(commit_text::kCommitted) + outcome.short_id;
      if (!outcome.subject.empty()) toast += " " + outcome.subject;
      ctx_->toast(std::move(toast), Toast::Kind::Info);
      if (amend) {
        text = std::move(draft_before_amend);
        draft_before_amend.clear();
        amend = false;
      } else {
        text.clear();
      }
      cursor = text.size();
      scroll = 0;
      merging = false;
      open = false;
      save_draft();
      break;
    }
    case Kind::Failed: failure = std::move(outcome.output); break;
    case Kind::TimedOut: failure = text_of(commit_text::kTimedOut) + "\n" + outcome.output; break;
    case Kind::OnTerminal: failure = "git commit failed"; break;  // no request to run: not reached
    case Kind::Cancelled: ctx_->toast(text_of(commit_text::kCancelled), Toast::Kind::Info); break;
  }
  if (failure) ctx_->toast(text_of(commit_text::kCommitFailed) + commit::subject_of(*failure), Toast::Kind::Error);
  // Whatever happened, hooks may have changed the index and HEAD may have moved; working files
  // a hook changed come from the watcher.
  ctx_->host().git_state_changed();
  ctx_->host().history_changed();
}

std::optional<std::string> CommitTab::activity() const {
  if (!running) return std::nullopt;
  return text_of(commit_text::kCommitting) + std::to_string(running_seconds) + "s";
}

}  // namespace quor
