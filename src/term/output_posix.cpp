/*
 * Standard and descriptor output: write only appends to one string buffer, and flush loops
 * write(2) until every byte is out, then empties the buffer whether it succeeds or fails, so a
 * failed frame is never resent. size asks the terminal behind the descriptor and caps the answer
 * with drawn_size.
 */
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "term/output.h"
#include "term/tty.h"

namespace quor::term {
namespace {

class FdOutput final : public Output {
 public:
  explicit FdOutput(int fd) : fd_(fd) { buf_.reserve(1 << 16); }

  Result<void> write(std::string_view bytes) override {
    buf_.append(bytes);
    return {};
  }

  Result<void> flush() override {
    // rest is a view into buf_, so buf_ must stay unchanged until the loop ends.
    std::string_view rest = buf_;
    while (!rest.empty()) {
      const ssize_t n = ::write(fd_, rest.data(), rest.size());
      if (n > 0) {
        rest.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // Someone made the descriptor non-blocking; wait until it drains.
        struct pollfd p {
          fd_, POLLOUT, 0
        };
        // A poll interrupted by a signal just retries the write; any other poll error ends the
        // flush with the buffer dropped.
        if (::poll(&p, 1, -1) < 0 && errno != EINTR) return fail("write to terminal");
        continue;
      }
      return fail("write to terminal");
    }
    buf_.clear();
    return {};
  }

  Result<Size> size() override {
    auto s = terminal_size(fd_);
    if (!s) return s;
    return drawn_size(*s);
  }

 private:
  Error fail(const char* what) {
    Error e{std::string(what) + ": " + std::strerror(errno)};
    buf_.clear();
    return e;
  }

  int fd_;
  std::string buf_;
};

}  // namespace

std::unique_ptr<Output> stdout_output() { return fd_output(kStdout); }
std::unique_ptr<Output> fd_output(int fd) { return std::make_unique<FdOutput>(fd); }

}  // namespace quor::term
