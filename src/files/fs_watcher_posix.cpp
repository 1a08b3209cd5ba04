// Where the watcher's lines for the user go: straight to standard error when that is not a
// terminal (a log, a pipe), else kept until the interface gives the terminal back.
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include "files/fs_watcher.h"

namespace quor::fs_watcher {

namespace {

struct Kept {
  std::mutex mu;
  std::vector<std::string> lines;
};

Kept& kept() {
  static Kept k;
  return k;
}

void write_all(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void report_message(const std::string& line) {
  std::string text = line + "\n";
  if (::isatty(STDERR_FILENO) != 1) {
    write_all(STDERR_FILENO, text);
    return;
  }
  std::lock_guard l(kept().mu);
  kept().lines.push_back(std::move(text));
}

std::vector<std::string> take_messages() {
  std::lock_guard l(kept().mu);
  return std::exchange(kept().lines, {});
}

}  // namespace quor::fs_watcher
