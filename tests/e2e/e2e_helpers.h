#pragma once
// Small helpers the end-to-end tests share.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include "pty/pty_session.h"

namespace quor::e2efix {

// The program's waits as a test sets them, in the environment it starts with (read once at
// start; see src/core/delays.h), so that the test waits for the screen, never for time.
inline std::string delays(std::string_view settings) { return "QUOR_TEST_DELAYS=" + std::string(settings); }
// A confirmation takes a "y" as soon as it comes in a later read than its prompt.
inline const std::string kConfirmAtOnce = delays("confirm=0");

// Sends `keys` until `done` holds, waiting up to `each` for their effect after every send: for
// an answer the program may set aside once (a confirmation asked again because what it names
// was still being read when the answer came).
inline bool send_until(pty::PtySession& s, std::string_view keys, const std::function<bool()>& done, int tries = 10,
                       std::chrono::milliseconds each = std::chrono::milliseconds(2000)) {
  for (int i = 0; i < tries; ++i) {
    s.send(keys);
    if (s.wait_until(done, each)) return true;
  }
  return false;
}

// The first screen row that shows text, or -1.
inline int row_with(const pty::PtySession& s, std::string_view text) {
  for (int y = 0; y < s.rows(); ++y)
    if (s.row_text(y).find(text) != std::string::npos) return y;
  return -1;
}

// A whole file's bytes ("" when it cannot be read).
inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace quor::e2efix
