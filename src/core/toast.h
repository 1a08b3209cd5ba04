// A notification for the status line. Toasts accumulate; the status line shows the newest one
// while it is current: an Info or Warning toast for a few seconds, an Error toast until the
// user's next key or click (so a failure stays readable however long the user looks away,
// and never hides what happens next).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace quor {

struct Toast {
  enum class Kind : std::uint8_t { Info = 0, Warning = 1, Error = 2 };
  std::string message;
  Kind kind = Kind::Info;
  std::chrono::steady_clock::time_point at{};  // when it was raised
};

// How long an Info or Warning toast stays on the status line.
inline constexpr std::chrono::seconds kToastLifetime{4};

}  // namespace quor
