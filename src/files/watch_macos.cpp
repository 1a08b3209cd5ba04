// DirWatcher on macOS: not written yet. Creating one fails, so the program runs without
// automatic refresh and keeps its periodic one.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "files/watch.h"

namespace quor::files {

// Supplies a wake-up signal built on a pipe, and a DirWatcher whose create and add_tree always
// return an error, so no working watcher comes out of it. WatchWakeup::create opens a pipe and
// makes both ends non-blocking and close-on-exec. wake sets woken_ with release ordering, then
// writes one byte so anything waiting on the read end sees it readable. The other DirWatcher
// members report nothing: wait returns Woken at once, complete is false, and the count and notes
// are empty.
Result<std::shared_ptr<WatchWakeup>> WatchWakeup::create() {
  int p[2];
  if (::pipe(p) != 0) return Error{std::error_code(errno, std::generic_category()).message()};
  for (int fd : p) {
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  return std::shared_ptr<WatchWakeup>(new WatchWakeup(p[0], p[1]));
}

WatchWakeup::~WatchWakeup() {
  if (fd_ >= 0) ::close(fd_);
  if (write_fd_ >= 0 && write_fd_ != fd_) ::close(write_fd_);
}

void WatchWakeup::wake() {
  woken_.store(true, std::memory_order_release);
  char one = 1;
  [[maybe_unused]] ssize_t n = ::write(write_fd_, &one, 1);
}

struct DirWatcher::Impl {};

DirWatcher::DirWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DirWatcher::DirWatcher(DirWatcher&&) noexcept = default;
DirWatcher& DirWatcher::operator=(DirWatcher&&) noexcept = default;
DirWatcher::~DirWatcher() = default;

Result<DirWatcher> DirWatcher::create(std::shared_ptr<WatchWakeup>, WatchLimits) {
  return Error{"no file-system watcher on this system"};
}

Result<void> DirWatcher::add_tree(WatchTree) { return Error{"no file-system watcher on this system"}; }

WaitStatus DirWatcher::wait(std::optional<std::chrono::milliseconds>, WatchBatch&) { return WaitStatus::Woken; }

void DirWatcher::rescan() {}
bool DirWatcher::complete() const { return false; }
std::size_t DirWatcher::watched_dirs() const { return 0; }
std::vector<std::string> DirWatcher::take_notes() { return {}; }

}  // namespace quor::files
