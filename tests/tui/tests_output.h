// An in-memory terminal output that counts writes and flushes and can be made to fail.
#pragma once

#include <string>
#include <string_view>

#include "term/output.h"

namespace quor::tui::testing {

class TestOutput : public term::Output {
 public:
  explicit TestOutput(term::Size s) : dims(s) {}

  Result<void> write(std::string_view bytes) override {
    ++writes;
    if (fail) return Error{"gone"};
    pending.append(bytes);
    return {};
  }
  Result<void> flush() override {
    ++flushes;
    if (fail) return Error{"gone"};
    flushed += pending;
    pending.clear();
    return {};
  }
  Result<term::Size> size() override {
    if (size_fails) return Error{"no size"};
    return dims;
  }

  // Everything flushed since the last call.
  std::string take() {
    std::string s;
    s.swap(flushed);
    return s;
  }

  term::Size dims;
  int writes = 0, flushes = 0;
  bool fail = false, size_fails = false;
  std::string pending, flushed;
};

}  // namespace quor::tui::testing
