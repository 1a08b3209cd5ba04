/*
 * Runs the draft writer's one background thread. post() replaces the single pending text under the
 * mutex and wakes the loop. The loop takes that text and writes it with the lock released, so
 * posting never waits on the disk, and keeps any failure for take_error(). flush() sleeps on idle_
 * until nothing is pending or being written. The destructor sets stop_, and the loop still writes
 * a pending text before it exits.
 */
#include "app/commit/draft_writer.h"

#include <exception>
#include <system_error>
#include <utility>

#include "app/commit/commit_run.h"
#include "core/thread_name.h"

namespace quor::commit {

DraftWriter::~DraftWriter() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void DraftWriter::post(const std::filesystem::path& git_dir, std::string text) {
  {
    std::lock_guard lock(mutex_);
    pending_.emplace(git_dir, std::move(text));
    // The thread is started lazily by the first post and lives until destruction, so later posts
    // only refill pending_ and notify.
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { loop(); });
      } catch (const std::system_error&) {
        // No thread to be had: the draft is written here and now rather than lost.
        auto [dir, draft] = std::move(*pending_);
        pending_.reset();
        error_ = write_draft(dir, draft);
        return;
      }
    }
  }
  wake_.notify_one();
}

void DraftWriter::flush() {
  std::unique_lock lock(mutex_);
  // The predicate also needs writing_ clear: a text already taken by the loop is no longer pending
  // but may not yet be on disk.
  idle_.wait(lock, [&] { return !pending_ && !writing_; });
}

std::optional<std::string> DraftWriter::take_error() {
  std::lock_guard lock(mutex_);
  return std::exchange(error_, std::nullopt);
}

void DraftWriter::loop() {
  set_current_thread_name("quor-draft");
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return pending_ || stop_; });
    // Pending work outranks stop_, so a draft posted just before destruction is still written.
    if (!pending_) break;  // stopped with nothing left to write
    auto [dir, draft] = std::move(*pending_);
    pending_.reset();
    writing_ = true;
    // A post arriving during the write simply overwrites pending_, so a burst of edits ends in at
    // most one extra write of the newest text.
    lock.unlock();
    std::optional<std::string> err;
    try {
      err = write_draft(dir, draft);
    } catch (const std::exception& e) { err = e.what(); }
    lock.lock();
    writing_ = false;
    if (err) error_ = std::move(err);
    // idle_ is only signalled when no newer text arrived during the write, so flush() never
    // returns with a post still unwritten.
    if (!pending_) idle_.notify_all();
  }
  idle_.notify_all();
}

}  // namespace quor::commit
