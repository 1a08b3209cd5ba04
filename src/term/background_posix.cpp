#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "term/background.h"
#include "term/sequences.h"
#include "term/tty.h"
#include "term/write_all.h"

namespace quor::term {
namespace {

// Reads replies until the device attributes reply arrives or the deadline passes.
std::string read_replies(int fd, std::chrono::milliseconds timeout) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + timeout;
  std::string got;
  char chunk[512];
  while (got.size() < 8192 && !contains_device_attributes_reply(got)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    if (left.count() <= 0) break;
    struct pollfd p {
      fd, POLLIN, 0
    };
    const int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    if (!(p.revents & POLLIN)) break;  // hang-up or error
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  return got;
}

}  // namespace

std::optional<bool> query_background_is_light(std::chrono::milliseconds timeout) {
  if (!is_terminal(kStdin) || !is_terminal(kStdout)) return std::nullopt;
  struct termios orig;
  if (::tcgetattr(kStdin, &orig) != 0) return std::nullopt;
  // Without canonical mode the replies can be read as they arrive; without echo they do
  // not appear on the screen.
  struct termios quiet = orig;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  if (::tcsetattr(kStdin, TCSANOW, &quiet) != 0) return std::nullopt;

  std::string query(seq::kQueryBackground);
  query += seq::kQueryDeviceAttributes;
  std::optional<bool> light;
  if (write_all(kStdout, query)) light = background_is_light(read_replies(kStdin, timeout));

  while (::tcsetattr(kStdin, TCSANOW, &orig) != 0 && errno == EINTR) {}
  return light;
}

}  // namespace quor::term
