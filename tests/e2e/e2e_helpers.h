#pragma once
// Small helpers the end-to-end tests share.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "pty/pty_session.h"

namespace quor::e2efix {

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
