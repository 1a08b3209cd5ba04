/*
 * Implements InputSource on POSIX: PosixInputSource waits with poll(2) on the terminal descriptor
 * and a self-pipe, feeds every read to its InputDecoder, and queues decoded events alongside
 * Resize events made when the pipe is drained. poll() and read() both go through wait(), which
 * stops at the first event ready or at the deadline, waking earlier when the decoder's pending
 * tail or paste expires. The pipe's write end is shared with the SIGWINCH handler through
 * g_wake_fd, which also marks whether a source is open.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <string>

#include "term/input_source.h"

namespace quor::term {
namespace {

// The write end of the self-pipe, for the SIGWINCH handler (which may run on any thread);
// -1 when no source is open.
std::atomic<int> g_wake_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

// Restores errno because the write can change it under whatever code the signal interrupted.
void on_winch(int) {
  const int saved_errno = errno;
  const int fd = g_wake_fd.load(std::memory_order_acquire);
  if (fd >= 0) {
    const char b = 'w';
    [[maybe_unused]] ssize_t n = ::write(fd, &b, 1);  // a full pipe already means "resized"
  }
  errno = saved_errno;
}

Error errno_error(const char* what) { return Error{std::string(what) + ": " + std::strerror(errno)}; }

// Makes a pipe end non-blocking, so the handler's write into a full pipe fails at once rather than
// blocking, and close-on-exec; false if any fcntl call fails.
bool set_flags(int fd) {
  const int fl = ::fcntl(fd, F_GETFL);
  const int fd_fl = ::fcntl(fd, F_GETFD);
  return fl >= 0 && fd_fl >= 0 && ::fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0 &&
         ::fcntl(fd, F_SETFD, fd_fl | FD_CLOEXEC) == 0;
}

class PosixInputSource final : public InputSource {
 public:
  explicit PosixInputSource(const InputOptions& o) : opt_(o), decoder_(o.decoder) {}

  // Clears g_wake_fd before restoring the old handler, so a late SIGWINCH finds no descriptor to
  // write to.
  ~PosixInputSource() override {
    if (installed_) {
      g_wake_fd.store(-1, std::memory_order_release);
      ::sigaction(SIGWINCH, &old_winch_, nullptr);
    }
    if (pipe_[0] >= 0) ::close(pipe_[0]);
    if (pipe_[1] >= 0) ::close(pipe_[1]);
  }

  Result<void> open() {
    // A set g_wake_fd means another source owns the handler.
    if (g_wake_fd.load(std::memory_order_acquire) >= 0) return Error{"terminal input is already open"};
    if (::pipe(pipe_) != 0) return errno_error("terminal input");
    if (!set_flags(pipe_[0]) || !set_flags(pipe_[1])) return errno_error("terminal input");
    g_wake_fd.store(pipe_[1], std::memory_order_release);
    struct sigaction sa {};
    sa.sa_handler = on_winch;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    if (::sigaction(SIGWINCH, &sa, &old_winch_) != 0) {
      g_wake_fd.store(-1, std::memory_order_release);
      return errno_error("terminal input");
    }
    installed_ = true;
    return {};
  }

  Result<bool> poll(std::chrono::milliseconds timeout) override { return wait(Clock::now() + timeout); }

  // Waits in 24-hour slices until an event is ready, so it never returns empty.
  Result<Event> read() override {
    for (;;) {
      auto r = wait(Clock::now() + std::chrono::hours(24));
      if (!r) return r.error();
      if (*r) break;
    }
    Event e = std::move(ready_.front());
    ready_.pop_front();
    return e;
  }

 private:
  // Events already queued (Resize, or one taken earlier) go before the decoder's, and the decoder
  // is asked for just one at a time.
  bool have_ready(Instant now) {
    if (!ready_.empty()) return true;
    if (auto e = decoder_.next(now)) {
      ready_.push_back(std::move(*e));
      return true;
    }
    return false;
  }

  Result<bool> wait(Instant deadline) {
    // The descriptor is looked at least once, even with a zero timeout: input that has
    // already arrived counts as ready.
    for (bool first = true;; first = false) {
      Instant now = Clock::now();
      if (have_ready(now)) return true;
      Instant wake = deadline;
      if (auto left = decoder_.timeout_remaining(now)) wake = std::min(wake, now + *left);
      // A deadline that has passed still ends the wait only after one look at the descriptors, and
      // not while a decoder expiry falls before it.
      if (!first && now >= deadline && wake >= deadline) return false;
      // Round up: waking a little late is harmless, waking early would spin.
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(wake - now, Duration::zero()));
      struct pollfd fds[2] = {{opt_.input_fd, POLLIN, 0}, {pipe_[0], POLLIN, 0}};
      // Clamped so the millisecond count fits poll's int argument.
      const int n = ::poll(fds, 2, static_cast<int>(std::min<long long>(ms.count(), 1 << 30)));
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno_error("poll terminal input");
      }
      if (fds[1].revents & POLLIN) drain_wakeups();
      if (fds[0].revents & POLLIN) {
        auto r = read_input();
        if (!r) return r.error();
      } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        return Error{"terminal input closed"};
      }
    }
  }

  void drain_wakeups() {
    char sink[64];
    // Reads until the non-blocking pipe is empty: e.g. three SIGWINCH leave three bytes, drained
    // here in one call.
    while (::read(pipe_[0], sink, sizeof sink) > 0) {}
    auto size = terminal_size(opt_.size_fd);
    // Without a size no Resize is queued; the bytes are still gone, so this resize is not reported
    // later.
    if (!size) return;
    // Several resizes in one batch are one: only the last size matters.
    Resize r{size->cols, size->rows};
    if (!ready_.empty() && std::holds_alternative<Resize>(ready_.back())) {
      ready_.back() = r;
    } else {
      ready_.push_back(r);
    }
  }

  Result<void> read_input() {
    char chunk[1 << 16];
    const ssize_t n = ::read(opt_.input_fd, chunk, sizeof chunk);
    if (n > 0) {
      decoder_.feed(std::string_view(chunk, static_cast<std::size_t>(n)), Clock::now());
      return {};
    }
    // End of file (the terminal closed) is an error, as read() promises.
    if (n == 0) return Error{"terminal input closed"};
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return {};
    return errno_error("read terminal input");
  }

  InputOptions opt_;
  InputDecoder decoder_;
  std::deque<Event> ready_;
  int pipe_[2] = {-1, -1};
  bool installed_ = false;
  struct sigaction old_winch_ {};
};

}  // namespace

Result<std::unique_ptr<InputSource>> open_input(const InputOptions& options) {
  auto src = std::make_unique<PosixInputSource>(options);
  // On failure the source is destroyed, which closes the pipe and restores any handler it
  // installed.
  if (auto r = src->open(); !r) return r.error();
  return std::unique_ptr<InputSource>(std::move(src));
}

}  // namespace quor::term
