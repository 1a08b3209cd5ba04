#pragma once
// write(2) of everything, retrying EINTR and short writes; false at the first failure.
// Async-signal-safe: the crash handler restores the terminal with it.
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace quor::term {

inline bool write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (!(n < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

}  // namespace quor::term
