// A notification for the status line. Toasts accumulate; the newest one is shown.
#pragma once

#include <cstdint>
#include <string>

namespace quor {

struct Toast {
  enum class Kind : std::uint8_t { Info = 0, Warning = 1, Error = 2 };
  std::string message;
  Kind kind = Kind::Info;
};

}  // namespace quor
